#!/bin/sh
# Builds veskar and runs every test, as CI does: the Release build and its
# tests, the sanitizer build (AddressSanitizer and UndefinedBehaviorSanitizer,
# the asan preset) and its tests, and each libFuzzer harness (the fuzz
# preset, with clang) for about 30 seconds. As root it first installs
# whatever the build and the tests need that is missing; as any other user it
# installs nothing and goes on (a test whose tool is missing skips, and says
# so).
#
# It prints a short summary: each step, the counts of what passed, and the
# whole output of whatever failed. Each step's full output is kept in
# build-logs/, which the summary names. Every step runs even when an earlier
# one failed; the exit status is 1 when anything failed.
set -u
cd "$(dirname "$0")/.."
top=$(pwd)

packages="cmake g++ make libgtest-dev faketime groff-base man-db dpkg-dev file strace tzdata clang libclang-rt-dev
lintian tmux python3 chromium zlib1g-dev nodejs"
jobs=$(nproc 2>/dev/null || echo 2)
[ "$jobs" -le 8 ] || jobs=8
logs=$top/build-logs
rm -rf "$logs"
mkdir -p "$logs"
failed_steps=0
passed=0 failed=0 skipped=0 # tests and harnesses, over all steps

say() { printf '%s\n' "$*"; }
indented() { sed 's/^/  | /' "$@"; }

# step_failed WHAT LOG: a failed step, with its whole output.
step_failed() {
  failed_steps=$((failed_steps + 1))
  say "$1: FAILED; its output ($2):"
  indented "$2"
}

# timed LOG COMMAND...: runs COMMAND with its output in LOG; sets seconds.
timed() {
  log=$1
  shift
  start=$(date +%s)
  "$@" >"$log" 2>&1
  status=$?
  seconds=$(($(date +%s) - start))
  return "$status"
}

# The packages that dpkg does not list as installed; npm only when there is
# no npm command, since a nodejs package from elsewhere brings its own (and
# conflicts with Debian's npm).
missing_packages() {
  for package in $packages; do
    dpkg-query -W -f='${Status}\n' "$package" 2>/dev/null | grep -q "install ok installed" || printf ' %s' "$package"
  done
  command -v npm >/dev/null 2>&1 || printf ' npm'
}

install_packages() {
  missing=$(missing_packages)
  if [ -z "$missing" ]; then
    say "packages: all present"
  elif [ "$(id -u)" != 0 ]; then
    say "packages: not root, so none installed; missing:$missing"
  else
    export DEBIAN_FRONTEND=noninteractive
    if timed "$logs/packages.log" sh -c "apt-get install -y -q $missing ||
        { apt-get update -q && apt-get install -y -q $missing; }"; then
      say "packages: installed$missing in $seconds s"
    else
      step_failed "packages: installing$missing" "$logs/packages.log"
    fi
  fi
}

# build NAME DIRECTORY CONFIGURE_ARGUMENTS [TARGET]: configures and builds
# (the arguments hold no blanks); true when it built.
build() {
  if timed "$logs/$1-build.log" sh -c "cmake $3 && cmake --build $2 -j $jobs ${4:+--target $4}"; then
    say "$1 build ($2/): built in $seconds s"
  else
    step_failed "$1 build ($2/)" "$logs/$1-build.log"
    return 1
  fi
}

# sections NAMES FORMAT: from a LastTest.log on standard input, for each test
# named in NAMES (|name|name|), what FORMAT says: "output", the whole section
# of the test; "reason", the reason it gave for skipping.
sections() {
  awk -v names="$1" -v format="$2" '
    /^[0-9]+\/[0-9]+ Testing: / {
      name = $0
      sub(/^[0-9]+\/[0-9]+ Testing: /, "", name)
      wanted = index(names, "|" name "|") > 0
      said = 0
      if (wanted && format == "output") print "  FAILED " name ":"
    }
    wanted && format == "output" { print "  | " $0 }
    wanted && format == "reason" && !said && previous ~ /: Skipped$/ { print "  skipped " name ": " $0; said = 1 }
    wanted && format == "reason" && !said && /^SKIP: / { print "  skipped " name ": " substr($0, 7); said = 1 }
    /^"[^"]*" time elapsed: / { wanted = 0 }
    { previous = $0 }'
}

