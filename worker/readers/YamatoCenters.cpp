// The Yamato parcel-center listing: three pages of the map provider, in
// EUC-JP. Markers are ASCII and are tested on the lines as downloaded;
// every piece of text taken out is converted to CP932 before it is cut,
// compared or stored. The marks and paths are declared in YamatoCenters.h.
//
// Search page  (YamatoSearchHost /p/yamato01/search.htm?&type=AddrL&adcd=CODE)
//   the first line opening "<a " that contains "nmap.htm?": its query, up to
//   the first '"', is the map query.
// List page    (YamatoListHost /p/yamato01/nlist.htm?radius=50000&QUERY&jkn=COL_01%3A1)
//   a line opening "<td" with "kyotenListPage"; the next line reads
//   "1～10/23件中": the number after "/" is the hit count (at most 5 used).
//   each line opening "<a " with "/yamato01/dtl/" is a center: the piece after
//   "dtl" of its "/"-split text is the ID; within the next nine lines a line
//   opening "<di" with "kyotenListData" is followed by the address line.
// Detail page  (YamatoSearchHost /p/yamato01/dtl/ID/)
//   a line opening "<im" with "icon_id=YTC": the line after it is the name,
//   the line before it holds the coordinates as ...('35.6812','139.7671')...
//   a line opening "<th" is a label of kYamatoCenterLabels; its value is on the
//   following lines (up to 19) until a line opening "</td" or "</tr".

#include "worker/readers/YamatoCenters.h"

#include <array>

#include "common/CodePage.h"
#include "common/NumberText.h"
#include "common/PageText.h"
#include "worker/readers/Datum.h"
#include "worker/readers/PageScan.h"
#include "worker/readers/ReaderContext.h"

namespace {

constexpr int kCenterColumns = 16;
constexpr int kMaxCentersShown = 5;
constexpr int kAddressLookAhead = 9;
constexpr int kMaxValueLines = 19;

enum : int {
  kColId = 0,
  kColName = 1,
  kColPostalCode = 4,
  kColAddress = 5,
  kColHours = 6,
  kColDeadline = 7,
  kColServices = 8,
  kColPhoneHours = 12,
  kColLat = 13,
  kColLon = 14,
  kColUrl = 15,
};

struct TCenterLabel {
  std::string Label;  // CP932
  int Column;
};

// The detail-table labels and their columns, searched in this order.
const std::vector<TCenterLabel>& CenterLabels() {
  static const std::vector<TCenterLabel> labels = [] {
    std::vector<TCenterLabel> result;
    for (const TLabelMarker& label : kYamatoCenterLabels)
      result.push_back({Utf8ToCp932(label.LabelUtf8), label.Column});
    return result;
  }();
  return labels;
}

// Trimmed, converted from EUC-JP, tags removed, trimmed again.
std::string CleanEucJp(std::string_view line) { return Trim(StripTags(EucJpToAnsi(Trim(line)))); }

// Trimmed and converted from EUC-JP.
std::string ConvertEucJp(std::string_view line) { return EucJpToAnsi(Trim(line)); }

// The coordinates on the line before the icon: ...('LAT','LON')...
// A missing mark ends the reading with what was found so far.
void ReadCoordinates(std::string text, double& lat, double& lon) {
  std::size_t quote = SjisFind(text, "'");
  if (quote == std::string::npos) return;
  text = text.substr(quote + 1);
  quote = SjisFind(text, "'");
  if (quote == std::string::npos) return;
  lat = StrToFloatDef(text.substr(0, quote), 0);
  text = text.substr(quote + 1);
  const std::size_t paren = SjisFind(text, ")");
  if (paren == std::string::npos) return;
  lon = StrToFloatDef(RemoveText(RemoveText(text.substr(0, paren), "'"), ","), 0);
}

// The value of the label on line labelLine for column, from the lines after
// it; for the address also the postal code.
std::string CollectCenterValue(const TReaderContext& context, const TTextLines& lines, std::size_t labelLine,
                               int column, std::string& postalCode);

}  // namespace

