/*
 * Checks the listing sites for each chosen kind against one known work item, the first city of
 * 東京都, and prints what it found. For a Localities kind whose city has no localities in the area
 * database, the item's locality is taken from the address-list pages instead. RunSiteCheck first
 * resolves the kinds, finds the prefecture and runs every start refusal and item choice. Only then
 * does it loop over the kinds, calling LocalityFromSite where needed, then CheckSite and the three
 * Report functions. Each kind's status is folded into the returned one with std::max, and a raised
 * stop flag ends the run with kExitCancelled.
 */
#include "cli/CliSiteCheck.h"

#include <algorithm>

#include "areadb/AddressList.h"
#include "areadb/AreaList.h"
#include "areadb/Maintenance.h"
#include "common/CodePage.h"
#include "common/ControlEscape.h"
#include "common/DataFolders.h"
#include "common/SiteSettings.h"
#include "pages/NetworkPageSource.h"
#include "worker/job/FetchJob.h"
#include "worker/job/JobStart.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/pagecheck/SiteCheck.h"

namespace {

// The known work item: a city whose pages every kind has.
constexpr const char* kCheckPrefecture = "東京都";

// Text that came from a page (a URL made of its links, a locality's name, a
// notice naming one), as the terminal may show it.
std::string Shown(const std::string& utf8) { return EscapeControlsUtf8(utf8); }

// Puts "、" between names and nothing before the first, so {"a", "b"} gives "a、b" and an empty list
// gives the empty text.
std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : "、") + name;
  return text;
}

// The work item of kind to check, or a refusal in why. fromSite: the area
// database has no locality of the city, so the check takes one from the
// address-list pages (the city's name is in item).
bool CheckItem(TAreaDb& db, const TListingKindInfo& kind, int prefectureIndex, TWorkItem& item, bool& fromSite,
               std::string& why) {
  TAreaChoice choice;
  choice.Shape = kind.Shape;
  choice.SelectedIndex = prefectureIndex;
  choice.SelectedText = Utf8ToCp932(kCheckPrefecture);
  const TStringList cities = AreaListItems(db, prefectureIndex);
  if (cities.empty()) {
    why = std::string("エリアデータベースに ") + kCheckPrefecture + " の市区町村がありません。";
    return false;
  }
  // Only the first city is checked, so BuildWorkItems builds items for that city alone; cities is
  // non-empty here, so index 0 exists.
  choice.Checked.assign(cities.size(), false);
  choice.Checked[0] = true;
  const std::vector<TWorkItem> items = BuildWorkItems(db, choice);
  // Only a Localities kind with no items falls back to the site; any other shape with no items is
  // refused below. The fallback item holds just prefecture and city, and LocalityFromSite fills in
  // the rest.
  fromSite = items.empty() && kind.Shape == TWorkItemShape::Localities;
  if (fromSite) {
    item = TWorkItem{};
    item.Prefecture = Utf8ToCp932(kCheckPrefecture);
    item.City = cities[0];
    return true;
  }
  if (items.empty()) {
    why = std::string("エリアデータベースに ") + kCheckPrefecture + Cp932ToUtf8(cities[0]) + " の項目がありません。";
    return false;
  }
  item = items.front();
  return true;
}

// Reads the first locality of item's city from the address-list pages into
// item. The exit status and verdict line of a failure, else 0.
int LocalityFromSite(const TSiteSettings& site, int pauseMs, int prefectureIndex, const std::atomic<bool>& stop,
                     TWorkItem& item, std::string& verdict) {
  TNetworkPageSource pages(site, pauseMs, DataFolders().Scratch, &stop);
  TAddressListSearch search(pages, site.YamatoAddressHost);
  TLocalityRow locality;
  std::string why;
  // On success the item is rebuilt from the comma-joined entry "prefecture,city,local name,local
  // value" in the Localities shape.
  if (FirstLocality(search, prefectureIndex, item.City, locality, why)) {
    item = WorkItemFromEntry(item.Prefecture + "," + item.City + "," + locality.LocalName + "," + locality.LocalValue,
                             TWorkItemShape::Localities);
    return 0;
  }
  // A non-empty why means the pages answered but gave no locality, which counts as nothing found
  // rather than a load failure.
  if (!why.empty()) {
    verdict = "結果: 不合格（" + Shown(why) + "）";
    return kExitNothingFound;
  }
  // With no reason given, the search's last page load decides the status: unreachable, file
  // failure (refused), or otherwise cancelled.
  switch (search.LastFailure()) {
    case TPageLoad::Unreachable:
      verdict = std::string("結果: ") + kMsgSiteUnreachable;
      return kExitSiteUnreachable;
    case TPageLoad::FileFailed:
      verdict = "結果: 確認を続けられませんでした: " + pages.FileFailure();
      return kExitRefused;
    case TPageLoad::Loaded:
    case TPageLoad::Cancelled:
      break;
  }
  return kExitCancelled;
}

