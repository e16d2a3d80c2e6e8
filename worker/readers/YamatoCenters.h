#pragma once

// The Yamato parcel-center listing (see YamatoCenters.cpp for the pages).

#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "worker/readers/PageMarkers.h"
#include "worker/readers/Readers.h"

class TReaderContext;

// The pages of the map provider and the marks the reader finds its data by.
inline constexpr char kYamatoSearchPath[] = "/p/yamato01/search.htm?";
inline constexpr char kYamatoListPath[] = "/p/yamato01/nlist.htm?";
inline constexpr char kYamatoDetailPath[] = "/p/yamato01/dtl/";
// Search page: the map link whose query leads to the list page.
inline constexpr TPageMarker kYamatoMapLink{"<a ", "nmap.htm?", TMarkerUse::Key};
// List page: the hit count's cell, each center's link and its address.
inline constexpr TPageMarker kYamatoHitCount{"<td", "kyotenListPage", TMarkerUse::Key};
inline constexpr TPageMarker kYamatoCenterLink{"<a ", "/yamato01/dtl/", TMarkerUse::Key};
inline constexpr TPageMarker kYamatoCenterAddress{"<di", "kyotenListData", TMarkerUse::Required};
// Detail page: the icon between the coordinates and the name, and the
// labels of the detail table.
inline constexpr TPageMarker kYamatoCenterIcon{"<im", "icon_id=YTC", TMarkerUse::Required};
inline constexpr TLabelMarker kYamatoCenterLabels[] = {
    {"営業所名", 2, TMarkerUse::Optional},
    {"営業所コード", 3, TMarkerUse::Optional},
    {"住所", 5, TMarkerUse::Required},
    {"営業時間", 6, TMarkerUse::Optional},
    {"当日発送締切時間(営業所持込限定)", 7, TMarkerUse::Optional},
    {"サービス", 8, TMarkerUse::Optional},
    {"連絡先名称", 9, TMarkerUse::Optional},
    {"TEL", 10, TMarkerUse::Optional},
    {"FAX", 11, TMarkerUse::Optional},
    {"電話受付時間", 12, TMarkerUse::Optional},
};

// The three pages with their marks.
const std::vector<TReaderPage>& YamatoCentersPages();

// "&type=AddrL&adcd=" + the city's code, unchanged.
std::string YamatoCentersRequest(const TWorkItem& item);

// Walks the search and list pages of one city and writes a row for each
// center not written before in this job whose address lies in the area.
void FetchYamatoCenters(TReaderContext& context, const std::string& request);

// One center's detail page gives one row.
void FetchYamatoCenterDetail(TReaderContext& context, const std::string& id);

// The column of the first detail-table label equal to label (ASCII case
// ignored), -1 when none is.
int YamatoCenterColumn(const std::string& label);

// The reader of the kind, as ReaderOf finds it.
extern const TListingReader kYamatoCentersReader;