const std::vector<TReaderPage>& YamatoCentersPages() {
  static const std::vector<TReaderPage> pages = [] {
    TReaderPage detail{.NameUtf8 = "詳細ページ",
                       .Path = kYamatoDetailPath,
                       .Encoding = TPageEncoding::EucJp,
                       .Markers = {kYamatoCenterIcon}};
    for (const TLabelMarker& label : kYamatoCenterLabels) detail.Markers.push_back(LabelMarker(label));
    return std::vector<TReaderPage>{
        {.NameUtf8 = "検索ページ",
         .Path = kYamatoSearchPath,
         .Encoding = TPageEncoding::EucJp,
         .Markers = {kYamatoMapLink}},
        {.NameUtf8 = "一覧ページ",
         .Path = kYamatoListPath,
         .Encoding = TPageEncoding::EucJp,
         .Markers = {kYamatoHitCount, kYamatoCenterLink, kYamatoCenterAddress}},
        detail,
    };
  }();
  return pages;
}

std::string YamatoCentersRequest(const TWorkItem& item) { return "&type=AddrL&adcd=" + item.CityCode; }

int YamatoCenterColumn(const std::string& label) {
  for (const TCenterLabel& entry : CenterLabels()) {
    if (SameText(entry.Label, label)) return entry.Column;
  }
  return -1;
}

void FetchYamatoCenters(TReaderContext& context, const std::string& request) {
  context.Counters.Processed = 0;
  context.Counters.Total = 0;

  TTextLines lines;
  if (!context.GetPage("http://" + context.Site.YamatoSearchHost + kYamatoSearchPath + request, lines)) return;

  std::string mapQuery;
  bool hasMapQuery = false;
  for (const std::string_view line : lines) {
    if (HasMarker(line, kYamatoMapLink)) {
      const std::string text = ConvertEucJp(line);
      const std::string rest = text.substr(std::min(text.size(), SjisFind(text, "?") + 1));
      const std::size_t quote = SjisFind(rest, "\"");
      if (quote != std::string::npos) {
        mapQuery = rest.substr(0, quote);
        hasMapQuery = true;
      }
      break;
    }
    if (context.Stopped()) break;
  }
  if (!hasMapQuery) return;

  if (!context.GetPage(
          "http://" + context.Site.YamatoListHost + kYamatoListPath + "radius=50000&" + mapQuery + "&jkn=COL_01%3A1",
          lines)) {
    return;
  }

  static const std::string kHitsSuffix = Utf8ToCp932("件中");
  for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
    if (HasMarker(lines[i], kYamatoHitCount)) {
      const std::string text = ConvertEucJp(lines[i + 1]);
      const std::size_t slash = SjisFind(text, "/");
      if (slash != std::string::npos) {
        const int hits = StrToIntDef(RemoveText(text.substr(slash + 1), kHitsSuffix), 0);
        context.Counters.Total = std::min(hits, kMaxCentersShown);
      }
      break;
    }
    if (context.Stopped()) break;
  }
  if (context.Counters.Total <= 0 || context.Stopped()) return;

  const TTextLines& listLines = lines;
  for (std::size_t i = 0; i < listLines.size(); ++i) {
    const std::string_view line = listLines[i];
    if (HasMarker(line, kYamatoCenterLink)) {
      ++context.Counters.Processed;
      context.ShowFoundProgress();

      TStringList pieces;
      SplitText(ConvertEucJp(line), "/", pieces);
      std::string id;
      for (std::size_t p = 0; p < pieces.size(); ++p) {
        if (pieces[p] == "dtl") {
          if (p + 1 < pieces.size()) id = pieces[p + 1];
          break;
        }
      }

      if (!id.empty()) {
        bool accepted = false;
        for (std::size_t k = i + 1; k <= i + kAddressLookAhead && k + 1 < listLines.size(); ++k) {
          if (context.Stopped()) break;
          if (HasMarker(listLines[k], kYamatoCenterAddress)) {
            const std::string address = CleanEucJp(listLines[k + 1]);
            accepted = address.empty() || SjisContains(address, context.AreaLabel);
            break;
          }
        }
        if (accepted && context.SeenIds.Insert(id)) {
          ++context.Counters.Found;
          context.ShowFoundProgress();
          FetchYamatoCenterDetail(context, id);
        }
      }
    }
    if (context.Stopped()) break;
  }
}

