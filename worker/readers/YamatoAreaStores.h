#pragma once

// The Yamato area-store listing (see YamatoAreaStores.cpp for the pages).

#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "worker/readers/PageMarkers.h"
#include "worker/readers/Readers.h"

class TReaderContext;

// The address-list search and the marks the reader finds its data by.
inline constexpr char kYamatoAddressSearchPath[] = "/sneko2/AddressListSearch?";
// A form page: its hidden values lead to the next page.
inline constexpr TPageMarker kAreaStoreForm{"<fo", "", TMarkerUse::LeadsOn};
// The result page: the search target, the driver's mobile number, the
// icons and the labels of the center's tables.
inline constexpr TPageMarker kAreaStoreSearchTarget{"<di", "searchInfo", TMarkerUse::Key};
inline constexpr TPageMarker kAreaStoreDriverPhone{"<di", "driverTell01", TMarkerUse::Required};
inline constexpr TPageMarker kAreaStoreParkingIcon{"", "icon_parking.gif", TMarkerUse::Optional};
inline constexpr TPageMarker kAreaStore24HoursIcon{"", "icon_24h.gif", TMarkerUse::Optional};
inline constexpr TPageMarker kAreaStoreCenterName{kLabelOpening, "宅急便センター名", TMarkerUse::Key};
inline constexpr TPageMarker kAreaStoreCenterCode{kLabelOpening, "宅急便センターコード", TMarkerUse::Key};
inline constexpr TPageMarker kAreaStoreAddress{kLabelOpening, "住所", TMarkerUse::Required};
inline constexpr TPageMarker kAreaStoreWeekday{kLabelOpening, "平日", TMarkerUse::Required};
inline constexpr TPageMarker kAreaStoreSaturday{kLabelOpening, "土曜", TMarkerUse::Required};
// The dot is half-width (0xA5 in CP932).
inline constexpr TPageMarker kAreaStoreSundayHoliday{kLabelOpening, "日･祝", TMarkerUse::Required};

// The search page with its marks.
const std::vector<TReaderPage>& YamatoAreaStoresPages();

// The locality's query: its LocalValue when that holds "ACTID=", else
// "ACTID=JSP_SNAL0020&KEN=" + enc(prefecture) + "&SIK_NM=" + enc(city) +
// LocalValue, the names form-encoded in their CP932 bytes.
std::string YamatoAreaStoreRequest(const TWorkItem& item);

// Follows the address-list search's chain of pages for one locality and
// writes the row of the center responsible for it.
void FetchYamatoAreaStore(TReaderContext& context, const std::string& query, const std::string& localName);

// The reader of the kind, as ReaderOf finds it.
extern const TListingReader kYamatoAreaStoresReader;
