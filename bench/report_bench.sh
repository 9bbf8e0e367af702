#!/bin/sh
# veskar-report against an awk one-liner that works out the same per-door
# totals, on a generated usage data file of 1 GiB: the median time of each
# (hyperfine), their ratio (goal: veskar-report at least 5 times faster),
# and veskar-report's peak memory on that file (/usr/bin/time -v; goal:
# under 16 MiB). The file is made in $TMPDIR (default /tmp) and removed
# afterwards. Not part of the test suite: it takes a few minutes.
#
#   bench/report_bench.sh            # builds build/veskar-report if needed
#   BUILD_DIR=build-x BENCH_BYTES=268435456 BENCH_RUNS=3 bench/report_bench.sh
set -eu
cd "$(dirname "$0")/.."

build=${BUILD_DIR:-build}
bytes=${BENCH_BYTES:-1073741824}
runs=${BENCH_RUNS:-5}
report=$build/report/veskar-report

if ! command -v hyperfine >/dev/null || [ ! -x /usr/bin/time ]; then
  [ "$(id -u)" = 0 ] || { echo "the benchmark needs hyperfine and time (apt-get install hyperfine time)"; exit 2; }
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q hyperfine time >/dev/null
fi
if [ ! -x "$report" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target veskar-report -j 2 >/dev/null
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskar-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT INT TERM
free_kib=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((bytes / 1024 + 65536)) ]; then
  echo "not enough room in $scratch for a $bytes-byte file"
  exit 2
fi
data=$scratch/veskar.dat

# Records as veskar writes them, in date order: 320 callers (labels cut from
# names as veskar cuts them), doors 1 to 40, the low numbers used most.
echo "making $bytes bytes of usage records in $data ..."
awk -v target="$bytes" 'BEGIN {
  srand(7)
  split("ADAMS BAKER CLARK DAVIS EVANS FROST GREEN HAYES IRWIN JONES KELLY LEWIS MOORE NOLAN OWENS PRICE QUINN REYES SMITH TAYLOR", last, " ")
  split("AL BO CY DI ED FAY GUS HAL IDA JO KAY LEO MAE NED OLA PAT", first, " ")
  n = 0
  for (i = 1; i <= 16; i++) for (j = 1; j <= 20; j++) { name = first[i] " " last[j]; label[++n] = substr(name, 3, length(name) - 5) }
  size = 0; year = 1990; month = 1; day = 1
  while (size < target) {
    if (rand() < 0.0005 && ++day > 28) { day = 1; if (++month > 12) { month = 1; year++ } }
    start = int(rand() * 1440); minutes = int(rand() * rand() * 120); finish = (start + minutes) % 1440
    line = sprintf("\"%02d-%02d-%04d\",\"%02d:%02d\",\"%02d:%02d\",%d,%d,\"%s\"\r\n", month, day, year,
                   int(start / 60), start % 60, int(finish / 60), finish % 60, minutes,
                   int(rand() * rand() * 40) + 1, label[int(rand() * n) + 1])
    printf "%s", line
    size += length(line)
  }
}' >"$data"
echo "$(wc -l <"$data") records, $(wc -c <"$data") bytes"

awk_command="awk -F, '{ v[\$5]++; m[\$5] += \$4 } END { for (d in v) print d, v[d], m[d] }' $data"
report_command="$report --report doors --format csv $data"

# Both work out the same totals. (The third command, every report, is timed
# for comparison only.)
sh -c "$awk_command" | sort -n >"$scratch/awk.out"
$report --report doors --format csv "$data" | awk -F, '$1 == "door" { print $2, $3, $4 }' | sort -n >"$scratch/report.out"
cmp -s "$scratch/awk.out" "$scratch/report.out" || { echo "the two disagree on the per-door totals"; exit 1; }

echo "awk is $(readlink -f "$(command -v awk)")"
hyperfine --warmup 1 --runs "$runs" --export-csv "$scratch/times.csv" \
  -n awk "$awk_command" -n veskar-report "$report_command" -n veskar-report-all "$report $data"

median() { awk -F, -v name="$1" '$1 == name { print $4 }' "$scratch/times.csv"; }
awk_median=$(median awk)
report_median=$(median veskar-report)
all_median=$(median veskar-report-all)

/usr/bin/time -v "$report" "$data" >/dev/null 2>"$scratch/time.txt"
peak_kib=$(awk -F': ' '/Maximum resident set size/ { print $2 }' "$scratch/time.txt")

awk -v a="$awk_median" -v r="$report_median" -v all="$all_median" -v kib="$peak_kib" 'BEGIN {
  ratio = a / r; mib = kib / 1024
  printf "median per-door totals: awk %.3f s, veskar-report %.3f s (all four reports: %.3f s)\n", a, r, all
  printf "speed: veskar-report %.1f times faster than awk (goal: at least 5)  %s\n", ratio, (ratio >= 5 ? "met" : "NOT MET")
  printf "peak memory, all four reports: %.1f MiB (goal: under 16 MiB)  %s\n", mib, (mib < 16 ? "met" : "NOT MET")
  exit ((ratio >= 5 && mib < 16) ? 0 : 1)
}'