void FetchYamatoCenterDetail(TReaderContext& context, const std::string& id) {
  std::array<std::string, kCenterColumns> row;
  double lat = 0;
  double lon = 0;
  const std::string url = "http://" + context.Site.YamatoSearchHost + kYamatoDetailPath + id + "/";
  TTextLines lines;
  // A page that did not arrive gives no row at all.
  if (!context.GetPage(url, lines)) return;

  static const std::string kWideBlank = Utf8ToCp932("　");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string_view line = lines[i];
    if (OpensWith(line, kYamatoCenterIcon.Opening)) {
      if (!HasMarker(line, kYamatoCenterIcon)) continue;
      if (i + 1 < lines.size()) row[kColName] = Trim(ReplaceText(CleanEucJp(lines[i + 1]), kWideBlank, " "));
      if (i >= 1) ReadCoordinates(ConvertEucJp(lines[i - 1]), lat, lon);
      if (lat > 0 && lon > 0) {
        const TLatLon world = TokyoToWorldDatum(lat, lon);
        row[kColLat] = FloatToStr(world.Lat);
        row[kColLon] = FloatToStr(world.Lon);
      }
    } else if (OpensWith(line, kLabelOpening)) {
      const int column = YamatoCenterColumn(CleanEucJp(line));
      if (column >= 0) row[column] = CollectCenterValue(context, lines, i, column, row[kColPostalCode]);
    }
  }
  // A page whose reading a stop cut short would give a row with holes;
  // the work item is read again when the job goes on.
  if (context.Stopped()) return;
  row[kColId] = id;
  row[kColUrl] = url;
  context.WriteRow(std::vector<std::string>(row.begin(), row.end()));
}

namespace {

std::string CollectCenterValue(const TReaderContext& context, const TTextLines& lines, std::size_t labelLine,
                               int column, std::string& postalCode) {
  static const std::string kStop = Utf8ToCp932("地域や時間帯により");
  static const std::string kComma = Utf8ToCp932("、");
  static const std::string kWaveDash = Utf8ToCp932("～");
  static const std::string kPostalMark = Utf8ToCp932("〒");
  static const std::string kWideBlank = Utf8ToCp932("　");

  std::string value;
  for (std::size_t k = 1; k <= kMaxValueLines; ++k) {
    if (context.Stopped()) break;
    const std::size_t at = labelLine + k;
    if (at + 1 >= lines.size()) break;  // the page's last line is never read
    const std::string closing = ClosingMark(lines[at]);
    if (closing == "/td" || closing == "/tr") break;
    const std::string piece = Trim(StripTags(RemoveText(ReplaceText(ConvertEucJp(lines[at]), "<br>", " "), "&nbsp;")));
    if (piece.empty()) continue;
    if (!value.empty()) {
      if (column == kColHours || column == kColDeadline || column == kColServices) {
        value += kComma;
      } else if (column == kColPhoneHours && SjisContains(piece, kStop)) {
        break;
      } else {
        value += ' ';
      }
    }
    value += piece;
  }

  if (column == kColHours || column == kColDeadline || column == kColPhoneHours) {
    value = ReplaceText(value, "?", kWaveDash);
  } else if (column == kColAddress) {
    if (SjisContains(value, kPostalMark)) {
      // "〒" and a code such as 123-4567 are the first 10 bytes; the cut
      // moves one byte earlier rather than split a character.
      postalCode = SjisLeftBytes(value, 10);
      value = value.substr(postalCode.size());
    }
    value = Trim(NormalizeDigits(value));
  }
  return Trim(ReplaceText(value, kWideBlank, " "));
}

}  // namespace

const TListingReader kYamatoCentersReader = {
    .Kind = ListingKind::YamatoCenters,
    .Request = YamatoCentersRequest,
    .Read = [](TReaderContext& context, const TWorkItem&,
               const std::string& request) { FetchYamatoCenters(context, request); },
    .Pages = YamatoCentersPages,
};
