/*
 * Defines the process's single job state and the jobs' scratch folder.
 */
#include "worker/JobState.h"

#include "common/AppDir.h"

TJobState JobState;

std::filesystem::path ScratchFolder() { return AppDir() / "db"; }
