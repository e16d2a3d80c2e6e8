#pragma once

// The Sagawa branch listing (see SagawaBranches.cpp for the pages).

#include <string>

#include "areadb/WorkItem.h"

class TReaderContext;

// The branch search's form body: "&lat=" + lat + "&lon=" + lon +
// "&store_type=1%2C2%2C3&tod=" + enc(UTF-8 prefecture) + "&shk=" + enc(UTF-8 city).
std::string SagawaBranchesRequest(const TWorkItem& item);

// Posts the branch search for one city and writes a row for each of the
// first five branches whose address holds city (CP932).
void FetchSagawaBranches(TReaderContext& context, const std::string& body, const std::string& city);

// One branch page gives one row.
void FetchSagawaBranchDetail(TReaderContext& context, const std::string& id);

// "lat,lon" in world-datum degrees for a Tokyo-datum position given as
// whole milliseconds of arc; "" when either is not above 0.
std::string ConvertToWorldDatum(const std::string& lat, const std::string& lon);
