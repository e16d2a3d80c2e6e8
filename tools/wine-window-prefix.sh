#!/usr/bin/env bash
# Sets the Wine prefix $WINEPREFIX up for the Win32 window, once: every
# program in Wine's own desktop (800 × 600), so that windows get their title
# bars without a window manager, and "ＭＳ Ｐゴシック" (MS PGothic), the font
# the window asks for, drawn with IPAPGothic (fonts-ipafont-gothic) rather
# than Wine's fixed-width choice. Run it with Wine's environment set as the
# build sets it.
set -euo pipefail

: "${WINEPREFIX:?set WINEPREFIX to the Wine prefix of the build}"
settings="$WINEPREFIX/drive_c/minaseru-window.reg"
[ -f "$settings" ] && exit 0
mkdir -p "$(dirname "$settings")"
# reg takes its files as UTF-16 (iconv writes the byte-order mark).
iconv -f UTF-8 -t UTF-16 >"$settings.new" <<'REG'
Windows Registry Editor Version 5.00

[HKEY_CURRENT_USER\Software\Wine\Explorer]
"Desktop"="Default"

[HKEY_CURRENT_USER\Software\Wine\Explorer\Desktops]
"Default"="800x600"

[HKEY_CURRENT_USER\Software\Wine\Fonts\Replacements]
"ＭＳ Ｐゴシック"="IPAPGothic"
"MS PGothic"="IPAPGothic"
REG
wine reg import 'C:\minaseru-window.reg.new' </dev/null >/dev/null 2>&1
mv "$settings.new" "$settings"
