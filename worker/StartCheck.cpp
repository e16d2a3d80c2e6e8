#include "worker/StartCheck.h"

#include "areadb/Maintenance.h"
#include "common/MaintenanceHours.h"
#include "worker/ListingKinds.h"
#include "worker/RunRules.h"

std::string StartRefusal(const TStartChoice& choice) {
  const TListingKind& kind = Listing(choice.Kind);
  if (choice.AreasBusy) return kMsgAreaDbBusy;
  if (kind.NeedsPrefecture && choice.PrefectureIndex < 1) return kMsgAreaStoresNeedPrefecture;
  if (!choice.AnyChecked) return kMsgNoAreaChecked;
  if (kind.MaintenanceHours && InMaintenanceHours(choice.Hour)) return kMsgMaintenanceHours;
  if (!choice.SiteLoaded) return choice.SiteError;
  const std::string missingKey = MissingHostKey(choice.Kind, choice.Site);
  if (!missingKey.empty()) return SiteHostMissingMessage(missingKey);
  return {};
}
