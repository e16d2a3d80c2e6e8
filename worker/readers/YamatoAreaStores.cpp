// The Yamato area-store listing: for each locality, the carrier's
// address-list search (YamatoAddressHost /sneko2/AddressListSearch?QUERY),
// in Shift_JIS as received. A page either carries a form whose hidden
// values lead to the next page, or it is the result page that names the
// center responsible for the locality. Only the last page of the chain
// gives a row. The marks and the path are declared in YamatoAreaStores.h.
//
// Lines by their first three bytes (trimmed), offsets counted in lines:
//   "<fo"  form; lines +1, +2, +3 carry value= for &ACTID=, &MACHIAZACD=, &SHF=
//   "<di"  with "searchInfo": line +1 is the search target (column 0);
//          with "driverTell01": line +1 is the driver's mobile number
//   "<th"  宅急便センター名 / 宅急便センターコード: line +1
//          住所: line +1 (postal code and address), line +2 the parking icon
//          平日: line +1 hours, +4 deadline, +3 the 24-hour icon
//          土曜: line +1 hours, +3 deadline
//          日･祝 (half-width dot): line +1 hours, +3 deadline; ends the scan

#include "worker/readers/YamatoAreaStores.h"

#include <array>
#include <string_view>

#include "common/CodePage.h"
#include "common/PageText.h"
#include "worker/readers/FormUrlEncode.h"
#include "worker/readers/PageScan.h"
#include "worker/readers/ReaderContext.h"

namespace {

// Both "<di" marks are told apart after their common opening.
static_assert(std::string_view(kAreaStoreDriverPhone.Opening) == kAreaStoreSearchTarget.Opening);

constexpr int kAreaStoreColumns = 16;
// A locality whose chain of form pages goes on longer than this is given up.
constexpr int kMaxChainPages = 20;

enum : int {
  kColArea = 0,
  kColLocality = 1,
  kColCenterCode = 2,
  kColCenterName = 3,
  kColPostalCode = 4,
  kColAddress = 5,
  kColMobile = 6,
  kColWeekdayHours = 7,
  kColSaturdayHours = 8,
  kColSundayHours = 9,
  kColWeekdayDeadline = 10,
  kColSaturdayDeadline = 11,
  kColSundayDeadline = 12,
  kColParking = 13,
  kCol24Hours = 14,
  kColUrl = 15,
};

// Trimmed, tags removed, trimmed again.
std::string Clean(std::string_view line) { return Trim(StripTags(Trim(line))); }

// The cleaned line with full-width blanks made ASCII and "&nbsp;" removed.
std::string HoursText(std::string_view line) {
  static const std::string kWideBlank = Utf8ToCp932("　");
  return Trim(RemoveText(ReplaceText(Clean(line), kWideBlank, " "), "&nbsp;"));
}

// The text of a form's hidden value: from "value=" to the end of the line,
// without "value=", double quotes and ">"; empty without "value=".
std::string FormValue(std::string_view line) {
  const std::string trimmed = Trim(line);
  const std::size_t at = SjisFind(trimmed, "value=");
  if (at == std::string::npos) return {};
  return RemoveText(RemoveText(RemoveText(trimmed.substr(at), "value="), "\""), ">");
}

// One page of a locality's chain; the last page gives the row.
void VisitAreaStorePage(TReaderContext& context, const std::string& query, const std::string& localName, int depth) {
  if (depth > kMaxChainPages) {
    context.Notice("ヤマト エリア別直営店: " + Cp932ToUtf8(context.AreaLabel + localName) + " は検索ページが " +
                   std::to_string(kMaxChainPages) + " 段を超えたため取得を打ち切りました。");
    return;
  }
  static const std::string kCenterName = Utf8ToCp932(kAreaStoreCenterName.Text);
  static const std::string kCenterCode = Utf8ToCp932(kAreaStoreCenterCode.Text);
  static const std::string kAddress = Utf8ToCp932(kAreaStoreAddress.Text);
  static const std::string kWeekday = Utf8ToCp932(kAreaStoreWeekday.Text);
  static const std::string kSaturday = Utf8ToCp932(kAreaStoreSaturday.Text);
  static const std::string kSundayHoliday = Utf8ToCp932(kAreaStoreSundayHoliday.Text);
  static const std::string kSearchTarget = Utf8ToCp932("検索対象：");
  static const std::string kMobileLabel = Utf8ToCp932("直通携帯電話");
  static const std::string kNotFound = Utf8ToCp932("検索できませんでした");

  const std::string url = "http://" + context.Site.YamatoAddressHost + kYamatoAddressSearchPath + query;
  TTextLines lines;
  // A page that did not arrive gives no row at all.
  if (!context.GetPage(url, lines)) return;

  std::array<std::string, kAreaStoreColumns> row;
  std::string nextQuery;
  const std::size_t count = lines.size();
  const auto follows = [&](std::size_t pos, std::size_t n) { return pos + n < count; };

  for (std::size_t pos = 0; pos < count; ++pos) {
    const std::string_view line = lines[pos];
    if (OpensWith(line, kAreaStoreForm.Opening)) {
      if (follows(pos, 3)) {
        const char* const params[] = {"&ACTID=", "&MACHIAZACD=", "&SHF="};
        for (std::size_t k = 0; k < 3; ++k) {
          if (SjisContains(Trim(lines[pos + 1 + k]), "value=")) nextQuery += params[k] + FormValue(lines[pos + 1 + k]);
        }
        if (!nextQuery.empty()) {
          nextQuery += "&BANCHI=&GOU=";
          break;
        }
      }
    } else if (OpensWith(line, kAreaStoreSearchTarget.Opening)) {
      if (SjisContains(line, kAreaStoreSearchTarget.Text) && follows(pos, 1)) {
        row[kColArea] = Trim(StripTags(RemoveText(ReplaceText(Trim(lines[pos + 1]), "</span>", " "), kSearchTarget)));
      } else if (SjisContains(line, kAreaStoreDriverPhone.Text) && follows(pos, 1)) {
        std::string mobile = RemoveText(Clean(lines[pos + 1]), kMobileLabel);
        if (SjisContains(mobile, kNotFound)) mobile.clear();
        row[kColMobile] = Trim(mobile);
      }
    } else if (OpensWith(line, kLabelOpening)) {
      const std::string label = Clean(line);
      const auto value = [&] { return RemoveText(Clean(lines[pos + 1]), "&nbsp;"); };
      if (label == kCenterName) {
        if (follows(pos, 1)) row[kColCenterName] = Trim(value());
      } else if (label == kCenterCode) {
        if (follows(pos, 1)) row[kColCenterCode] = Trim(value());
      } else if (label == kAddress) {
        if (follows(pos, 1)) {
          const std::string address = value();
          // The postal mark and code are the first 10 bytes; the cut moves
          // one byte earlier rather than split a character.
          row[kColPostalCode] = SjisLeftBytes(address, 10);
          row[kColAddress] = Trim(NormalizeDigits(address.substr(row[kColPostalCode].size())));
        }
        if (follows(pos, 2) && SjisContains(Trim(lines[pos + 2]), kAreaStoreParkingIcon.Text)) {
          row[kColParking] = Utf8ToCp932("有");
        }
      } else if (label == kWeekday) {
        if (follows(pos, 4)) {
          row[kColWeekdayHours] = HoursText(lines[pos + 1]);
          row[kColWeekdayDeadline] = HoursText(lines[pos + 4]);
          pos += 4;
        }
        if (pos > 1 && SjisContains(Trim(lines[pos - 1]), kAreaStore24HoursIcon.Text))
          row[kCol24Hours] = Utf8ToCp932("有");
      } else if (label == kSaturday) {
        if (follows(pos, 3)) {
          row[kColSaturdayHours] = HoursText(lines[pos + 1]);
          row[kColSaturdayDeadline] = HoursText(lines[pos + 3]);
          pos += 3;
        }
      } else if (label == kSundayHoliday) {
        if (follows(pos, 3)) {
          row[kColSundayHours] = HoursText(lines[pos + 1]);
          row[kColSundayDeadline] = HoursText(lines[pos + 3]);
          break;
        }
      }
    }
    if (context.Stopped()) break;
  }

  if (context.Stopped()) return;
  if (!nextQuery.empty()) {
    VisitAreaStorePage(context, nextQuery, localName, depth + 1);
    return;
  }
  row[kColLocality] = localName;
  row[kColUrl] = url;
  context.WriteRow(std::vector<std::string>(row.begin(), row.end()));
}

}  // namespace

