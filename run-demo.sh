#!/usr/bin/env bash
# The demo: installs what is missing, builds everything, starts the demo site
# on 127.0.0.1 (made-up pages of all three carriers for 千代田区, 中央区 and
# 港区), makes a scratch installation whose db/site.ini points at it, fetches
# the wards' localities and then one listing of each kind with minaseru-cli.
set -euo pipefail
cd "$(dirname "$0")"

./install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default

bin=build/default/bin
site=build/default/testsite/minaseru-testsite
scratch=$(mktemp -d "${TMPDIR:-/tmp}/minaseru-demo.XXXXXX")
mkdir -p "$scratch/db"
cp "$bin/db/msr_data.db" "$scratch/db/"

# The demo's branch search is HTTPS: a certificate made for this run only.
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -sha256 -days 1 \
  -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 \
  -keyout "$scratch/key.pem" -out "$scratch/cert.pem" >/dev/null 2>&1

"$site" --demo --https-port 0 --cert "$scratch/cert.pem" --key "$scratch/key.pem" >"$scratch/site.log" 2>&1 &
site_pid=$!
trap 'kill "$site_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  grep -q '^https ' "$scratch/site.log" 2>/dev/null && break
  sleep 0.1
done
http_host=$(awk '$1 == "http" {print $2}' "$scratch/site.log")
https_host=$(awk '$1 == "https" {print $2}' "$scratch/site.log")
if [ -z "$http_host" ] || [ -z "$https_host" ]; then
  echo "run-demo: the demo site did not start:" >&2
  cat "$scratch/site.log" >&2
  exit 1
fi

cat >"$scratch/db/site.ini" <<INI
[Site]
YamatoAddressHost=$http_host
YamatoSearchHost=$http_host
YamatoListHost=$http_host
SagawaHost=$https_host
CaFile=$scratch/cert.pem
PauseMs=500
INI

# The carrier's address-list search rests from 0:00 to 3:59 and the program
# refuses that listing then; the demo site never rests, so at night the demo
# runs on a clock six hours ahead.
if [ "$(date +%-H)" -lt 4 ]; then export TZ=DEMO-6; fi

wards=(--area 千代田区 --area 中央区 --area 港区)
# The delivered database has the cities but not their localities: the
# program fetches those of the three wards from the demo's address-list pages.
echo "== update-localities"
"$bin/minaseru-cli" --dir "$scratch" update-localities --pref 東京都 "${wards[@]}"
status=0
for kind in centers area-stores branches; do
  echo "== $kind"
  "$bin/minaseru-cli" --dir "$scratch" fetch "$kind" --pref 東京都 "${wards[@]}" -o "$scratch/$kind.csv" || status=$?
done
echo
echo "CSV files (Shift_JIS, CR LF) in $scratch:"
for kind in centers area-stores branches; do
  rows=$(($(wc -l <"$scratch/$kind.csv") - 1))
  echo "  $scratch/$kind.csv: $rows rows"
done
exit "$status"