# run_ctest NAME DIRECTORY: the tests of a build; the counts, why each
# skipped test skipped, and the whole output of each failed one.
run_ctest() {
  log=$logs/$1-ctest.log
  results=$2/Testing/Temporary
  rm -f "$results"/LastTest*.log
  timed "$log" ctest --test-dir "$2" -j "$jobs"
  status=$?
  counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log")
  if [ -z "$counts" ]; then
    step_failed "$1 ctest" "$log"
    return
  fi
  set -- "$1" "$2" $counts
  not_run=$(grep -E '^[[:space:]]+[0-9]+ - .* \((Skipped|Disabled)\)$' "$log" | sed 's/^[[:space:]]*[0-9]* - //')
  not_run_count=$(printf '%s' "$not_run" | grep -c '^' || true)
  passed=$((passed + $4 - $3 - not_run_count)) failed=$((failed + $3)) skipped=$((skipped + not_run_count))
  say "$1 ctest: $(($4 - $3 - not_run_count)) passed, $3 failed, $not_run_count skipped, of $4, in $seconds s"
  names="|$(printf '%s\n' "$not_run" | sed 's/ (Skipped)$//' | grep -v ' (Disabled)$' | tr '\n' '|')"
  sections "$names" reason 2>/dev/null <"$results/LastTest.log"
  printf '%s\n' "$not_run" | sed -n 's/^\(.*\) (Disabled)$/  disabled \1/p'
  if [ "$3" != 0 ] || [ "$status" != 0 ]; then
    names="|$(sed 's/^[0-9]*://' "$results/LastTestsFailed.log" 2>/dev/null | tr '\n' '|')"
    shown=$(sections "$names" output 2>/dev/null <"$results/LastTest.log")
    if [ -n "$shown" ]; then
      failed_steps=$((failed_steps + 1))
      say "$shown"
    else
      step_failed "$1 ctest" "$log"
    fi
  fi
}

# Each harness for about 30 seconds on a copy of its seed corpus, all at
# once (each is one process of one thread). A crashing input is kept in
# build-fuzz/.
run_fuzzers() {
  fuzz_work=$(mktemp -d)
  trap 'rm -rf "$fuzz_work"' EXIT
  for corpus in fuzz/corpus/*/; do
    harness=$(basename "$corpus")
    cp -r "$corpus" "$fuzz_work/$harness"
    build-fuzz/fuzz/fuzz_"$harness" -max_total_time=30 -timeout=10 -artifact_prefix=build-fuzz/ \
      "$fuzz_work/$harness" >"$logs/fuzz-$harness.log" 2>&1 &
    echo $! >"$fuzz_work/$harness.pid"
  done
  for corpus in fuzz/corpus/*/; do
    harness=$(basename "$corpus")
    log=$logs/fuzz-$harness.log
    if wait "$(cat "$fuzz_work/$harness.pid")"; then
      passed=$((passed + 1))
      say "fuzz $harness: passed, $(grep -Eo 'Done [0-9]+ runs in [0-9]+ second' "$log" | sed 's/Done //')s"
    else
      failed=$((failed + 1))
      step_failed "fuzz $harness" "$log"
    fi
  done
}

began=$(date +%s)
install_packages
say "as $(id -un) (uid $(id -u)), -j $jobs; each step's output in $logs/"
if build release build "-S . -B build -DCMAKE_BUILD_TYPE=Release"; then run_ctest release build; fi
if build asan build-asan "--preset asan"; then run_ctest asan build-asan; fi
if build fuzz build-fuzz "--preset fuzz" fuzz_harnesses; then run_fuzzers; fi

elapsed="in $(($(date +%s) - began)) s"
if [ "$failed_steps" = 0 ]; then say "every step passed, $elapsed"; else say "steps that FAILED: $failed_steps, $elapsed"; fi
say "suite: $passed passed, $failed failed, $skipped skipped"
[ "$failed_steps" = 0 ]
