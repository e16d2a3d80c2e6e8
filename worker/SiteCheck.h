#pragma once

// Which site settings a job needs before it may start.

#include <string>
#include <vector>

#include "common/SiteSettings.h"
#include "worker/OutputKind.h"

// The first host key that a job of the kind needs and that is not set
// ("YamatoSearchHost", ...), or "" when all are set.
std::string MissingHostKey(OutputKind kind, const TSiteSettings& site);

// The hosts a job of the kind downloads from (its settings' values).
std::vector<std::string> JobHosts(OutputKind kind, const TSiteSettings& site);
