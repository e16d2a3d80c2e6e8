#!/usr/bin/env bash
# Installs the Windows installer of a build as a user would, in a fresh Wine
# prefix of its own: per user, into %LOCALAPPDATA%\Programs\Minaseru, with
# its Start-menu shortcut and its Apps & features entry; then a rebuild of
# the same version and a newer version replace it in place, an older one is
# refused, and removing it leaves the user's own files. Also checks that the
# zip and the installer carry LICENSES.txt.
#   tools/msi-test.sh [BUILD_DIR]      (default: build/windows)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build/windows}")

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
vendor=$(sed -n 's/^set(CPACK_PACKAGE_VENDOR "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
msi=$build/minaseru-windows-x64.msi
wxs=$build/packaging/minaseru.wxs
[ -f "$msi" ] || { echo "msi-test: $msi is missing; build the windows preset first" >&2; exit 1; }
# The next version up, for the upgrade.
IFS=. read -r major minor patch <<<"$version"
newer=$major.$minor.$((patch + 1))

scratch=$build/msi-test
rm -rf "$scratch"
mkdir -p "$scratch/wineprefix"
export WINEPREFIX=$scratch/wineprefix WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES=mscoree,mshtml=
passed=false
cleanup() {
  # Ends only this prefix's server and what runs under it.
  wineserver -k >/dev/null 2>&1 || true
  if $passed; then rm -rf "$scratch"; else echo "msi-test: the Wine prefix is kept in $scratch" >&2; fi
}
trap cleanup EXIT
fail() {
  echo "msi-test: $*" >&2
  exit 1
}

# Every Wine program's output goes to a file: a process that Wine starts in
# the background would otherwise keep a pipe (and the test) open.
out=$scratch/out
win() { wine "$@" </dev/null >"$out" 2>"$scratch/err"; }
# The Unix path of a Windows folder variable, e.g. LOCALAPPDATA.
folder() {
  win cmd /c "echo %$1%"
  winepath -u "$(tr -d '\r' <"$out")" 2>/dev/null
}
# Windows paths of the packages, as msiexec wants them.
windows_path() { echo "Z:${1//\//\\}"; }

start=$SECONDS
wineserver -p >/dev/null 2>&1
wineboot -i >/dev/null 2>&1
local_appdata=$(folder LOCALAPPDATA)
appdata=$(folder APPDATA)
programs=$local_appdata/Programs/Minaseru
shortcut=$appdata/Microsoft/Windows/Start\ Menu/Programs/ミナセル.lnk
[ -d "$local_appdata" ] && [ -d "$appdata" ] || fail "no user folders in the new prefix"

# What the database says before anything runs: a per-user package that asks
# for no elevation (summary word count bit 3) and leaves ALLUSERS unset,
# with names Windows of any language reads (the database is code page 932).
msiinfo export "$msi" Property | tr -d '\r' >"$scratch/properties"
property() { awk -F'\t' -v name="$1" '$1 == name { print $2 }' "$scratch/properties"; }
word_count=$(msiinfo suminfo "$msi" | sed -n 's/^Source: \([0-9]*\).*/\1/p')
[ $((word_count & 8)) -ne 0 ] || fail "the package asks for elevation (word count $word_count)"
! grep -q '^ALLUSERS' "$scratch/properties" || fail "the package sets ALLUSERS=$(property ALLUSERS)"
[ "$(property ProductName)" = ミナセル ] || fail "ProductName is '$(property ProductName)'"
[ "$(property ProductVersion)" = "$version" ] || fail "ProductVersion is '$(property ProductVersion)'"
[ "$(property Manufacturer)" = "$vendor" ] || fail "Manufacturer is '$(property Manufacturer)'"
upgrade_code=$(property UpgradeCode)

# The Installer's per-user record of the product family: one value per
# installed product, named by its packed product code.
packed_upgrade_code=$(echo "$upgrade_code" | tr -d '{}' | awk -F- '{
  r = ""
  for (i = 1; i <= 3; i++) for (j = length($i); j >= 1; j--) r = r substr($i, j, 1)
  s = $4 $5
  for (j = 1; j <= length(s); j += 2) r = r substr(s, j + 1, 1) substr(s, j, 1)
  print r }')
installed_products() {
  win reg query "HKCU\\Software\\Microsoft\\Installer\\UpgradeCodes\\$packed_upgrade_code" || true
  awk '$2 == "REG_SZ" { print $1 }' "$out"
}
# DisplayName, DisplayVersion and Publisher of every Apps & features entry
# named ミナセル (Wine keeps them under HKLM even for a per-user product;
# Windows under HKCU), one line each.
arp_entries() {
  for hive in HKCU HKLM; do
    win reg query "$hive\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall" /s || true
    { iconv -f CP932 -t UTF-8 "$out" || true; } | tr -d '\r'
  done | awk '
    /^HKEY/ { if (name == "ミナセル") print name "|" ver "|" pub; name = ver = pub = "" }
    $1 == "DisplayName" { name = $3 }
    $1 == "DisplayVersion" { ver = $3 }
    $1 == "Publisher" { pub = substr($0, index($0, "REG_SZ") + 10) }
    END { if (name == "ミナセル") print name "|" ver "|" pub }'
}
msi_install() {
  local status=0
  wine msiexec /i "$(windows_path "$1")" /qn </dev/null >"$out" 2>&1 || status=$?
  return $status
}
expect_one_product() {
  local products entries
  products=$(installed_products)
  entries=$(arp_entries)
  [ "$(echo "$products" | grep -c .)" -eq 1 ] || fail "$2: installed products: ${products:-none}"
  [ "$entries" = "ミナセル|$1|$vendor" ] || fail "$2: Apps & features entries: ${entries:-none}"
}

# Runs the installed programs from the installed folder $1 as a user
# would: the version, then a fetch from the demo site (started here), whose
# settings, database and scratch files are the user's own, in %APPDATA%
# and %LOCALAPPDATA%, with nothing written beside the program.
use_installed_programs() {
  win "$1/minaseru-cli.exe" --version || fail "the installed minaseru-cli.exe --version failed: $(cat "$scratch/err")"
  [ "$(tr -d '\r' <"$out")" = "minaseru-cli $version" ] || fail "the installed --version printed '$(cat "$out")'"

  local site site_pid host
  site=$(sed -n 's/^MINASERU_TESTSITE_PROGRAM:[A-Z]*=//p' "$build/CMakeCache.txt")
  [ -x "$site" ] || fail "no test site program ($site); build the default preset first"
  "$site" --demo >"$scratch/site.log" 2>&1 &
  site_pid=$!
  for _ in $(seq 100); do
    host=$(awk '$1 == "http" {print $2}' "$scratch/site.log")
    [ -n "$host" ] && break
    sleep 0.1
  done
  [ -n "$host" ] || { kill "$site_pid"; fail "the demo site did not start: $(cat "$scratch/site.log")"; }
  mkdir -p "$appdata/Minaseru"
  printf '[Site]\r\nYamatoAddressHost=%s\r\nYamatoSearchHost=%s\r\nYamatoListHost=%s\r\nPauseMs=0\r\n' \
    "$host" "$host" "$host" >"$appdata/Minaseru/site.ini"
  touch "$scratch/before-fetch"
  local status=0
  win "$1/minaseru-cli.exe" fetch centers --pref 東京都 --area 千代田区 -o "$(windows_path "$scratch/centers.csv")" ||
    status=$?
  kill "$site_pid" 2>/dev/null || true
  wait "$site_pid" 2>/dev/null || true
  [ "$status" -eq 0 ] || fail "the installed fetch ended with $status: $(cat "$scratch/err")"
  [ "$(head -c 4 "$scratch/centers.csv")" = '"ID"' ] && [ "$(wc -l <"$scratch/centers.csv")" -gt 1 ] ||
    fail "the installed fetch wrote no rows: $(cat "$scratch/err")"
  cmp -s "$local_appdata/Minaseru/msr_data.db" "$build/bin/db/msr_data.db" ||
    fail "the database was not copied to %LOCALAPPDATA%\\Minaseru"
  [ -d "$local_appdata/Minaseru/tmp" ] || fail "no scratch folder %LOCALAPPDATA%\\Minaseru\\tmp"
  written=$(find "$1" -newer "$scratch/before-fetch" | head -5)
  [ -z "$written" ] || fail "written beside the installed program: $written"
}

touch "$scratch/marker"
msi_install "$msi" || fail "msiexec /i failed: $(cat "$out")"
echo "msi-test: installed ($((SECONDS - start)) s)"

# The layout, file by file the same as the build's.
for file in minaseru.exe minaseru-cli.exe; do
  cmp -s "$programs/$file" "$build/bin/$file" || fail "$programs/$file is not the build's"
done
cmp -s "$programs/LICENSES.txt" packaging/LICENSES.txt || fail "no LICENSES.txt beside the programs"
for file in msr_data.db siku.txt site.ini.example; do
  cmp -s "$programs/data/$file" "$build/bin/db/$file" || fail "$programs/data/$file is not the build's"
done
cmp -s "$programs/data/DATA-LICENSE.md" areadb/data/README.md || fail "no data/DATA-LICENSE.md"
[ ! -e "$programs/db" ] || fail "the installed folder has a db folder"
written=$(find "$WINEPREFIX/drive_c/Program Files" "$WINEPREFIX/drive_c/Program Files (x86)" \
  "$WINEPREFIX/drive_c/ProgramData" -newer "$scratch/marker" 2>/dev/null | head -5)
[ -z "$written" ] || fail "written outside the user's folders: $written"

# The shortcut starts the installed window with the program's icon (the
# Installer keeps the icon in the user's profile).
[ -f "$shortcut" ] || fail "no Start-menu shortcut"
{ strings -a "$shortcut" && strings -a -el "$shortcut"; } >"$scratch/shortcut.txt"
grep -qF "$(winepath -w "$programs/minaseru.exe" 2>/dev/null)" "$scratch/shortcut.txt" ||
  fail "the shortcut does not start minaseru.exe: $(cat "$scratch/shortcut.txt")"
icon=$(grep -m1 -i '\\minaseru\.ico$' "$scratch/shortcut.txt" | sed 's/^.*\([A-Z]:\\\)/\1/') ||
  fail "the shortcut has no icon: $(cat "$scratch/shortcut.txt")"
cmp -s "$(winepath -u "$icon" 2>/dev/null)" app/icon/minaseru.ico || fail "the shortcut's icon $icon is not the program's"

expect_one_product "$version" "installed"
first_product=$(installed_products)
use_installed_programs "$programs"

# A rebuild of the same version and a newer version each replace what is
# installed; an older one is refused and changes nothing.
tools/make-msi.sh "$wxs" "$scratch/rebuilt.msi"
msi_install "$scratch/rebuilt.msi" || fail "installing a rebuild of $version failed: $(cat "$out")"
expect_one_product "$version" "a rebuild of $version"
[ "$(installed_products)" != "$first_product" ] || fail "the rebuild kept the product code"

tools/make-msi.sh "$wxs" "$scratch/newer.msi" "$newer"
msi_install "$scratch/newer.msi" || fail "upgrading to $newer failed: $(cat "$out")"
expect_one_product "$newer" "upgraded to $newer"
[ -f "$programs/minaseru.exe" ] && [ -f "$programs/data/msr_data.db" ] && [ -f "$shortcut" ] ||
  fail "files missing after the upgrade"

if msi_install "$msi"; then fail "the older $version was installed over $newer"; fi
expect_one_product "$newer" "after the older $version"
echo "msi-test: upgraded ($((SECONDS - start)) s)"

# Removing the program keeps the user's files.
mkdir -p "$appdata/Minaseru" "$local_appdata/Minaseru"
echo "[Config]" >"$appdata/Minaseru/msr.ini"
echo "the user's database" >"$local_appdata/Minaseru/msr_data.db"
win msiexec /x "$(windows_path "$scratch/newer.msi")" /qn || fail "msiexec /x failed: $(cat "$out")"
[ ! -e "$programs" ] || fail "left after removal: $(find "$programs" | head -5)"
[ ! -e "$shortcut" ] || fail "the shortcut is left after removal"
[ "$(cat "$appdata/Minaseru/msr.ini")" = "[Config]" ] &&
  [ "$(cat "$local_appdata/Minaseru/msr_data.db")" = "the user's database" ] ||
  fail "the user's files in %APPDATA%\\Minaseru or %LOCALAPPDATA%\\Minaseru were touched"
[ -z "$(installed_products)" ] && [ -z "$(arp_entries)" ] || fail "still registered after removal"
win reg query 'HKCU\Software\Minaseru\Installer' && fail "HKCU\\Software\\Minaseru\\Installer is left after removal"
echo "msi-test: removed ($((SECONDS - start)) s)"

# The zip: the programs, LICENSES.txt beside them and db\ (portable).
(cd "$build" && cpack -G ZIP -B "$scratch/zip" >"$scratch/cpack.log" 2>&1) ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
zip=$scratch/zip/minaseru-windows-x64.zip
unzip -Z1 "$zip" >"$scratch/zip.txt"
for file in minaseru.exe minaseru-cli.exe LICENSES.txt db/msr_data.db db/siku.txt db/site.ini.example db/DATA-LICENSE.md; do
  grep -qxF "minaseru-windows-x64/$file" "$scratch/zip.txt" || fail "the zip has no $file"
done
unzip -p "$zip" minaseru-windows-x64/LICENSES.txt | cmp -s - packaging/LICENSES.txt ||
  fail "the zip's LICENSES.txt differs"

# LICENSES.txt names every library linked into the programs and the data's
# licence.
for name in CLI11 nlohmann-json RapidJSON SQLite Leaflet mingw-w64 winpthreads libstdc++ "CC0 1.0"; do
  grep -qF "$name" packaging/LICENSES.txt || fail "LICENSES.txt does not name $name"
done

passed=true
echo "msi-test: installed, upgraded and removed $(basename "$msi") in $((SECONDS - start)) s"
