#!/usr/bin/env bash
# Sets the Wine prefix $WINEPREFIX up for the Win32 window, once: every
# program in Wine's own desktop (800 × 600), so that windows get their title
# bars without a window manager, and "ＭＳ Ｐゴシック" (MS PGothic), the font
# the window asks for, drawn with IPAPGothic (fonts-ipafont-gothic) rather
# than Wine's fixed-width choice. Run it with Wine's environment set as the
# build sets it.
#   tools/wine-window-prefix.sh [DPI]
# With a DPI other than 96 (144 for 150 %), meant for a prefix of its own,
# the system's DPI is set to it (LogPixels) and the desktop grows with it;
# the prefix's server then restarts, as Wine takes the DPI as it starts.
#
# The desktop has a name of its own: the "Default" one may already have
# been made without a display (wineboot makes it), and a desktop made so
# stays without one for as long as the Wine server runs.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
dpi=${1:-96}
settings="$WINEPREFIX/drive_c/minaseru-window.reg"
mkdir -p "$(dirname "$settings")"
# reg takes its files as UTF-16 (iconv writes the byte-order mark).
{
  cat <<REG
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer]
"Desktop"="Minaseru"

[HKEY_CURRENT_USER\\Software\\Wine\\Explorer\\Desktops]
"Minaseru"="$((800 * dpi / 96))x$((600 * dpi / 96))"

[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS PGothic"="IPAPGothic"
REG
  if [ "$dpi" != 96 ]; then
    printf '\n[HKEY_CURRENT_USER\\Control Panel\\Desktop]\n"LogPixels"=dword:%08x\n' "$dpi"
  fi
} | iconv -f UTF-8 -t UTF-16 >"$settings.new"
if cmp -s "$settings.new" "$settings"; then
  rm "$settings.new"
  exit 0
fi
wine reg import 'C:\minaseru-window.reg.new' </dev/null >/dev/null 2>&1
mv "$settings.new" "$settings"
if [ "$dpi" != 96 ]; then
  # The import's own start made the desktop without a display, too.
  wineserver -k 2>/dev/null || true
  wineserver -w
fi
