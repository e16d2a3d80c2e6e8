#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need.
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libsimpleini-dev
  libcpp-httplib-dev libssl-dev openssl ca-certificates
  libsqlite3-dev sqlite3
  qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic dbus-daemon
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
  exit 0
fi

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi
echo "install-deps: installing ${missing[*]}"
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