void ReportPages(const TSiteCheck& check, std::ostream& out) {
  for (const TPageSeen& page : check.Pages) {
    out << Shown(Cp932ToUtf8(page.Request));
    // A null Page marks a request the reader does not parse, so only its URL and a note are
    // printed.
    if (page.Page == nullptr) {
      out << "（読み取るページではありません）\n";
      continue;
    }
    out << "（" << page.Page->NameUtf8 << "）\n";
    std::vector<std::string> found;
    std::vector<std::string> missing;
    std::vector<std::string> optional;
    bool leadsOn = false;
    // Found runs in parallel with Page->Markers, and the loop is bounded by Found's size.
    for (std::size_t m = 0; m < page.Found.size(); ++m) {
      const TPageMarker& marker = page.Page->Markers[m];
      if (page.Found[m]) {
        found.push_back(MarkerName(marker));
        leadsOn = leadsOn || marker.Use == TMarkerUse::LeadsOn;
      } else if (marker.Use == TMarkerUse::Key || marker.Use == TMarkerUse::Required) {
        missing.push_back(MarkerName(marker));
      } else {
        optional.push_back(MarkerName(marker));
      }
    }
    if (!found.empty()) out << "  目印あり: " << Joined(found) << "\n";
    // Once a found marker has the LeadsOn use, the page's missing markers are not listed.
    if (leadsOn) {
      out << "  次のページへ進むページです\n";
      continue;
    }
    if (!missing.empty()) out << "  目印なし: " << Joined(missing) << "\n";
    if (!optional.empty()) out << "  目印なし（なくてもよいもの）: " << Joined(optional) << "\n";
  }
}

// Row numbers start at 1. For each row, only columns present both in the row and in
// kind.ColumnsUtf8 are examined, so a row with cells {"x", ""} and columns {"A", "B"} prints "行 1:
// 空の列 B".
void ReportRows(const TListingKindInfo& kind, const TSiteCheck& check, std::ostream& out) {
  if (check.Rows.empty()) out << "行: なし\n";
  for (std::size_t r = 0; r < check.Rows.size(); ++r) {
    std::vector<std::string> empty;
    for (std::size_t c = 0; c < check.Rows[r].size() && c < kind.ColumnsUtf8.size(); ++c) {
      if (check.Rows[r][c].empty()) empty.push_back(kind.ColumnsUtf8[c]);
    }
    out << "行 " << r + 1 << ": " << (empty.empty() ? "空の列なし" : "空の列 " + Joined(empty)) << "\n";
  }
  for (const std::string& notice : check.Notices) out << "お知らせ: " << Shown(notice) << "\n";
}

// The kind's verdict line and its exit status.
int ReportVerdict(const TSiteCheck& check, std::ostream& out) {
  // The order matters: unreachable, then a failed job or output, then a pass; only after these are
  // failure reasons built.
  if (check.Result == TJobResult::SiteUnreachable) {
    out << "結果: " << kMsgSiteUnreachable << "\n";
    return kExitSiteUnreachable;
  }
  if (check.Result == TJobResult::Failed || check.Result == TJobResult::OutputFailed) {
    out << "結果: 確認を続けられませんでした: " << Shown(check.Error) << "\n";
    return kExitRefused;
  }
  if (check.Passed()) {
    out << "結果: 合格\n";
    return kExitRows;
  }
  std::vector<std::string> why;
  if (!check.MissingMarkers.empty()) why.push_back("見つからない目印 " + Joined(check.MissingMarkers));
  // The reason depends on whether any row came back at all.
  if (!check.KeyRowFound) why.push_back(check.Rows.empty() ? "行がありません" : "必須の列が埋まった行がありません");
  out << "結果: 不合格（" << Joined(why) << "）\n";
  return kExitNothingFound;
}

}  // namespace

