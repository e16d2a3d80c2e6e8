#pragma once

// A file written under a name of its own in folder and put in its target's
// place only once it is whole, so that a failure leaves an earlier target
// as it was: "<name>.<process id>-<n>.partial", made new (never an existing
// file, never through a link).

#include <cstdio>
#include <filesystem>
#include <string>

// Makes the partial file for nameUtf8 in folder and opens it for writing;
// partial receives its path. Null when none could be made.
std::FILE* CreatePartialFile(const std::filesystem::path& folder, const std::string& nameUtf8,
                             std::filesystem::path& partial);
