#pragma once

// A result on a map: one HTML page that needs nothing but itself (Leaflet
// is written into it), with the offices as markers whose popups show their
// columns (name, address, phone, hours, as the kind has them), a table of
// every row below the map that a text box filters, and the counts. The
// background tiles come from OpenStreetMap when the browser is online;
// offline the markers show on a plain background.
//
// Area stores have no position of their own: given a parcel-center result,
// each area store's 宅急便センターコード is looked up among its
// 営業所コード, and each center found gets one marker listing its
// localities. Rows without a position are in the table and counted
// (「地図に表示できない 3件」).
//
// What comes from the files reaches the page only as JSON inside
// <script type="application/json"> with <, > and & written as \u003c,
// \u003e and \u0026, or as HTML text with entities; the page's script puts
// it into the document with textContent.
//
//   TMapPageCounts counts;
//   if (!WriteMapPage(result, {}, MapPagePath(result), counts, why)) ...;

#include <cstddef>
#include <filesystem>
#include <string>

struct TMapPageCounts {
  std::size_t Rows = 0;      // the table's rows: every row of the result
  std::size_t Markers = 0;   // markers on the map
  std::size_t Unplaced = 0;  // rows without a position
};

// The page's name beside result: its name followed by ".map.html"
// (東京.csv → 東京.csv.map.html), which no result, log or checkpoint has,
// and which keeps apart the pages of 東京.csv and 東京.geojson.
std::filesystem::path MapPagePath(const std::filesystem::path& result);

// Writes the map page of result (any format, any kind) to page. centers,
// when not empty, is a parcel-center result that gives an area-store
// result its positions. The page is written under a name of its own beside
// page and replaces it only when whole. False, with why (UTF-8, for the
// user), when a file cannot be read or is not what it should be, or the
// page cannot be written; an earlier page is then left as it was.
bool WriteMapPage(const std::filesystem::path& result, const std::filesystem::path& centers,
                  const std::filesystem::path& page, TMapPageCounts& counts, std::string& why);

// Whether result has a row with a position, so that its map would show a
// marker; false for a file that cannot be read.
bool ResultHasPoints(const std::filesystem::path& result);
