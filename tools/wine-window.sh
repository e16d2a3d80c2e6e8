#!/usr/bin/env bash
# Runs a Windows program that opens windows through Wine, on a virtual X
# server of its own and inside Wine's own desktop, so that it needs neither
# a display nor a window manager:
#   tools/wine-window.sh [--dpi DPI] PROGRAM.exe [ARGS...]
# with Wine's environment set as the build sets it (WINEPREFIX, LC_ALL, ...).
# --dpi sets the prefix's DPI (tools/wine-window-prefix.sh), and the X
# screen grows with it.
set -euo pipefail

dpi=96
if [ "${1:-}" = --dpi ]; then
  dpi=$2
  shift 2
fi
"$(dirname "$0")/wine-window-prefix.sh" "$dpi"
exec xvfb-run -a -s "-screen 0 $((1024 * dpi / 96))x$((768 * dpi / 96))x24" wine "$@"
