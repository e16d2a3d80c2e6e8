#!/usr/bin/env bash
# Installs what is missing, checks the layout of the C++ files, then builds
# and runs every test: optimised, under AddressSanitizer +
# UndefinedBehaviorSanitizer, the threaded job tests under ThreadSanitizer,
# the Debian package installed and used as an ordinary user would, and the
# Windows build's tests through Wine.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh
./check-format.sh
tools/check-layers.sh

for preset in default asan tsan; do
  echo "== $preset"
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
  if [ "$preset" = default ]; then
    echo "== Debian package"
    tools/package-test.sh build/default
    echo "== a nearly full disk"
    tools/full-disk-test.sh build/default
  fi
done

echo "== windows"
# One Wine server for the whole build and test run (each start costs seconds),
# kept running, with Wine's own background processes started once under it
# with their output going nowhere: whatever a test program starts itself
# keeps that program's output pipe open, and CTest would wait on the pipe
# for as long as those processes live.
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES=mscoree,mshtml=
mkdir -p build/windows
wineboot -i >/dev/null 2>&1 || true
wineserver -k >/dev/null 2>&1 || true
wineserver -w
wineserver -p >/dev/null 2>&1
wineboot >/dev/null 2>&1 || true
trap 'wineserver -k >/dev/null 2>&1 || true' EXIT
cmake --preset windows
cmake --build --preset windows
ctest --preset windows
