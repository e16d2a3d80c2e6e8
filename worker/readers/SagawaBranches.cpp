// The Sagawa branch listing, over HTTPS: a POST of the branch search, whose
// answer is a one-line JSON list, then one detail page per branch, in UTF-8.
// The marks and paths are declared in SagawaBranches.h.
//
// Search answer (first line only), read as ","-split pieces, not as JSON:
//   ..., "kyoten_id":"0123", "name":"\u4e38...", ..., "addr":"\u6771...", ...
//   a piece whose bytes 2-5 are "name" (at index 2 or later) takes the id
//   from the piece before it (from `id"` on); a piece "addr" whose decoded
//   address holds the city adds the current id to the list (at most five
//   are fetched).
// Detail page  (SagawaHost /branch_search/locate/?kyoten_id=ID)
//   <input ... name="name" value="..."> the branch name; name="lat" and
//   name="lon" the Tokyo-datum position in milliseconds of arc.
//   a line opening "<th" is a label of BranchLabels; its value is on the
//   following lines up to a line opening "</td", "</tr" or "</di" (for the
//   three hours rows, up to "</tb" or "</ta": a table of "<th>" day lines).

#include "worker/readers/SagawaBranches.h"

#include <array>
#include <string_view>

#include "common/CodePage.h"
#include "common/NumberText.h"
#include "common/PageText.h"
#include "worker/readers/Datum.h"
#include "worker/readers/FormUrlEncode.h"
#include "worker/readers/PageScan.h"
#include "worker/readers/ReaderContext.h"

namespace {

// The three inputs are told apart after their common opening.
static_assert(std::string_view(kSagawaLatInput.Opening) == kSagawaNameInput.Opening &&
              std::string_view(kSagawaLonInput.Opening) == kSagawaNameInput.Opening);

constexpr int kBranchColumns = 18;
constexpr std::size_t kMaxBranches = 5;
constexpr std::size_t kMaxValueLines = 99;

enum : int {
  kColId = 0,
  kColName = 1,
  kColPostalCode = 5,
  kColAddress = 6,
  kColFirstHours = 7,
  kColLastHours = 9,
  kColLat = 15,
  kColLon = 16,
  kColUrl = 17,
};

// The row labels of the detail page and their columns; matched exactly.
int BranchLabelColumn(const std::string& label) {
  static const std::vector<std::pair<std::string, int>> labels = [] {
    std::vector<std::pair<std::string, int>> result;
    for (const TLabelMarker& entry : kSagawaBranchLabels)
      result.emplace_back(Utf8ToCp932(entry.LabelUtf8), entry.Column);
    return result;
  }();
  for (const auto& [text, column] : labels) {
    if (text == label) return column;
  }
  return -1;
}

// The value of an input element: from "value=" on, without "value=", double
// quotes and ">". Unchanged target when the element has no "value=".
void ReadInputValue(const std::string& trimmedLine, std::string& target) {
  const std::string text = Utf8ToCp932(trimmedLine);
  const std::size_t at = SjisFind(text, "value=");
  if (at == std::string::npos) return;
  target = Trim(RemoveText(RemoveText(RemoveText(text.substr(at), "value="), "\""), ">"));
}

std::string CollectBranchValue(const TReaderContext& context, const TTextLines& lines, std::size_t labelLine,
                               int column, std::string& postalCode);

}  // namespace

const std::vector<TReaderPage>& SagawaBranchesPages() {
  static const std::vector<TReaderPage> pages = [] {
    TReaderPage branch{.NameUtf8 = "営業所ページ",
                       .Path = kSagawaBranchPath,
                       .Encoding = TPageEncoding::Utf8,
                       .Markers = {kSagawaNameInput, kSagawaLatInput, kSagawaLonInput}};
    for (const TLabelMarker& label : kSagawaBranchLabels) branch.Markers.push_back(LabelMarker(label));
    return std::vector<TReaderPage>{
        {.NameUtf8 = "検索結果",
         .Post = true,
         .Path = kSagawaSearchPath,
         .Encoding = TPageEncoding::Utf8,
         .Markers = {kSagawaIdKey, kSagawaNameKey, kSagawaAddressKey}},
        branch,
    };
  }();
  return pages;
}

std::string SagawaBranchesRequest(const TWorkItem& item) {
  return "&lat=" + item.CityLat + "&lon=" + item.CityLon +
         "&store_type=1%2C2%2C3&tod=" + FormUrlEncode(Cp932ToUtf8(item.Prefecture)) +
         "&shk=" + FormUrlEncode(Cp932ToUtf8(item.City));
}

THttpPost SagawaSearchPost(const std::string& host, const std::string& body) {
  const std::string url = "https://" + host + kSagawaSearchPath;
  THttpPost post{url, body, {std::begin(kSagawaSearchHeaders), std::end(kSagawaSearchHeaders)}};
  post.Headers.push_back("Referer: " + url);
  return post;
}

std::string ConvertToWorldDatum(const std::string& lat, const std::string& lon) {
  const int latMs = StrToIntDef(lat, 0);
  const int lonMs = StrToIntDef(lon, 0);
  if (latMs <= 0 || lonMs <= 0) return {};
  const double toDegrees = 1.0 / 3600000.0;
  const TLatLon world = TokyoToWorldDatum(latMs * toDegrees, lonMs * toDegrees);
  return FloatToStr(world.Lat) + "," + FloatToStr(world.Lon);
}

