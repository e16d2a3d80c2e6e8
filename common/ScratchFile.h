#pragma once

// The files that downloads are written into. Each job and each maintenance
// command has a file of its own in the installation's db/ folder, named
// after its process and a number counted up within the process:
//   db/tmp-<process id>-<n>.dat      e.g. db/tmp-4711-1.dat
// so that two jobs at once (the window and the command line, or two command
// lines) never read each other's pages or remove each other's file.

#include <filesystem>

class TScratchFile {
 public:
  // A scratch file in folder; nothing is created before Path() is asked for.
  explicit TScratchFile(std::filesystem::path folder);
  // Removes the file.
  ~TScratchFile();
  TScratchFile(const TScratchFile&) = delete;
  TScratchFile& operator=(const TScratchFile&) = delete;

  // The file, created empty on the first call under a name no other file
  // has; later calls give the same. When it cannot be created (the folder
  // is missing or not writable), the name tried: a download into it fails.
  const std::filesystem::path& Path();

  // Removes the file if this object created it; the next Path() makes a new one.
  void Remove();

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  bool created_ = false;
};

// Removes the scratch files in folder left by processes that have ended
// (killed, or crashed). Files of running processes and files of any other
// name stay.
void RemoveStaleScratchFiles(const std::filesystem::path& folder);
