#!/bin/sh
# A whole door visit as a demonstration: builds veskar if needed, runs it in
# start mode at 10:05 and in finish mode (door 3) at 10:20 on 1 March 1990
# in a scratch home directory, then shows the console report and the bytes
# of every file the two runs wrote.
set -eu
cd "$(dirname "$0")/.."
[ -x build/veskar ] || { cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null && cmake --build build --target veskar >/dev/null; }
command -v faketime >/dev/null || { echo "demo needs faketime (apt-get install faketime)"; exit 1; }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
printf 'JOHN DOE,SYSOP\r\n' >"$home/veskar.bbs"

export VKPATH="$home" TZ=UTC
faketime -f "1990-03-01 10:05:00" build/veskar
faketime -f "1990-03-01 10:20:00" build/veskar 3 >"$home/console"

echo "== console report (code 0 characters vanish when output is redirected)"
cat "$home/console"
for name in veskar.tmp veskar.log veskar.dat; do
  echo "== $name"
  od -An -c "$home/$name"
done
