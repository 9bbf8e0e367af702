#!/bin/sh
# A door visit through veskar-door, as a host makes one: builds what it
# needs, writes a DOOR32.SYS drop file for the caller Jane Q Public, runs
# door 3 through veskar-door in a scratch node directory, then shows the
# usage log, the usage data file and veskar-report's report of them.
#
# The clock is faked with libfaketime, read from a file: the visit starts
# at 10:05 on 1 March 1990, and the demo's door moves the clock on to 10:20
# before it ends, as a 15-minute visit would.
set -eu
cd "$(dirname "$0")/.."
for program in veskar door/veskar-door report/veskar-report; do
  [ -x "build/$program" ] || {
    cmake -S . -B build -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build build -j 4 --target veskar veskar-door veskar-report >/dev/null
    break
  }
done
faketime=$(ls /usr/lib/*/faketime/libfaketime.so.1 2>/dev/null | head -n 1)
[ -n "$faketime" ] || { echo "demo needs faketime (apt-get install faketime)"; exit 1; }

node=$(mktemp -d)
trap 'rm -rf "$node"' EXIT
printf '0\r\n0\r\n38400\r\nDemo BBS\r\n1\r\nJane Q Public\r\njaneq\r\n' >"$node/DOOR32.SYS"
cat >"$node/door" <<'EOF'
#!/bin/sh
echo "[the door runs for its caller; the clock moves on to 10:20]"
echo "@1990-03-01 10:20:00" >"$DEMO_CLOCK"
EOF
chmod +x "$node/door"
echo "@1990-03-01 10:05:00" >"$node/clock"

echo "== veskar-door -d NODE -f NODE/DOOR32.SYS 3 NODE/door"
PATH="$PWD/build:$PATH" TZ=UTC DEMO_CLOCK="$node/clock" \
  LD_PRELOAD="$faketime" FAKETIME_TIMESTAMP_FILE="$node/clock" FAKETIME_NO_CACHE=1 \
  build/door/veskar-door -d "$node" -f "$node/DOOR32.SYS" 3 "$node/door"
echo "== veskar.log"
tr -d '\r' <"$node/veskar.log"
echo "== veskar.dat"
tr -d '\r' <"$node/veskar.dat"
echo "== veskar-report -r doors,callers NODE/veskar.dat"
build/report/veskar-report -r doors,callers "$node/veskar.dat"
