#pragma once

// How each kind's pages are read: the text a work item becomes, the reader
// that reads its pages and writes its rows, and the pages with the marks it
// finds its data by. Each reader declares its own entry beside it
// (YamatoCenters.h, ...); ReaderOf finds it by the kind.

#include <string>
#include <vector>

#include "areadb/WorkItem.h"
#include "worker/kinds/ListingKind.h"
#include "worker/readers/PageMarkers.h"

class TReaderContext;

struct TListingReader {
  ListingKind Kind;
  // The text a work item becomes for the reader (CP932).
  std::string (*Request)(const TWorkItem& item);
  // Reads one work item's pages and writes its rows.
  void (*Read)(TReaderContext& context, const TWorkItem& item, const std::string& request);
  // The pages the reader downloads and the marks it finds its data by.
  const std::vector<TReaderPage>& (*Pages)();
};

// The reader of kind.
const TListingReader& ReaderOf(ListingKind kind);
