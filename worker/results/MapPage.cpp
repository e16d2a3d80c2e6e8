#include "worker/results/MapPage.h"

#include <cstdio>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/CodePage.h"
#include "common/PartialFile.h"
#include "common/PathText.h"
#include "common/ProcessFiles.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/GeoJsonRowSink.h"
#include "worker/results/LeafletAssets.h"
#include "worker/results/ResultFile.h"

namespace {

using TJson = nlohmann::ordered_json;

// What a kind shows on the map, by the kinds' column names. The table's
// columns are the locality (area stores), the names and the details, in
// that order.
struct TMapLayout {
  ListingKind Kind;
  const char* NounUtf8;                  // what a row is, in the count: "営業所 4件"
  std::vector<const char*> NamesUtf8;    // what names an office; the first filled one heads its popup
  std::vector<const char*> DetailsUtf8;  // under the name
  const char* LocalityUtf8 = nullptr;    // area stores: the locality, listed in its center's popup
  const char* CenterCodeUtf8 = nullptr;  // area stores: the center, a parcel center's 営業所コード
};

const TMapLayout& LayoutOf(ListingKind kind) {
  static const std::vector<TMapLayout> layouts = {
      {.Kind = ListingKind::YamatoCenters,
       .NounUtf8 = "宅急便センター",
       .NamesUtf8 = {"名称", "営業所名"},
       .DetailsUtf8 = {"住所", "問い合わせ電話番号", "営業時間"}},
      {.Kind = ListingKind::YamatoAreaStores,
       .NounUtf8 = "字・丁目",
       .NamesUtf8 = {"宅急便センター名"},
       .DetailsUtf8 = {"住所", "担当直通携帯番号", "営業時間（平日）", "営業時間（土曜）", "営業時間（日曜）"},
       .LocalityUtf8 = "字・丁目名",
       .CenterCodeUtf8 = "宅急便センターコード"},
      {.Kind = ListingKind::SagawaBranches,
       .NounUtf8 = "営業所",
       .NamesUtf8 = {"営業所名称"},
       .DetailsUtf8 = {"住所", "お問い合わせ電話番号", "お荷物お持ち込み受付時間"}},
  };
  for (const TMapLayout& layout : layouts) {
    if (layout.Kind == kind) return layout;
  }
  throw std::logic_error(std::string("no map layout for ") + Listing(kind).CliName);
}

std::size_t ColumnOf(ListingKind kind, const char* nameUtf8) {
  const std::vector<const char*>& columns = Listing(kind).ColumnsUtf8;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (std::string_view(columns[i]) == nameUtf8) return i;
  }
  throw std::logic_error(std::string("no column ") + nameUtf8 + " in " + Listing(kind).CliName);
}

// The parcel centers' column that an area store's 宅急便センターコード names.
constexpr const char* kCenterOfficeCode = "営業所コード";

// JSON for a <script> element: <, > and & never appear as themselves, so
// no "</script>" or "<!--" in a value can end the element. Outside strings
// JSON has none of them.
std::string ScriptSafe(const std::string& json) {
  std::string safe;
  safe.reserve(json.size());
  for (const char c : json) {
    switch (c) {
      case '<':
        safe += "\\u003c";
        break;
      case '>':
        safe += "\\u003e";
        break;
      case '&':
        safe += "\\u0026";
        break;
      default:
        safe += c;
    }
  }
  return safe;
}

// text (UTF-8) as HTML text or an attribute's value.
std::string HtmlText(std::string_view text) {
  std::string html;
  html.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        html += "&amp;";
        break;
      case '<':
        html += "&lt;";
        break;
      case '>':
        html += "&gt;";
        break;
      case '"':
        html += "&quot;";
        break;
      case '\'':
        html += "&#39;";
        break;
      default:
        html += c;
    }
  }
  return html;
}

std::string Dump(const TJson& json) { return json.dump(-1, ' ', false, TJson::error_handler_t::replace); }

struct TPosition {
  double Latitude = 0;
  double Longitude = 0;
};