const std::vector<TReaderPage>& YamatoAreaStoresPages() {
  static const std::vector<TReaderPage> pages{
      {.NameUtf8 = "住所一覧検索ページ",
       .Path = kYamatoAddressSearchPath,
       .Encoding = TPageEncoding::Cp932,
       .Markers = {kAreaStoreForm, kAreaStoreSearchTarget, kAreaStoreDriverPhone, kAreaStoreCenterName,
                   kAreaStoreCenterCode, kAreaStoreAddress, kAreaStoreParkingIcon, kAreaStoreWeekday,
                   kAreaStore24HoursIcon, kAreaStoreSaturday, kAreaStoreSundayHoliday}},
  };
  return pages;
}

std::string YamatoAreaStoreRequest(const TWorkItem& item) {
  // A byte-exact test: the query is form-encoded text.
  if (item.LocalValue.find("ACTID=") != std::string::npos) return item.LocalValue;
  return "ACTID=JSP_SNAL0020&KEN=" + FormUrlEncode(item.Prefecture) + "&SIK_NM=" + FormUrlEncode(item.City) +
         item.LocalValue;
}

void FetchYamatoAreaStore(TReaderContext& context, const std::string& query, const std::string& localName) {
  VisitAreaStorePage(context, query, localName, 1);
}

const TListingReader kYamatoAreaStoresReader = {
    .Kind = ListingKind::YamatoAreaStores,
    .Request = YamatoAreaStoreRequest,
    .Read = [](TReaderContext& context, const TWorkItem& item,
               const std::string& request) { FetchYamatoAreaStore(context, request, item.LocalName); },
    .Pages = YamatoAreaStoresPages,
};
