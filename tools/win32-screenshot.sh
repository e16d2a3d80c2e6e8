#!/usr/bin/env bash
# Takes the README's picture of the Win32 window under Wine, after a build
# of the windows preset:
#   tools/win32-screenshot.sh [app/screenshots/window-windows.png]
# The window shows the cities of 東京都 with three checked, on Wine's
# desktop in a virtual X server; the picture is the window, cut out of it.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-app/screenshots/window-windows.png}")
export WINEPREFIX="$PWD/build/windows/wineprefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES=mscoree,mshtml=
tools/wine-window-prefix.sh

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/db"
cp build/windows/bin/minaseru.exe "$dir/"
cp build/windows/bin/db/msr_data.db "$dir/db/"
printf '[Config]\r\nSelOption=0\r\nArea=13\r\nSelArea=111\r\n' >"$dir/db/msr.ini"

# The window sits at the desktop's corner; everything else there is the
# desktop's one colour, which -trim cuts away.
xvfb-run -a -s "-screen 0 1024x768x24" bash -c '
  wine "$1/minaseru.exe" </dev/null >/dev/null 2>&1 &
  program=$!
  sleep 6
  import -window root "$1/desktop.png"
  kill "$program"
  wait "$program" 2>/dev/null || true
' shot "$dir"
desktop=$(convert "$dir/desktop.png" -format '%[pixel:p{799,599}]' info:)
convert "$dir/desktop.png" -crop 800x600+0+0 +repage -bordercolor "$desktop" -border 1 -trim +repage "$out"
echo "win32-screenshot: $out"
