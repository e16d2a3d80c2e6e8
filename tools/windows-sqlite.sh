#!/usr/bin/env bash
# Makes sqlite3.c and sqlite3.h (the single-file form of SQLite) for the
# Windows build from Debian's own sqlite3 source package, into OUTDIR.
# Debian has no Windows build of SQLite. A second run finds them and stops.
#   tools/windows-sqlite.sh OUTDIR
set -euo pipefail
out=$1
if [ -s "$out/sqlite3.c" ] && [ -s "$out/sqlite3.h" ]; then exit 0; fi
mkdir -p "$out/src"
out=$(cd "$out" && pwd)

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

# apt-get source needs a deb-src entry for the machine's own suite.
have_deb_src() {
  grep -rqsE '^(deb-src |Types:.*deb-src)' /etc/apt/sources.list /etc/apt/sources.list.d/ 2>/dev/null
}
if ! have_deb_src; then
  if [ -f /etc/apt/sources.list.d/debian.sources ]; then
    # deb822: the first stanza, as a source stanza.
    awk 'BEGIN{RS=""; ORS="\n\n"} NR==1 {sub(/Types:[^\n]*/, "Types: deb-src"); print}' \
      /etc/apt/sources.list.d/debian.sources | $sudo tee /etc/apt/sources.list.d/minaseru-src.sources >/dev/null
  else
    grep -hE '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/minaseru-src.list >/dev/null
  fi
  $sudo apt-get update -q
fi

if ! ls -d "$out"/src/sqlite3-*/ >/dev/null 2>&1; then
  (cd "$out/src" && apt-get source -q sqlite3 >/dev/null)
fi
src=$(ls -d "$out"/src/sqlite3-*/ | head -n 1)

# The amalgamation is made by the tree's own tools (tclsh from Debian's tcl).
mkdir -p "$out/gen"
(cd "$out/gen" && "$src/configure" --disable-tcl >/dev/null && make sqlite3.c >/dev/null)
cp "$out/gen/sqlite3.c" "$out/gen/sqlite3.h" "$out/"
echo "windows-sqlite: $out/sqlite3.c from $(basename "$src")"
