#include "common/PartialFile.h"

#include "common/PathText.h"
#include "common/ProcessFiles.h"

std::FILE* CreatePartialFile(const std::filesystem::path& folder, const std::string& nameUtf8,
                             std::filesystem::path& partial) {
  // Another process's partial, or a stale one, keeps its name.
  for (int attempt = 1; attempt <= 100; ++attempt) {
    partial = folder / PathFromUtf8(nameUtf8 + "." + std::to_string(CurrentProcessId()) + "-" +
                                    std::to_string(attempt) + ".partial");
    if (std::FILE* file = OpenFileNoFollow(partial, TOpenMode::CreateNew)) return file;
  }
  return nullptr;
}