int RunSiteCheck(TAreaDb& db, const std::vector<std::string>& kindNames, std::ostream& out, std::ostream& err,
                 const TCliHooks& hooks) {
  std::vector<const TListingKindInfo*> kinds;
  // The command table let only known kinds through.
  for (const std::string& name : kindNames) {
    const TListingKindInfo* kind = ListingByCliName(name);
    // Duplicates are dropped and the first-seen order is kept.
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) kinds.push_back(kind);
  }
  // With no kinds named, every kind is checked.
  if (kinds.empty()) {
    for (const TListingKindInfo& kind : ListingKinds()) kinds.push_back(&kind);
  }

  const TStringList prefectures = AreaListItems(db, 0);
  const auto tokyo = std::find(prefectures.begin(), prefectures.end(), Utf8ToCp932(kCheckPrefecture));
  if (tokyo == prefectures.end()) {
    err << "エリアデータベースに " << kCheckPrefecture << " がありません。" << std::endl;
    return kExitRefused;
  }
  // The prefecture's position in the list plus one is the index used, so 東京都 at position 12 gives
  // 13.
  const int prefectureIndex = static_cast<int>(tokyo - prefectures.begin()) + 1;

  // Every refusal comes before the first download.
  TStartChoice start;
  start.PrefectureIndex = prefectureIndex;
  start.AnyChecked = true;
  // Without the hook, the hour is -1.
  start.Hour = hooks.CurrentHour ? hooks.CurrentHour() : -1;
  start.AreasBusy = AreaDbBusy(db);
  ReadStartSettings(start);
  std::vector<TWorkItem> items;
  std::vector<bool> itemsFromSite;
  // The first refusal or missing item ends the run with kExitRefused before anything is written to
  // out.
  for (const TListingKindInfo* kind : kinds) {
    start.Kind = kind->Kind;
    if (const std::string refusal = StartRefusal(start); !refusal.empty()) {
      err << refusal << std::endl;
      return kExitRefused;
    }
    std::string why;
    TWorkItem item;
    bool fromSite = false;
    if (!CheckItem(db, *kind, prefectureIndex, item, fromSite, why)) {
      err << why << std::endl;
      return kExitRefused;
    }
    items.push_back(item);
    itemsFromSite.push_back(fromSite);
  }

  const std::atomic<bool> neverStop{false};
  // neverStop lives for the whole function, so the reference stays valid when no hook is given.
  const std::atomic<bool>& stop = hooks.StopRequested != nullptr ? *hooks.StopRequested : neverStop;
  bool pauseSaid = false;
  int status = kExitRows;
  for (std::size_t k = 0; k < kinds.size(); ++k) {
    const TListingKindInfo& kind = *kinds[k];
    TWorkItem& item = items[k];
    const int pauseMs = RequestPauseMs(kind.Kind, start.Site);
    // The raised-pause message is printed once, for the first kind whose pause differs from the
    // site setting.
    if (pauseMs != start.Site.PauseMs && !pauseSaid) {
      err << PauseRaisedMessage(start.Site.PauseMs) << std::endl;
      pauseSaid = true;
    }
    // A database without the city's localities: the first one the
    // address-list pages give.
    std::string verdict;
    // This is 0 when no site lookup is needed or when the lookup succeeds; otherwise it is that
    // lookup's exit status.
    const int fromSite =
        itemsFromSite[k] ? LocalityFromSite(start.Site, pauseMs, prefectureIndex, stop, item, verdict) : 0;
    if (stop) {
      err << "確認を中断しました。" << std::endl;
      return kExitCancelled;
    }
    out << "== " << kind.CliName << "（" << kind.CaptionUtf8
        << "）: " << Shown(Cp932ToUtf8(item.Prefecture + item.City))
        << (item.LocalName.empty() ? "" : " " + Shown(Cp932ToUtf8(item.LocalName))) << "\n";
    if (itemsFromSite[k]) out << "（エリアデータベースに字・丁目がないため、住所一覧検索から選びました）\n";
    // A failed locality lookup prints its verdict in place of a check and skips CheckSite.
    if (fromSite != 0) {
      out << verdict << "\n" << std::flush;
      status = std::max(status, fromSite);
      continue;
    }
    const TSiteCheck check = CheckSite(kind.Kind, item, start.Site, pauseMs, DataFolders().Scratch, stop);
    if (stop) {
      err << "確認を中断しました。" << std::endl;
      return kExitCancelled;
    }
    ReportPages(check, out);
    ReportRows(kind, check, out);
    // The largest status value over all the kinds is the one returned.
    status = std::max(status, ReportVerdict(check, out));
    out << std::flush;
  }
  return status;
}
