/*
 * Finds a reader by a linear search of a fixed table of three readers. A kind with no reader
 * throws std::out_of_range naming the kind's number.
 */
#include "worker/readers/Readers.h"

#include <stdexcept>

#include "worker/readers/SagawaBranches.h"
#include "worker/readers/YamatoAreaStores.h"
#include "worker/readers/YamatoCenters.h"

const TListingReader& ReaderOf(ListingKind kind) {
  static const TListingReader* const readers[] = {&kYamatoCentersReader, &kYamatoAreaStoresReader,
                                                  &kSagawaBranchesReader};
  for (const TListingReader* reader : readers) {
    if (reader->Kind == kind) return *reader;
  }
  throw std::out_of_range("no reader for listing kind " + std::to_string(static_cast<int>(kind)));
}
