#!/usr/bin/env bash
# Makes the Windows installer with wixl from the .wxs that CMake configured:
#   tools/make-msi.sh WXS OUT.msi [VERSION]
# VERSION replaces the configured version (a test makes a newer package of
# the same build that way). OUT.msi appears only when it is whole.
set -euo pipefail
wxs=$(realpath "$1")
out=$(realpath -m "$2")
defines=()
if [ -n "${3:-}" ]; then defines=(-D "Version=$3"); fi

# Made beside OUT.msi, so that the last step is a rename.
tmp=$(mktemp -d "$(dirname "$out")/.minaseru-msi.XXXXXX")
trap 'rm -rf "$tmp"' EXIT

# wixl (libmsi) writes the database's strings in the ANSI code page of the language
# that WINDOWS_LANGUAGE names and marks no code page (the Product's Codepage
# only reaches the summary); the Japanese names need 932. Marking the
# database 932 afterwards lets Windows of any language read them.
export WINDOWS_LANGUAGE=ja
# The files' paths in the .wxs are relative to its folder.
(cd "$(dirname "$wxs")" && wixl -a x64 "${defines[@]}" -o "$tmp/minaseru.msi" "$wxs")
printf '\r\n\r\n932\t_ForceCodepage\r\n' >"$tmp/_ForceCodepage.idt"
msibuild "$tmp/minaseru.msi" -i "$tmp/_ForceCodepage.idt"

# wixl's MajorUpgrade finds only older versions, so a rebuild of the same
# version would install beside the first as a second product: its row is
# replaced by one that includes its own version (the Upgrade table's key
# columns cannot be updated in place). 512: the maximum is inclusive.
row=$(msiinfo export "$tmp/minaseru.msi" Upgrade | tr -d '\r' |
  awk -F'\t' '$7 == "WIX_UPGRADE_DETECTED" && $2 == "" && $4 == "" && $6 == "" { print $1, $3, $5, $7 }')
read -r code max attributes property <<<"$row"
[ -n "$property" ] || { echo "make-msi: no upgrade row of the expected form from wixl" >&2; exit 1; }
msibuild "$tmp/minaseru.msi" \
  -q "DELETE FROM \`Upgrade\` WHERE \`ActionProperty\` = '$property'" \
  -q "INSERT INTO \`Upgrade\` (\`UpgradeCode\`, \`VersionMax\`, \`Attributes\`, \`ActionProperty\`)
      VALUES ('$code', '$max', $((attributes | 512)), '$property')"

mv "$tmp/minaseru.msi" "$out"
