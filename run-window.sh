#!/usr/bin/env bash
# Opens the window: installs what is missing, builds, and starts the program
# from its installation folder (build/default/bin, which holds db/). The
# carriers' hosts go in build/default/bin/db/site.ini (see site.ini.example).
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/bin/minaseru
