#!/usr/bin/env bash
# Takes the README's picture of the Win32 window under Wine, after a build
# of the windows preset:
#   tools/win32-screenshot.sh [app/screenshots/window-windows.png [DPI]]
#   tools/win32-screenshot.sh app/screenshots/window-windows-150.png 144
# The window shows the cities of 東京都 with three checked, on Wine's
# desktop in a virtual X server; the picture is the window, cut out of it.
# At another DPI than 96 it runs in the prefix the tests at other DPIs use.
set -euo pipefail
cd "$(dirname "$0")/.."
out=$(realpath -m "${1:-app/screenshots/window-windows.png}")
dpi=${2:-96}
prefix=build/windows/wineprefix
if [ "$dpi" != 96 ]; then prefix=build/windows/wineprefix-dpi; fi
export WINEPREFIX="$PWD/$prefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES=mscoree,mshtml=
tools/wine-window-prefix.sh "$dpi"

dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir -p "$dir/db"
cp build/windows/bin/minaseru.exe "$dir/"
cp build/windows/bin/db/msr_data.db "$dir/db/"
printf '[Config]\r\nSelOption=0\r\nArea=13\r\nSelArea=111\r\n' >"$dir/db/msr.ini"

# The window sits at the desktop's corner; everything else there is the
# desktop's one colour, which -trim cuts away.
xvfb-run -a -s "-screen 0 $((1024 * dpi / 96))x$((768 * dpi / 96))x24" bash -c '
  wine "$1/minaseru.exe" </dev/null >/dev/null 2>&1 &
  program=$!
  sleep 6
  import -window root "$1/desktop.png"
  kill "$program"
  wait "$program" 2>/dev/null || true
' shot "$dir"
width=$((800 * dpi / 96))
height=$((600 * dpi / 96))
desktop=$(convert "$dir/desktop.png" -format "%[pixel:p{$((width - 1)),$((height - 1))}]" info:)
convert "$dir/desktop.png" -crop "${width}x${height}+0+0" +repage -bordercolor "$desktop" -border 1 -trim +repage "$out"
echo "win32-screenshot: $out"
