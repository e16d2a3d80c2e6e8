#!/usr/bin/env bash
# What one download costs a whole job, beyond the pause: minaseru-cli on
# Linux and minaseru-cli.exe under Wine fetch the demo site's parcel centers
# and area stores over loopback with PauseMs=0. Two jobs of different size
# per program; the difference of their times over the difference of their
# downloads leaves out the program's start.
#   tests/bench/cli-job-overhead.sh        (after building the default and windows presets)
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
site="$root/build/default/testsite/minaseru-testsite"
linux_cli="$root/build/default/bin/minaseru-cli"
windows_cli="$root/build/windows/bin/minaseru-cli.exe"
runs=${RUNS:-5}

scratch=$(mktemp -d)
log="$scratch/site.log"
"$site" --demo >"$log" 2>&1 &
site_pid=$!
export WINEPREFIX="$root/build/windows/wineprefix" WINEDEBUG=-all LC_ALL=ja_JP.UTF-8 WINEDLLOVERRIDES=mscoree,mshtml=
wineserver -p >/dev/null 2>&1 &
trap 'kill $site_pid 2>/dev/null; wineserver -k >/dev/null 2>&1 || true; rm -rf "$scratch"' EXIT
for _ in $(seq 50); do grep -q '^http ' "$log" && break; sleep 0.1; done
port=$(sed -n 's/^http  127.0.0.1://p' "$log")

mkdir -p "$scratch/inst/db"
cp "$root/build/default/bin/db/msr_data.db" "$scratch/inst/db/"
printf '[Site]\nYamatoSearchHost=127.0.0.1:%s\nYamatoListHost=127.0.0.1:%s\nYamatoAddressHost=127.0.0.1:%s\nPauseMs=0\n' \
  "$port" "$port" "$port" >"$scratch/inst/db/site.ini"
# The demo wards' localities, from the demo's address-list pages.
"$root/build/default/bin/minaseru-cli" --dir "$scratch/inst" update-localities --pref 東京都 \
  --area 千代田区 --area 中央区 --area 港区 >/dev/null

# Seconds for one run of a command, the median of $runs.
median() {
  local times=()
  for _ in $(seq "$runs"); do
    local start end
    start=$(date +%s.%N)
    "$@" >/dev/null 2>&1 || true
    end=$(date +%s.%N)
    times+=("$(echo "$end - $start" | bc)")
  done
  printf '%s\n' "${times[@]}" | sort -n | sed -n "$(((runs + 1) / 2))p"
}

# Downloads one run of a command makes (the site prints each request).
downloads() {
  local before after
  sleep 0.3
  before=$(grep -c '^GET \|^POST ' "$log" || true)
  "$@" >/dev/null 2>&1 || true
  sleep 0.3  # the site prints its requests every 100 ms
  after=$(grep -c '^GET \|^POST ' "$log" || true)
  echo $((after - before))
}

measure() {  # name dir-argument output-prefix program...
  local name=$1 dir=$2 out=$3
  shift 3
  for kind in centers area-stores; do
    local small=("$@" --dir "$dir" fetch "$kind" --pref 東京都 --area 千代田区 -o "${out}small.csv")
    local large=("$@" --dir "$dir" fetch "$kind" --pref 東京都 --all -o "${out}large.csv")
    local d_small d_large t_small t_large
    d_small=$(downloads "${small[@]}")
    d_large=$(downloads "${large[@]}")
    t_small=$(median "${small[@]}")
    t_large=$(median "${large[@]}")
    echo "$name $kind: $(echo "scale=2; 1000 * ($t_large - $t_small) / ($d_large - $d_small)" | bc) ms per download" \
      "($d_small and $d_large downloads; ${t_small}s and ${t_large}s)"
  done
}

measure linux "$scratch/inst" "$scratch/l-" "$linux_cli"
measure windows "Z:$scratch/inst" "Z:$scratch/w-" wine "$windows_cli"