void FetchSagawaBranches(TReaderContext& context, const std::string& body, const std::string& city) {
  context.Counters.Processed = 0;
  context.Counters.Total = 0;

  TTextLines answer;
  if (!context.PostPage(SagawaSearchPost(context.Site.SagawaHost, body), answer)) {
    context.ShowItemProgress();
    return;
  }

  TStringList branchIds;
  if (!answer.empty()) {
    const std::string firstLine = Utf8ToCp932(Trim(answer[0]));
    TStringList pieces;
    SplitText(firstLine, ",", pieces);
    std::string currentId;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const std::string piece = Trim(pieces[i]);
      const std::string key = piece.size() > 1 ? piece.substr(1, 4) : std::string();
      if (key == kSagawaNameKey.Text && i >= 2) {
        const std::string before = Trim(pieces[i - 1]);
        const std::size_t at = SjisFind(before, kSagawaIdKey.Text);
        if (at != std::string::npos) {
          currentId = Trim(RemoveText(RemoveText(RemoveText(before.substr(at), "id"), "\""), ":"));
        }
      } else if (key == kSagawaAddressKey.Text) {
        const std::size_t colon = SjisFind(piece, ":");
        if (colon != std::string::npos) {
          const std::string address = Trim(DecodeUnicodeEscapes(RemoveText(piece.substr(colon + 1), "\"")));
          if (SjisContains(address, city) && !currentId.empty()) {
            branchIds.push_back(currentId);
            currentId.clear();
          }
        }
      }
      if (context.Stopped()) break;
    }
  }

  if (context.Stopped() || branchIds.empty()) {
    context.ShowItemProgress();
    return;
  }
  context.Counters.Total = static_cast<int>(std::min(branchIds.size(), kMaxBranches));
  for (int i = 0; i < context.Counters.Total; ++i) {
    ++context.Counters.Processed;
    context.ShowItemProgress();
    FetchSagawaBranchDetail(context, branchIds[static_cast<std::size_t>(i)]);
    if (context.Stopped()) break;
  }
}

void FetchSagawaBranchDetail(TReaderContext& context, const std::string& id) {
  const std::string url = "https://" + context.Site.SagawaHost + kSagawaBranchPath + id;
  TTextLines lines;
  // A page that did not arrive gives no row at all.
  if (!context.GetPage(url, lines)) return;

  std::array<std::string, kBranchColumns> row;
  std::string rawLat;
  std::string rawLon;
  for (std::size_t k = 0; k < lines.size(); ++k) {
    const std::string_view line = lines[k];
    const std::string t = Trim(line);
    const std::string_view opening = std::string_view(t).substr(0, 3);
    if (opening == kSagawaNameInput.Opening) {
      if (SjisContains(line, kSagawaNameInput.Text)) {
        ReadInputValue(t, row[kColName]);
      } else if (SjisContains(line, kSagawaLatInput.Text)) {
        ReadInputValue(t, rawLat);
      } else if (SjisContains(line, kSagawaLonInput.Text)) {
        ReadInputValue(t, rawLon);
      }
    } else if (opening == kLabelOpening) {
      const int column = BranchLabelColumn(Trim(StripTags(Utf8ToCp932(t))));
      if (column >= 0) row[column] = CollectBranchValue(context, lines, k, column, row[kColPostalCode]);
    }
    if (context.Stopped()) break;
  }

  // A page whose reading a stop cut short would give a row with holes;
  // the work item is read again when the job goes on.
  if (context.Stopped()) return;
  if (!rawLat.empty() && !rawLon.empty()) {
    const std::string world = ConvertToWorldDatum(rawLat, rawLon);
    const std::size_t comma = world.find(',');
    if (comma != std::string::npos) {
      row[kColLat] = world.substr(0, comma);
      row[kColLon] = world.substr(comma + 1);
    }
  }
  row[kColId] = id;
  row[kColUrl] = url;
  context.WriteRow(std::vector<std::string>(row.begin(), row.end()));
}

namespace {

std::string CollectBranchValue(const TReaderContext& context, const TTextLines& lines, std::size_t labelLine,
                               int column, std::string& postalCode) {
  static const std::string kComma = Utf8ToCp932("、");
  static const std::string kPostalMark = Utf8ToCp932("〒");
  static const std::string kWideBlank = Utf8ToCp932("　");
  const bool hoursRow = column >= kColFirstHours && column <= kColLastHours;

  std::string value;
  for (std::size_t j = 1; j <= kMaxValueLines; ++j) {
    const std::size_t at = labelLine + j;
    if (context.Stopped() || at + 1 >= lines.size()) break;  // the page's last line is never read
    const std::string u = Trim(lines[at]);
    const std::string closing = u.size() > 1 ? u.substr(1, 3) : std::string();
    if (hoursRow) {
      if (closing == "/tb" || closing == "/ta") break;
      const std::string v = Trim(StripTags(Utf8ToCp932(u)));
      if (v.empty()) continue;
      if (u.compare(0, 3, "<th") == 0 && !value.empty()) value += kComma;
      value += v;
    } else {
      if (closing == "/td" || closing == "/tr" || closing == "/di") break;
      const std::string v = Trim(StripTags(ReplaceText(ReplaceText(Utf8ToCp932(u), "<br>", " "), "</li><li>", kComma)));
      if (v.empty()) continue;
      if (!value.empty()) value += ' ';
      value += v;
    }
  }

  if (column == kColAddress && SjisContains(value, kPostalMark)) {
    // The mark and a code such as 123-4567 are the first 10 bytes; the cut
    // moves one byte earlier rather than split a character.
    postalCode = SjisLeftBytes(value, 10);
    value = value.substr(postalCode.size());
  }
  return Trim(ReplaceText(value, kWideBlank, " "));
}

}  // namespace

const TListingReader kSagawaBranchesReader = {
    .Kind = ListingKind::SagawaBranches,
    .Request = SagawaBranchesRequest,
    .Read = [](TReaderContext& context, const TWorkItem& item,
               const std::string& request) { FetchSagawaBranches(context, request, item.City); },
    .Pages = SagawaBranchesPages,
};