// The positions of a parcel-center result by 営業所コード (CP932); the
// first row with a position places a code.
bool ReadCenterPositions(const std::filesystem::path& centers, std::unordered_map<std::string, TPosition>& positions,
                         std::string& why) {
  TResultFile file;
  if (!file.Open(centers, why)) return false;
  if (file.Kind() != ListingKind::YamatoCenters) {
    why = PathToUtf8(centers) + " は宅急便センターの一覧ではありません（" + Listing(file.Kind()).CaptionUtf8 + "）。";
    return false;
  }
  const std::size_t code = ColumnOf(ListingKind::YamatoCenters, kCenterOfficeCode);
  return file.ReadRows(
      [&](std::vector<std::string>& fields) {
        TPosition at;
        if (code < fields.size() && !fields[code].empty() &&
            RowPoint(ListingKind::YamatoCenters, fields, at.Latitude, at.Longitude)) {
          positions.emplace(fields[code], at);
        }
      },
      why);
}

// The page's own look; Leaflet's stylesheet comes before it.
constexpr std::string_view kPageStyle = R"css(
html, body { margin: 0; font-family: sans-serif; color: #222; }
header { padding: 8px 12px 4px; }
h1 { font-size: 1.15em; margin: 0 0 4px; overflow-wrap: anywhere; }
header p { margin: 2px 0; }
.note { color: #7a4a00; font-size: 0.9em; }
#map { height: 62vh; min-height: 300px; background: #e6e9ec; position: relative; z-index: 0; }
.filter { padding: 8px 12px; position: sticky; top: 0; background: #fff; z-index: 1; border-bottom: 1px solid #ccc; }
.filter input { width: 20em; max-width: 60%; font-size: 1em; }
#matched { margin-left: 8px; color: #555; }
table { border-collapse: collapse; width: 100%; font-size: 0.9em; }
th, td { border-bottom: 1px solid #e2e2e2; padding: 4px 8px; text-align: left; vertical-align: top; }
th { background: #f3f3f3; }
tr.unplaced td { color: #666; }
td.where { white-space: nowrap; }
.popup h2 { font-size: 1.05em; margin: 0 0 6px; }
.popup h3 { font-size: 0.95em; margin: 8px 0 2px; }
.popup dl { margin: 0; display: grid; grid-template-columns: auto 1fr; gap: 2px 8px; }
.popup dt { color: #666; }
.popup dd { margin: 0; }
.popup ul { margin: 0; padding-left: 1.2em; max-height: 10em; overflow: auto; }
)css";

// The page's script: the markers, their popups, the table and its filter,
// all from the JSON block, put into the document as text only.
constexpr std::string_view kPageScript = R"js(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('map-data').textContent);
  var rows = data.rows;

  // Full- and half-width forms and letter case match alike: １丁目 finds 1丁目.
  function fold(text) {
    return text.normalize('NFKC').toLowerCase();
  }
  function element(tag, text, className) {
    var node = document.createElement(tag);
    if (text !== undefined) node.textContent = text;
    if (className) node.className = className;
    return node;
  }

  var map = L.map('map');
  L.tileLayer('https://tile.openstreetmap.org/{z}/{x}/{y}.png', {
    maxZoom: 19,
    attribution: '&copy; <a href="https://www.openstreetmap.org/copyright">OpenStreetMap contributors</a>'
  }).once('tileerror', function () {
    document.getElementById('offline').hidden = false;
  }).addTo(map);

  var markerRows = data.markers.map(function () { return []; });
  rows.forEach(function (row, index) {
    if (row.marker >= 0) markerRows[row.marker].push(index);
  });

  // The column that heads a popup: the first name that is filled.
  function headingOf(cells) {
    for (var i = 0; i < data.nameColumns.length; ++i) {
      if (cells[data.nameColumns[i]]) return data.nameColumns[i];
    }
    return -1;
  }
  function popupOf(marker) {
    var own = markerRows[marker];
    var cells = rows[own[0]].cells;
    var heading = headingOf(cells);
    var box = element('div', undefined, 'popup');
    box.appendChild(element('h2', heading >= 0 ? cells[heading] : '（名称なし）'));
    var details = element('dl');
    data.columns.forEach(function (column, c) {
      if (c === heading || c === data.localityColumn || !cells[c]) return;
      details.appendChild(element('dt', column));
      details.appendChild(element('dd', cells[c]));
    });
    box.appendChild(details);
    if (data.localityColumn >= 0) {
      box.appendChild(element('h3', '担当の字・丁目（' + own.length + '件）'));
      var localities = element('ul');
      own.forEach(function (row) {
        localities.appendChild(element('li', rows[row].cells[data.localityColumn]));
      });
      box.appendChild(localities);
    }
    return box;
  }

  // Circles drawn in SVG: no marker image to fetch.
  var markers = data.markers.map(function (at, index) {
    return L.circleMarker(at, {
      className: 'office-marker', radius: 7, weight: 2, color: '#ffffff', fillColor: '#c0392b', fillOpacity: 0.9
    }).bindPopup(function () { return popupOf(index); }, {maxWidth: 360});
  });
  var shown = L.featureGroup(markers).addTo(map);
  if (markers.length > 0) {
    map.fitBounds(shown.getBounds(), {padding: [24, 24], maxZoom: 15});
  } else {
    map.setView([36.5, 137.5], 5);
  }

  var texts = [];
  var lines = rows.map(function (row, index) {
    var line = element('tr');
    var where = element('td', undefined, 'where');
    if (row.marker >= 0) {
      var show = element('button', '地図', 'show');
      show.type = 'button';
      show.addEventListener('click', function () {
        var marker = markers[row.marker];
        map.setView(marker.getLatLng(), Math.max(map.getZoom(), 15));
        marker.openPopup();
        document.getElementById('map').scrollIntoView();
      });
      where.appendChild(show);
    } else {
      where.textContent = 'なし';
      line.className = 'unplaced';
    }
    line.appendChild(where);
    row.cells.forEach(function (text) {
      line.appendChild(element('td', text));
    });
    texts[index] = fold(row.cells.join('\n'));
    return line;
  });
  var body = document.createDocumentFragment();
  lines.forEach(function (line) { body.appendChild(line); });
  document.querySelector('#offices tbody').appendChild(body);

  // The rows whose text holds the typed text stay, and their markers.
  var input = document.getElementById('filter');
  function applyFilter() {
    var wanted = fold(input.value.trim());
    var matches = 0;
    var keep = markers.map(function () { return false; });
    lines.forEach(function (line, index) {
      var match = wanted === '' || texts[index].indexOf(wanted) >= 0;
      line.hidden = !match;
      if (!match) return;
      ++matches;
      if (rows[index].marker >= 0) keep[rows[index].marker] = true;
    });
    markers.forEach(function (marker, index) {
      if (keep[index] !== shown.hasLayer(marker)) {
        if (keep[index]) shown.addLayer(marker); else shown.removeLayer(marker);
      }
    });
    document.getElementById('matched').textContent = wanted === '' ? '' : '一致 ' + matches + '件';
  }
  input.addEventListener('input', applyFilter);

  // "#filter=丸の内" in the address fills the box, so a link carries a filter.
  function filterFromAddress() {
    var match = /^#filter=(.*)$/.exec(location.hash);
    if (!match) return;
    try {
      input.value = decodeURIComponent(match[1]);
    } catch (e) {
      return;
    }
    applyFilter();
  }
  window.addEventListener('hashchange', filterFromAddress);
  filterFromAddress();

  // How long the page took, for the benchmark: its script done, then the
  // first frame drawn after it (the table's layout is most of that).
  document.body.setAttribute('data-ready-ms', String(Math.round(performance.now())));
  requestAnimationFrame(function () {
    setTimeout(function () {
      document.body.setAttribute('data-drawn-ms', String(Math.round(performance.now())));
    }, 0);
  });
})();
)js";

// What the page is made of, read from the result.
struct TPageData {
  std::string TitleUtf8;
  ListingKind Kind = ListingKind::YamatoCenters;
  bool Grouped = false;  // area stores: one marker per center
  bool CentersGiven = false;
  std::string ColumnsJson;  // ["字・丁目名", ...]
  std::string RowsJson;     // [{"marker":0,"cells":[...]}, ...]
  std::string MarkersJson;  // [[35.6,139.7], ...]
  std::vector<std::string> HeaderCellsUtf8;
  std::size_t NameColumnsAt = 0;  // where the names begin among the columns
  std::size_t NameColumns = 0;
};

std::string PageHtml(const TPageData& data, const TMapPageCounts& counts) {
  const TMapLayout& layout = LayoutOf(data.Kind);
  std::string html;
  html.reserve(LeafletScript().size() + LeafletStylesheet().size() + data.RowsJson.size() + 8192);
  html += "<!DOCTYPE html>\n<html lang=\"ja\">\n<head>\n<meta charset=\"utf-8\">\n";
  html += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  html += "<title>" + HtmlText(data.TitleUtf8) + "</title>\n";
  html += "<style>\n";
  html += LeafletStylesheet();
  html += "\n</style>\n<style>";
  html += kPageStyle;
  html += "</style>\n</head>\n<body>\n<header>\n";
  html += "<h1>" + HtmlText(data.TitleUtf8) + "</h1>\n";
  html += "<p id=\"counts\"><span id=\"count\">" + HtmlText(layout.NounUtf8) + " " + std::to_string(counts.Rows) +
          "件</span>";
  if (data.Grouped && counts.Markers > 0) html += "（宅急便センター " + std::to_string(counts.Markers) + "か所）";
  if (counts.Unplaced > 0) {
    html += "・<span id=\"unplaced\">地図に表示できない " + std::to_string(counts.Unplaced) + "件</span>";
  }
  html += "</p>\n";
  if (data.Grouped && counts.Unplaced > 0) {
    html += data.CentersGiven
                ? "<p class=\"note\">宅急便センターの一覧に位置のないセンターの字・丁目は、地図に表示できません。</p>\n"
                : "<p class=\"note\">エリア別直営店一覧には位置がありません。宅急便センターの取得結果を合わせて渡すと、"
                  "センターの位置に表示します（minaseru-cli map 結果 --centers センターの結果）。</p>\n";
  }
  html +=
      "<p id=\"offline\" class=\"note\" hidden>背景の地図を読み込めませんでした。印と一覧はそのまま使えます。</p>\n";
  html += "</header>\n<div id=\"map\"></div>\n";
  html +=
      "<div class=\"filter\"><label for=\"filter\">絞り込み</label> "
      "<input id=\"filter\" type=\"search\" placeholder=\"名称・住所・電話番号など\" autocomplete=\"off\"> "
      "<span id=\"matched\"></span></div>\n";
  html += "<table id=\"offices\">\n<thead><tr><th>地図</th>";
  for (const std::string& cell : data.HeaderCellsUtf8) html += "<th>" + HtmlText(cell) + "</th>";
  html += "</tr></thead>\n<tbody></tbody>\n</table>\n";

  html += "<script type=\"application/json\" id=\"map-data\">";
  std::string json = "{\"columns\":" + data.ColumnsJson;
  json += ",\"nameColumns\":[";
  for (std::size_t i = 0; i < data.NameColumns; ++i) {
    json += (i > 0 ? "," : "") + std::to_string(data.NameColumnsAt + i);
  }
  json += "],\"localityColumn\":";
  json += layout.LocalityUtf8 != nullptr ? "0" : "-1";
  json += ",\"markers\":" + data.MarkersJson + ",\n\"rows\":" + data.RowsJson + "}";
  html += ScriptSafe(json);
  html += "</script>\n<script>\n";
  html += LeafletScript();
  html += "\n</script>\n<script>";
  html += kPageScript;
  html += "</script>\n</body>\n</html>\n";
  return html;
}

// Reads result (and centers) into the page's data.
bool ReadPageData(const std::filesystem::path& result, const std::filesystem::path& centers, TPageData& data,
                  TMapPageCounts& counts, std::string& why) {
  TResultFile file;
  if (!file.Open(result, why)) return false;
  const ListingKind kind = file.Kind();
  const TMapLayout& layout = LayoutOf(kind);
  // A Linux file name is bytes; the page is UTF-8 whatever they are.
  data.TitleUtf8 = WellFormedUtf8(PathToUtf8(result.filename()));
  data.Kind = kind;
  data.Grouped = layout.CenterCodeUtf8 != nullptr;
  data.CentersGiven = !centers.empty();

  std::unordered_map<std::string, TPosition> positions;
  if (!centers.empty()) {
    if (!data.Grouped) {
      why = PathToUtf8(result) + " は" + Listing(kind).CaptionUtf8 +
            "の一覧です。宅急便センターの一覧から位置を取るのは、エリア別直営店一覧だけです。";
      return false;
    }
    if (!ReadCenterPositions(centers, positions, why)) return false;
  }

  // The table's columns: the locality, the names, the details.
  std::vector<std::size_t> shownColumns;
  if (layout.LocalityUtf8 != nullptr) shownColumns.push_back(ColumnOf(kind, layout.LocalityUtf8));
  data.NameColumnsAt = shownColumns.size();
  data.NameColumns = layout.NamesUtf8.size();
  for (const char* name : layout.NamesUtf8) shownColumns.push_back(ColumnOf(kind, name));
  for (const char* name : layout.DetailsUtf8) shownColumns.push_back(ColumnOf(kind, name));
  TJson columns = TJson::array();
  for (const std::size_t column : shownColumns) {
    columns.push_back(Listing(kind).ColumnsUtf8[column]);
    data.HeaderCellsUtf8.emplace_back(Listing(kind).ColumnsUtf8[column]);
  }
  data.ColumnsJson = Dump(columns);
  const std::size_t centerCode = data.Grouped ? ColumnOf(kind, layout.CenterCodeUtf8) : 0;

  std::unordered_map<std::string, std::size_t> centerMarkers;
  data.RowsJson = "[";
  data.MarkersJson = "[";
  const auto addMarker = [&](const TPosition& at) {
    data.MarkersJson += (counts.Markers > 0 ? "," : "") + Dump(TJson::array({at.Latitude, at.Longitude}));
    return counts.Markers++;
  };
  const bool read = file.ReadRows(
      [&](std::vector<std::string>& fields) {
        long long marker = -1;
        TPosition at;
        if (!data.Grouped) {
          if (RowPoint(kind, fields, at.Latitude, at.Longitude)) marker = static_cast<long long>(addMarker(at));
        } else if (centerCode < fields.size() && !fields[centerCode].empty()) {
          const std::string& code = fields[centerCode];
          if (const auto known = centerMarkers.find(code); known != centerMarkers.end()) {
            marker = static_cast<long long>(known->second);
          } else if (const auto position = positions.find(code); position != positions.end()) {
            const std::size_t added = addMarker(position->second);
            centerMarkers.emplace(code, added);
            marker = static_cast<long long>(added);
          }
        }
        TJson cells = TJson::array();
        for (const std::size_t column : shownColumns) {
          cells.push_back(column < fields.size() ? Cp932ToUtf8(fields[column]) : std::string());
        }
        const TJson row = {{"marker", marker}, {"cells", std::move(cells)}};
        data.RowsJson += (counts.Rows > 0 ? ",\n" : "") + Dump(row);
        ++counts.Rows;
        if (marker < 0) ++counts.Unplaced;
      },
      why);
  data.RowsJson += "]";
  data.MarkersJson += "]";
  return read;
}

// Writes text to page under a name of its own beside it, then puts it in
// page's place.
bool WritePageFile(const std::filesystem::path& page, const std::string& text, std::string& why) {
  const std::filesystem::path folder = page.parent_path().empty() ? std::filesystem::path(".") : page.parent_path();
  const std::string name = PathToUtf8(page.filename());
  std::filesystem::path partial;
  std::FILE* file = CreatePartialFile(folder, name, partial);
  if (file == nullptr) {
    why = "地図のページを作成できません: " + PathToUtf8(page);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size() && std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed || !ReplaceFileAtomically(partial, page)) {
    std::error_code ec;
    std::filesystem::remove(partial, ec);
    why = "地図のページを書き込めませんでした: " + PathToUtf8(page);
    return false;
  }
  return true;
}

}  // namespace

std::filesystem::path MapPagePath(const std::filesystem::path& result) {
  std::filesystem::path page = result;
  page += ".map.html";
  return page;
}

bool WriteMapPage(const std::filesystem::path& result, const std::filesystem::path& centers,
                  const std::filesystem::path& page, TMapPageCounts& counts, std::string& why) {
  counts = {};
  if (SameFile(page, result) || SameFile(page, centers)) {
    why = "地図のページの名前が読み込むファイルと同じです: " + PathToUtf8(page);
    return false;
  }
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::symlink_status(page, ec);
  if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status)) {
    why = "地図のページの名前が通常のファイルではありません（リンク、フォルダーなど）: " + PathToUtf8(page);
    return false;
  }
  TPageData data;
  if (!ReadPageData(result, centers, data, counts, why)) {
    counts = {};
    return false;
  }
  return WritePageFile(page, PageHtml(data, counts), why);
}

bool ResultHasPoints(const std::filesystem::path& result) {
  TResultFile file;
  std::string why;
  if (!file.Open(result, why)) return false;
  bool any = false;
  file.ReadRows(
      [&](std::vector<std::string>& fields) {
        double latitude = 0;
        double longitude = 0;
        any = any || RowPoint(file.Kind(), fields, latitude, longitude);
      },
      why);
  return any;
}
