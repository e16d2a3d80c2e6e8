#include "cli/CliMap.h"

#include <filesystem>

#include "cli/CliRunner.h"
#include "common/PathText.h"
#include "worker/results/MapPage.h"

int RunMap(const std::string& resultPath, const std::optional<std::string>& centersPath,
           const std::optional<std::string>& outputPath, std::ostream& out, std::ostream& err) {
  const std::filesystem::path result = PathFromUtf8(resultPath);
  const std::filesystem::path page = outputPath ? PathFromUtf8(*outputPath) : MapPagePath(result);
  TMapPageCounts counts;
  std::string why;
  if (!WriteMapPage(result, centersPath ? PathFromUtf8(*centersPath) : std::filesystem::path(), page, counts, why)) {
    err << "minaseru-cli map: " << why << std::endl;
    return kExitRefused;
  }
  out << PathToUtf8(page) << "\n"
      << counts.Rows << " 件（地図に表示 " << counts.Rows - counts.Unplaced << " 件、印 " << counts.Markers
      << " 個、地図に表示できない " << counts.Unplaced << " 件）" << std::endl;
  return kExitRows;
}
