#!/usr/bin/env bash
# Runs a Windows program that opens windows through Wine, on a virtual X
# server of its own and inside Wine's own desktop, so that it needs neither
# a display nor a window manager:
#   tools/wine-window.sh PROGRAM.exe [ARGS...]
# with Wine's environment set as the build sets it (WINEPREFIX, LC_ALL, ...).
set -euo pipefail

"$(dirname "$0")/wine-window-prefix.sh"
exec xvfb-run -a -s "-screen 0 1024x768x24" wine "$@"
