#!/bin/sh
# Builds veskar and runs every test, on a fresh Debian machine too: as root
# it first installs whatever the build and the tests need that is missing.
set -eu
cd "$(dirname "$0")/.."

packages="cmake g++ make libgtest-dev faketime groff-base man-db dpkg-dev file strace tzdata clang libclang-rt-14-dev lintian tmux python3 chromium zlib1g-dev"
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

# The whole suite again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the asan preset).
cmake --preset asan >/dev/null
cmake --build build-asan -j "$jobs"
ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Each libFuzzer harness for about 30 seconds on a copy of its seed corpus
# (the fuzz preset, with clang), all at once: each is one process of one
# thread. A crashing input is kept in build-fuzz/.
cmake --preset fuzz >/dev/null
cmake --build build-fuzz -j "$jobs" --target fuzz_harnesses
fuzz_work=$(mktemp -d)
trap 'rm -rf "$fuzz_work"' EXIT
harnesses="number_parse field_reading path_interpretation finish_run report_reading"
for harness in $harnesses; do
  cp -r "fuzz/corpus/$harness" "$fuzz_work/$harness"
  build-fuzz/fuzz/fuzz_$harness -max_total_time=30 -timeout=10 -artifact_prefix=build-fuzz/ \
    "$fuzz_work/$harness" >"$fuzz_work/$harness.log" 2>&1 &
  echo $! >"$fuzz_work/$harness.pid"
done
failed=0
for harness in $harnesses; do
  log="$fuzz_work/$harness.log"
  if wait "$(cat "$fuzz_work/$harness.pid")"; then
    echo "fuzz $harness: $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" || echo done)"
  else
    tail -n 40 "$log"
    echo "fuzz $harness: FAILED"
    failed=$((failed + 1))
  fi
done
echo "fuzz: $(($(echo $harnesses | wc -w) - failed)) passed, $failed failed"
[ "$failed" = 0 ]
