#!/usr/bin/env bash
# Builds the Debian package from a built folder, installs it, uses the
# installed programs as an ordinary user would (a scratch home, no db/ beside
# the program: the per-user folders), checks that nothing was written under
# /usr, and removes the package again.
#   tools/package-test.sh [BUILD_DIR]      (default: build/default)
# Needs root, or sudo, for dpkg.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/default}

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
(cd "$build" && cpack -G DEB >/dev/null 2>&1)
deb="$build/package/minaseru_${version}_amd64.deb"
[ -f "$deb" ] || { echo "package-test: $deb was not made" >&2; exit 1; }

scratch=$(mktemp -d "${TMPDIR:-/tmp}/minaseru-package.XXXXXX")
site_pid=""
cleanup() {
  [ -n "$site_pid" ] && kill "$site_pid" 2>/dev/null || true
  $sudo dpkg -r minaseru >/dev/null 2>&1 || true
  rm -rf "$scratch"
}
trap cleanup EXIT

$sudo dpkg -i "$deb" >/dev/null
desktop-file-validate /usr/share/applications/minaseru.desktop
# The component is named as its desktop entry and programs are, not in
# reverse-DNS form.
appstreamcli validate --no-net --override=cid-desktopapp-is-not-rdns=info \
  /usr/share/metainfo/minaseru.metainfo.xml >/dev/null
man -l /usr/share/man/man1/minaseru-cli.1.gz >/dev/null 2>&1 || zcat /usr/share/man/man1/minaseru-cli.1.gz | grep -q '^.SH EXIT STATUS'

# An ordinary user: nobody when this runs as root, else whoever runs it;
# a home of its own and no XDG variables, so the defaults under it apply.
home="$scratch/home"
mkdir -p "$home"
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  chmod 755 "$scratch"
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
run() { "${as_user[@]}" env -i HOME="$home" PATH=/usr/bin:/bin LANG=C.UTF-8 "$@"; }

marker="$scratch/marker"
touch "$marker"
sleep 1

got=$(run minaseru-cli --version)
[ "$got" = "minaseru-cli $version" ] || { echo "package-test: --version said '$got'" >&2; exit 1; }
run minaseru-cli list --pref 東京都 | grep -qx 千代田区
[ -f "$home/.local/share/minaseru/msr_data.db" ] || { echo "package-test: no user database" >&2; exit 1; }
cmp -s "$home/.local/share/minaseru/msr_data.db" /usr/share/minaseru/msr_data.db

# One demo fetch against the demo site on 127.0.0.1.
"$build/testsite/minaseru-testsite" --demo >"$scratch/site.log" 2>&1 &
site_pid=$!
for _ in $(seq 100); do
  grep -q '^http ' "$scratch/site.log" 2>/dev/null && break
  sleep 0.1
done
http_host=$(awk '$1 == "http" {print $2}' "$scratch/site.log")
[ -n "$http_host" ] || { echo "package-test: the demo site did not start" >&2; cat "$scratch/site.log" >&2; exit 1; }
run sh -c "mkdir -p \"\$HOME/.config/minaseru\" && printf '[Site]\nYamatoSearchHost=%s\nYamatoListHost=%s\nPauseMs=0\n' $http_host $http_host >\"\$HOME/.config/minaseru/site.ini\""
run minaseru-cli fetch centers --pref 東京都 --area 千代田区 -o "$home/centers.csv" >"$scratch/fetch.log" 2>&1 ||
  { echo "package-test: the fetch failed:" >&2; cat "$scratch/fetch.log" >&2; exit 1; }
rows=$(($(wc -l <"$home/centers.csv") - 1))
[ "$rows" -gt 0 ] || { echo "package-test: no rows fetched" >&2; exit 1; }
# A host the user has not set is named with the settings file actually read.
status=0
run minaseru-cli fetch branches --pref 東京都 --area 千代田区 -o "$home/branches.csv" 2>"$scratch/branches.log" || status=$?
if [ "$status" -ne 4 ] || ! grep -qF "$home/.config/minaseru/site.ini の [Site] SagawaHost" "$scratch/branches.log"; then
  echo "package-test: a missing SagawaHost gave exit $status:" >&2
  cat "$scratch/branches.log" >&2
  exit 1
fi

# A home the user cannot write to: the folder is named, nothing is left.
if [ "$(id -u)" -eq 0 ]; then
  readonly_home="$scratch/readonly"
  mkdir -p "$readonly_home"
  status=0
  "${as_user[@]}" env -i HOME="$readonly_home" PATH=/usr/bin:/bin minaseru-cli list 2>"$scratch/readonly.log" || status=$?
  if [ "$status" -ne 4 ] || ! grep -q "「$readonly_home/.*」を作れません" "$scratch/readonly.log" ||
    [ -n "$(ls -A "$readonly_home")" ]; then
    echo "package-test: a read-only home gave exit $status:" >&2
    cat "$scratch/readonly.log" >&2
    exit 1
  fi
fi

written=$(find /usr -xdev -newer "$marker" 2>/dev/null | head -20)
if [ -n "$written" ]; then
  echo "package-test: written under /usr:" >&2
  echo "$written" >&2
  exit 1
fi

$sudo dpkg -r minaseru >/dev/null
[ ! -e /usr/bin/minaseru-cli ] || { echo "package-test: minaseru-cli left after removal" >&2; exit 1; }
echo "package-test: $(basename "$deb") installed, used ($rows rows of the demo site) and removed"
