#pragma once

// minaseru-cli diff OLD NEW [-o FILE]: what changed between two results of
// one kind (worker/ResultDiff.h), written as CSV in NEW's encoding (CP932
// for a CP932 CSV, else UTF-8 with a byte-order mark) to FILE or to out,
// and a one-line summary to err.

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Runs the comparison; paths are UTF-8. binaryOut, when set, is called
// before the CSV goes to out. Returns 0 when nothing changed, 1 when
// something did, 4 on bad input.
int RunDiff(const std::string& oldPath, const std::string& newPath, const std::optional<std::string>& outputPath,
            std::ostream& out, std::ostream& err, const std::function<void()>& binaryOut);
