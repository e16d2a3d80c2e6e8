#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, then builds
# and runs every test three times:
# optimised, under AddressSanitizer + UndefinedBehaviorSanitizer, and the
# threaded job tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh
./check-format.sh

for preset in default asan tsan; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
