#!/usr/bin/env bash
# Sets the Wine prefix $WINEPREFIX up for the Win32 window, once: every
# program in Wine's own desktop (800 × 600), so that windows get their title
# bars without a window manager, and "ＭＳ Ｐゴシック" (MS PGothic), the font
# the window asks for, drawn with IPAPGothic (fonts-ipafont-gothic) rather
# than Wine's fixed-width choice. Run it with Wine's environment set as the
# build sets it.
#
# The desktop has a name of its own: the "Default" one may already have
# been made without a display (wineboot makes it), and a desktop made so
# stays without one for as long as the Wine server runs.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
settings="$WINEPREFIX/drive_c/minaseru-window.reg"
mkdir -p "$(dirname "$settings")"
# reg takes its files as UTF-16 (iconv writes the byte-order mark).
iconv -f UTF-8 -t UTF-16 >"$settings.new" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Minaseru"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Minaseru"="800x600"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS PGothic"="IPAPGothic"
REG
if cmp -s "$settings.new" "$settings"; then
  rm "$settings.new"
  exit 0
fi
wine reg import 'C:\minaseru-window.reg.new' </dev/null >/dev/null 2>&1
mv "$settings.new" "$settings"
