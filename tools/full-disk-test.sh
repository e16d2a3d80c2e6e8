#!/usr/bin/env bash
# A nearly full file system of 1 KiB blocks under the area database: the
# command line must end with a message and exit 4 (or get on with its job),
# never die of a signal. SQLite maps the write-ahead log's index into
# memory; on such blocks a page of it can stay a hole that a full disk
# cannot fill. Needs root (a loop mount); otherwise it says so and passes.
# Usage: tools/full-disk-test.sh BUILD_DIR
set -euo pipefail
build=$(cd "$1" && pwd)
cli="$build/bin/minaseru-cli"
if [ "$(id -u)" -ne 0 ] || ! command -v mkfs.ext2 >/dev/null; then
  echo "full-disk-test: skipped (needs root and mkfs.ext2 for a loop mount)"
  exit 0
fi
scratch=$(mktemp -d)
chmod 755 "$scratch"
mnt="$scratch/mnt"
mkdir "$mnt"
cleanup() {
  umount "$mnt" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
truncate -s 2M "$scratch/disk.img"
mkfs.ext2 -q -b 1024 "$scratch/disk.img"
if ! mount -o loop "$scratch/disk.img" "$mnt" 2>/dev/null; then
  echo "full-disk-test: skipped (no loop mount here)"
  exit 0
fi
mkdir -p "$mnt/inst/db"
cp "$build/bin/db/msr_data.db" "$mnt/inst/db/"
printf '[Site]\nYamatoSearchHost=127.0.0.1:1\nYamatoListHost=127.0.0.1:1\nPauseMs=0\n' >"$mnt/inst/db/site.ini"
chown -R 65534:65534 "$mnt"
as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env -i HOME=/tmp LANG=C.UTF-8)

said=0
for free in 4 6 8 9 10 11 12 13 14 16 20; do
  rm -f "$mnt/pad" "$mnt"/inst/db/msr_data.db-* "$mnt"/out.csv*
  # Everything an ordinary user may use, then free blocks of 1 KiB.
  "${as_user[@]}" dd if=/dev/zero of="$mnt/pad" bs=1k 2>/dev/null || true
  truncate -s $(($(stat -c %s "$mnt/pad") - free * 1024)) "$mnt/pad"
  for command in "list --pref 東京都" "fetch centers --pref 東京都 --area 千代田区 -o $mnt/out.csv"; do
    status=0
    # shellcheck disable=SC2086
    "${as_user[@]}" "$cli" --dir "$mnt/inst" $command >/dev/null 2>"$scratch/err" || status=$?
    if [ "$status" -ge 128 ]; then
      echo "full-disk-test: '$command' with $free KiB free died of signal $((status - 128))" >&2
      exit 1
    fi
    if [ "$status" -eq 4 ] && grep -q "ディスクの空きが足りない" "$scratch/err"; then said=$((said + 1)); fi
  done
done
if [ "$said" -eq 0 ]; then
  echo "full-disk-test: no run said that the disk was full" >&2
  exit 1
fi
echo "full-disk-test: a nearly full disk of 1 KiB blocks gave messages, never a signal ($said runs said so)"
