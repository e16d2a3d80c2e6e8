#include "common/DataFoldersBackend.h"

bool UserFoldersPossible() { return false; }

std::filesystem::path AccountHomeFolder() { return std::filesystem::current_path(); }
