#!/usr/bin/env bash
# Installs the Debian 12 packages that building and testing need.
# Safe to run again: it only asks apt for what is missing.
set -euo pipefail

packages=(
  g++ make cmake ninja-build pkg-config clang-format
  libgtest-dev libgmock-dev libbenchmark-dev
  libcurl4-openssl-dev libsimpleini-dev nlohmann-json3-dev libcli11-dev rapidjson-dev
  libcpp-httplib-dev libssl-dev openssl ca-certificates
  libsqlite3-dev sqlite3
  qt6-base-dev qt6-translations-l10n fonts-ipafont-gothic dbus-daemon
  # The Windows build: cross compiler, Wine to run its tests, GoogleTest's
  # sources, tcl to make SQLite's single file, the Japanese locale for Wine.
  g++-mingw-w64-x86-64-posix wine wine64 googletest tcl locales
  # The Win32 window's tests under Wine: a virtual X server, and the
  # screenshot of Wine's desktop.
  xvfb xauth imagemagick
  # The Windows installer: wixl makes it, msitools reads and amends it; the
  # zip's test lists it with unzip.
  wixl msitools unzip
  # The Debian package: CPack's dependency list, and the checks of its
  # desktop entry and AppStream file.
  dpkg-dev file desktop-file-utils appstream
  # The nearly-full-disk test: a small file system of 1 KiB blocks.
  e2fsprogs
  # The map page: Leaflet, compiled into the programs; Chromium draws the
  # page in its test and benchmark (headless, no network).
  libjs-leaflet chromium
)

missing=()
for package in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$package")
  fi
done

sudo=""
if [ "$(id -u)" -ne 0 ]; then sudo="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all packages present"
else
  echo "install-deps: installing ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# Wine takes code page 932 for its ANSI functions from this locale.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf-\?8$'; then
  echo "install-deps: generating the ja_JP.UTF-8 locale"
  $sudo localedef -i ja_JP -f UTF-8 ja_JP.UTF-8
fi

# SQLite for the Windows build, made from Debian's source package.
"$(dirname "$0")/tools/windows-sqlite.sh" "$(dirname "$0")/build/windows-deps/sqlite"
