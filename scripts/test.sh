#!/bin/sh
# Builds veskar and runs every test, on a fresh Debian machine too: as root
# it first installs whatever the build and the tests need that is missing.
set -eu
cd "$(dirname "$0")/.."

packages="cmake g++ make libgtest-dev faketime groff-base man-db dpkg-dev file strace"
if [ "$(id -u)" = 0 ]; then
  missing=""
  for package in $packages; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing="$missing $package"
  done
  if [ -n "$missing" ]; then
    echo "installing:$missing"
    export DEBIAN_FRONTEND=noninteractive
    apt-get install -y -q $missing >/dev/null || { apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; }
  fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"
