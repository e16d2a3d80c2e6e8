#include "worker/pagecheck/SiteCheck.h"

#include <algorithm>
#include <memory>

#include "common/ScratchFile.h"
#include "pages/NetworkPageSource.h"
#include "worker/kinds/ListingKinds.h"
#include "worker/output/RowSink.h"
#include "worker/pagecheck/LayoutWarning.h"
#include "worker/readers/ReaderContext.h"
#include "worker/readers/Readers.h"

namespace {

// The check shows no progress; notices go into the report.
class TCheckEvents : public TJobEvents {
 public:
  explicit TCheckEvents(std::vector<std::string>& notices) : notices_(notices) {}
  void Progress(const TJobProgress&) override {}
  void Notice(const std::string& text) override { notices_.push_back(text); }
  void Finished(const TJobOutcome&) override {}

 private:
  std::vector<std::string>& notices_;
};

// True when the page showed a mark of a page that leads on to the next.
bool LeadsOn(const TPageSeen& seen) {
  for (std::size_t m = 0; m < seen.Found.size(); ++m) {
    if (seen.Found[m] && seen.Page->Markers[m].Use == TMarkerUse::LeadsOn) return true;
  }
  return false;
}

void AddOnce(std::vector<std::string>& names, const std::string& name) {
  if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

}  // namespace

TSiteCheck CheckSite(ListingKind kind, const TWorkItem& item, const TSiteSettings& site, int pauseMs,
                     const std::filesystem::path& scratchFolder, const std::atomic<bool>& stop, TPageSource* pages) {
  const TListingKindInfo& listing = Listing(kind);
  const TListingReader& reader = ReaderOf(kind);
  TSiteCheck check;
  std::unique_ptr<TPageSource> network;
  if (pages == nullptr) {
    network = std::make_unique<TNetworkPageSource>(site, pauseMs, scratchFolder, &stop);
    pages = network.get();
  }
  TMarkerWatch watch(*pages, reader.Pages());
  // The rows go to a scratch file of their own, as a job's go to its CSV.
  TScratchFile rowsFile(scratchFolder);
  const std::unique_ptr<TRowSink> rows = MakeRowSink(TOutputFormat::Csv, kind);
  if (!rows->Create(rowsFile.Path())) {
    check.Result = TJobResult::Failed;
    check.Error = "作業ファイルを作成できませんでした。";
    return check;
  }
  TCheckEvents events(check.Notices);
  TReaderContext context(site, watch, *rows, events, stop);
  context.RowWritten = [&check](const std::vector<std::string>& row) { check.Rows.push_back(row); };
  context.AreaLabel = item.Prefecture + item.City;
  reader.Read(context, item, reader.Request(item));
  rows->Close();

  check.Result = context.Outcome().Result;
  check.Error = context.Outcome().Error;
  check.Pages = watch.Seen();
  // A mark counts when a page of its kind showed it: the offices of one
  // listing differ (a sorting center's page has no parcel-center icon), a
  // changed layout takes the mark off all of them. Pages that only lead on
  // to the next are not asked.
  for (const TReaderPage& page : reader.Pages()) {
    for (std::size_t m = 0; m < page.Markers.size(); ++m) {
      const TMarkerUse use = page.Markers[m].Use;
      if (use != TMarkerUse::Key && use != TMarkerUse::Required) continue;
      bool asked = false;
      bool shown = false;
      for (const TPageSeen& seen : check.Pages) {
        if (seen.Page != &page || LeadsOn(seen)) continue;
        asked = true;
        shown = shown || seen.Found[m];
      }
      if (asked && !shown) AddOnce(check.MissingMarkers, MarkerName(page.Markers[m]));
    }
  }
  check.KeyRowFound = std::any_of(check.Rows.begin(), check.Rows.end(),
                                  [&](const std::vector<std::string>& row) { return KeyColumnsFilled(listing, row); });
  return check;
}
