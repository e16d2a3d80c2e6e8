#pragma once

// The Yamato parcel-center listing (see YamatoCenters.cpp for the pages).

#include <string>

#include "areadb/WorkItem.h"

class TReaderContext;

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
