#!/bin/sh
# veskar-report over damage that once took it quadratic time: a line of
# alternating zero and other bytes (what UTF-16 text or a half-zeroed disk
# block gives) is cut into a piece at each byte, and each piece looked for
# its line's end anew. Prints, with its goal and PASS or FAIL:
#
#   1  64 MiB of alternating zero bytes and letters / 64 MiB of records,
#      both with -j 1 (at most 5: linear, a few times the cost of records)
#   2  the same with the default workers (at most 5)
#
# Each time is the median of BENCH_RUNS runs (default 5) of the whole
# process, its text report to /dev/null.
#
# Usage: bench/report_damage_bench.sh   (exit status 1 if a goal fails, 2 if it cannot run)
# Environment: REPORT=path of veskar-report (default build/report/veskar-report), TMPDIR.
set -eu
cd "$(dirname "$0")/.."
report=${REPORT:-$(pwd -P)/build/report/veskar-report}
runs=${BENCH_RUNS:-5}
[ -x "$report" ] || { echo "bench: no veskar-report at $report (build it first)" >&2; exit 2; }
command -v python3 >/dev/null 2>&1 || { echo "bench: python3 is missing" >&2; exit 2; }
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskar-damage-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM

python3 - "$scratch" <<'PY'
import sys
size = 64 << 20
open(sys.argv[1] + "/zeros.dat", "wb").write(b"\0x" * (size // 2))
record = b'"03-01-1990","10:05","10:20",15,3,"JOHN DOE"\r\n'
open(sys.argv[1] + "/records.dat", "wb").write(record * (size // len(record)))
PY

# The median time of a run of veskar-report with these arguments.
median() {
  python3 - "$runs" "$report" "$@" <<'PY'
import subprocess, sys, time, statistics
runs, command = int(sys.argv[1]), sys.argv[2:]
times = []
for _ in range(runs):
    started = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    times.append(time.perf_counter() - started)
print(f"{statistics.median(times):.4f}")
PY
}

failed=0
figure() { # number what jobs
  zeros=$(median -q $3 "$scratch/zeros.dat")
  records=$(median -q $3 "$scratch/records.dat")
  python3 - "$1" "$2" "$zeros" "$records" <<'PY' || failed=1
import sys
number, what, zeros, records = sys.argv[1], sys.argv[2], float(sys.argv[3]), float(sys.argv[4])
ratio = zeros / records
verdict = "PASS" if ratio <= 5 else "FAIL"
print(f"{number:<3} {what:<58} {ratio:>6.2f}   <= 5   {verdict}")
print(f"    zeros {zeros:.3f} s, records {records:.3f} s")
sys.exit(0 if verdict == "PASS" else 1)
PY
}
figure 1 "64 MiB, -j 1: alternating zero bytes / records" -j1
figure 2 "64 MiB, default workers: alternating zero bytes / records" ""
exit $failed
