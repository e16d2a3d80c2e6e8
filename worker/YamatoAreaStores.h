#pragma once

// The Yamato area-store listing (see YamatoAreaStores.cpp for the pages).

#include <string>

#include "areadb/WorkItem.h"

class TReaderContext;

// The locality's query: its LocalValue when that holds "ACTID=", else
// "ACTID=JSP_SNAL0020&KEN=" + enc(prefecture) + "&SIK_NM=" + enc(city) +
// LocalValue, the names form-encoded in their CP932 bytes.
std::string YamatoAreaStoreRequest(const TWorkItem& item);

// Follows the address-list search's chain of pages for one locality and
// writes the row of the center responsible for it.
void FetchYamatoAreaStore(TReaderContext& context, const std::string& query, const std::string& localName);
