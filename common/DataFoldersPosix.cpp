#include <pwd.h>
#include <unistd.h>

#include "common/DataFoldersBackend.h"

bool UserFoldersPossible() { return true; }

std::filesystem::path AccountHomeFolder() {
  const passwd* account = getpwuid(getuid());
  if (account != nullptr && account->pw_dir != nullptr) return account->pw_dir;
  return std::filesystem::current_path();
}
