#pragma once

// minaseru-cli map RESULT [-o FILE] [--centers CENTERS]: the map page of a
// result (worker/results/MapPage.h), written to FILE or beside RESULT
// (RESULT's name followed by ".map.html"). An area-store
// result takes its centers' positions from CENTERS, a parcel-center result.

#include <optional>
#include <ostream>
#include <string>

// Writes the page; paths are UTF-8. The page's path and its counts go to
// out, a refusal to err. Returns 0 when the page is written, 4 on bad input
// or when it cannot be written.
int RunMap(const std::string& resultPath, const std::optional<std::string>& centersPath,
           const std::optional<std::string>& outputPath, std::ostream& out, std::ostream& err);
