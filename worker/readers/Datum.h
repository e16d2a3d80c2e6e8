#pragma once

// The carriers' pages give coordinates in the Tokyo datum; the CSV carries
// them in the world geodetic system, by two linear formulas:
//   lat' = lat - lat * 0.00010695 + lon * 0.000017464 + 0.0046017
//   lon' = lon - lat * 0.000046038 - lon * 0.000083043 + 0.01004
// evaluated left to right in double precision.

struct TLatLon {
  double Lat = 0;
  double Lon = 0;
};

// The world-geodetic-system position of a Tokyo-datum position (degrees).
TLatLon TokyoToWorldDatum(double lat, double lon);
