/*
 * Converts a Tokyo-datum position to world datum by the header's two linear formulas.
 */
#include "worker/readers/Datum.h"

TLatLon TokyoToWorldDatum(double lat, double lon) {
  TLatLon world;
  world.Lat = lat - lat * 0.00010695 + lon * 0.000017464 + 0.0046017;
  world.Lon = lon - lat * 0.000046038 - lon * 0.000083043 + 0.01004;
  return world;
}
