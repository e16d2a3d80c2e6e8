#!/usr/bin/env bash
# Fails when a source file includes a project header that its layer may not
# use (tools/layers.txt). Run from anywhere; checks the files git knows.
set -euo pipefail
cd "$(dirname "$0")/.."

git ls-files '*.h' '*.cpp' | awk -v layers=tools/layers.txt '
  BEGIN {
    while ((getline line < layers) > 0) {
      sub(/#.*/, "", line)
      n = split(line, word, /[ \t]+/)
      first = (word[1] == "") ? 2 : 1
      if (n < first) continue
      folder = word[first]
      folders[folder] = 1
      allowed[folder] = folder
      for (i = first + 1; i <= n; ++i) if (word[i] != "") allowed[folder] = allowed[folder] " " word[i]
    }
    failed = 0
  }
  # The folder of path that layers.txt names, the longest first.
  function layer_of(path,    best, f) {
    best = ""
    for (f in folders) {
      if (index(path, f "/") == 1 && length(f) > length(best)) best = f
    }
    return best
  }
  {
    file = $0
    own = layer_of(file)
    if (own == "") next
    split(allowed[own], may, " ")
    number = 0
    while ((getline line < file) > 0) {
      ++number
      if (line !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
      header = line
      sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", header)
      sub(/".*/, "", header)
      # Only the project'"'"'s own headers are checked.
      if (layer_of(header) == "") continue
      ok = 0
      for (m in may) {
        if (header == may[m] || index(header, may[m] "/") == 1) { ok = 1; break }
      }
      # A deeper folder of the file'"'"'s own layer is not its own.
      if (ok && layer_of(header) != own && index(layer_of(header), own "/") == 1) {
        ok = 0
        for (m in may) if (may[m] != own && (header == may[m] || index(header, may[m] "/") == 1)) ok = 1
      }
      if (!ok) {
        printf "%s:%d: %s (%s) may not include %s\n", file, number, own, allowed[own], header
        failed = 1
      }
    }
    close(file)
  }
  END { exit failed }
'
echo "check-layers: every include follows tools/layers.txt"
