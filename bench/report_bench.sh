#!/bin/sh
# veskar-report against the tools a sysop with gigabytes of usage data would
# pick instead: DuckDB (@duckdb/node-api from the npm registry, one GROUP BY
# GROUPING SETS query over read_csv) and mawk computing the same four
# tables. Prints each figure with its goal and PASS or FAIL:
#
#   1  all four reports over 1 GiB (5,000 callers, ten years, 40 doors):
#      DuckDB on all cores / veskar-report with its default workers
#   2  the same, DuckDB on one thread / veskar-report -j 1
#   3  the same, mawk / veskar-report with its default workers
#   4  a million distinct callers (256 MiB): DuckDB on all cores /
#      veskar-report with its default workers
#   5  peak resident memory of veskar-report on the million callers
#   6  peak resident memory of veskar-report on the 1 GiB file
#   7  the visits export of 1 GiB to CSV (-r visits -f csv) on all cores /
#      the full report on all cores
#   8  the same on one core (-j 1), for information
#   9  peak resident memory of the export of 1 GiB
#  10  DuckDB's load of the export (read_csv into a table) on all cores, and
#      the export and load together against DuckDB's query over the raw file,
#      for information
#
# A ratio is the median over paired runs (the two commands one after the
# other, in turns first), so that a change of machine load strikes both
# alike. veskar-report is timed as a whole process writing its text report
# to /dev/null; DuckDB by its query alone, without starting node and DuckDB.
# Before the timing, DuckDB's and mawk's totals per door, caller, day and
# hour are checked against veskar-report's CSV, and so are DuckDB's totals
# per door, caller and day of the export it loaded.
#
# Usage: bench/report_bench.sh     (exit status 1 if a goal fails, 2 if it cannot run)
# Environment: REPORT=path of veskar-report (default build/report/veskar-report,
# else a Release build into build-bench), BENCH_PAIRS (default 7), TMPDIR.
# It makes its files (3.2 GiB, the export's CSV among them) and installs DuckDB in a scratch directory and
# removes them at the end. As root it installs what it needs and is missing
# with apt-get. Not part of scripts/test.sh: it takes some four minutes.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd -P)
pairs=${BENCH_PAIRS:-7}

missing=""
for pair in python3:python3 mawk:mawk node:nodejs npm:npm /usr/bin/time:time; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
done
if [ -n "$missing" ]; then
  [ "$(id -u)" = 0 ] || { echo "bench: missing:$missing (run as root to install them)" >&2; exit 2; }
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q $missing >/dev/null || { apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; }
fi
report=${REPORT:-$repo/build/report/veskar-report}
if [ ! -x "$report" ]; then
  echo "building veskar-report (Release) into build-bench"
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release -DVESKAR_TESTS=OFF >/dev/null
  cmake --build "$repo/build-bench" --target veskar-report -j 8 >/dev/null
  report=$repo/build-bench/report/veskar-report
fi

scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskar-report-bench.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
trap 'exit 130' INT TERM
free_kib=$(df -Pk "$scratch" | awk 'NR == 2 { print $4 }')
if [ "$free_kib" -lt $((3500 * 1024)) ]; then
  echo "bench: not enough room in $scratch (3.5 GiB needed)" >&2
  exit 2
fi

# --- data ------------------------------------------------------------------
# Records as veskar writes them, in date order over ten years, doors 1 to
# 40 (the low numbers used most), callers drawn at random.
make_data() { # callers bytes file
  mawk -v callers="$1" -v target="$2" 'BEGIN {
    srand(7)
    split("AL BO CY DI ED FAY GUS HAL IDA JO KAY LEO MAE NED OLA PAT RAY SUE TED UMA VAL WES XAV YUL ZOE ABE BEA CAL DOT ELI FLO GIL HUB IVY JED KIT LOU MAX NAN OTT PIA QUE ROY SAL TAB UDO VIC WIN XIA YAS", first, " ")
    split("ADAMS BAKER CLARK DAVIS EVANS FROST GREEN HAYES IRWIN JONES KELLY LEWIS MOORE NOLAN OWENS PRICE QUINN REYES SMITH TAYLOR", last, " ")
    for (i = 0; i < callers; i++)
      label[i] = callers <= 5000 ? first[i % 50 + 1] " " last[int(i / 50) % 20 + 1] (i >= 1000 ? " " int(i / 1000) : "") \
                                 : sprintf("CALLER %07d", i)
    split("31 28 31 30 31 30 31 31 30 31 30 31", mdays, " ")
    per_day = target / (callers <= 5000 ? 48.7 : 52) / 3652
    size = 0; year = 1990; month = 1; day = 1; n = 0
    while (size < target) {
      if (++n > per_day) {
        n = 0
        if (++day > mdays[month] + (month == 2 && year % 4 == 0)) { day = 1; if (++month > 12) { month = 1; year++ } }
      }
      start = int(rand() * 1440); minutes = int(rand() * rand() * 120); finish = (start + minutes) % 1440
      line = sprintf("\"%02d-%02d-%04d\",\"%02d:%02d\",\"%02d:%02d\",%d,%d,\"%s\"\r\n", month, day, year,
                     int(start / 60), start % 60, int(finish / 60), finish % 60, minutes,
                     int(rand() * rand() * 40) + 1, label[int(rand() * callers)])
      printf "%s", line
      size += length(line)
    }
  }' >"$3"
}
echo "making the usage data files in $scratch ..."
make_data 5000 1073741824 "$scratch/gib.dat"
make_data 1000000 268435456 "$scratch/million.dat"

# --- DuckDB ------------------------------------------------------------------
echo "installing @duckdb/node-api from the npm registry ..."
mkdir "$scratch/duckdb"
(cd "$scratch/duckdb" && npm install --silent --no-audit --no-fund @duckdb/node-api >/dev/null 2>&1) ||
  { echo "bench: npm install @duckdb/node-api failed" >&2; exit 2; }
cat >"$scratch/duckdb/query.mjs" <<'EOF'
// node query.mjs FILE THREADS|all [rows]: runs the query, prints its time
// on standard error and, with rows, its rows on standard output.
import { DuckDBInstance } from '@duckdb/node-api';
const [file, threads, rows] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', threads === 'all' ? {} : { threads });
const db = await instance.connect();
const started = performance.now();
const result = await db.runAndReadAll(`
  SELECT grouping(door, caller, day, hour) AS kind, door, caller, day, hour,
         count(*) AS visits, sum(minutes) AS minutes
  FROM (SELECT date AS day, least(CAST(substr(start, 1, 2) AS INTEGER), 23) AS hour, minutes, door, caller
        FROM read_csv('${file}', header = false, quote = '"', escape = '"',
                      columns = {'date': 'VARCHAR', 'start': 'VARCHAR', 'finish': 'VARCHAR',
                                 'minutes': 'INTEGER', 'door': 'INTEGER', 'caller': 'VARCHAR'}))
  GROUP BY GROUPING SETS ((door), (caller), (day), (hour))`);
const all = result.getRows();
console.error(`query ${((performance.now() - started) / 1000).toFixed(4)}`);
if (rows) for (const row of all) console.log(row.map(String).join('\t'));
EOF

cat >"$scratch/duckdb/load.mjs" <<'EOF'
// node load.mjs CSV THREADS|all [totals]: loads the visits export into a
// table as README shows, prints the load's time on standard error and,
// with totals, the visits and minutes per door, caller and day.
import { DuckDBInstance } from '@duckdb/node-api';
const [file, threads, totals] = process.argv.slice(2);
const instance = await DuckDBInstance.create(':memory:', threads === 'all' ? {} : { threads });
const db = await instance.connect();
const started = performance.now();
await db.run(`CREATE TABLE visits AS SELECT * FROM read_csv('${file}')`);
console.error(`load ${((performance.now() - started) / 1000).toFixed(4)}`);
if (totals)
  for (const [kind, key] of [['door', 'CAST(door AS VARCHAR)'], ['caller', 'caller'], ['day', 'CAST(date AS VARCHAR)']])
    for (const row of (await db.runAndReadAll(`SELECT ${key}, count(*), sum(minutes) FROM visits GROUP BY ALL`)).getRows())
      console.log([kind, ...row.map(String)].join('\t'));
EOF

# --- mawk: the same four tables -----------------------------------------------
cat >"$scratch/tables.awk" <<'EOF'
BEGIN { FS = "," }
{
  sub(/\r$/, "")
  door = $5 + 0; caller = substr($6, 2, length($6) - 2); day = substr($1, 2, 10); hour = substr($2, 2, 2) + 0
  if (hour == 24) hour = 23
  dv[door]++; dm[door] += $4; cv[caller]++; cm[caller] += $4; yv[day]++; ym[day] += $4; hv[hour]++; hm[hour] += $4
}
END {
  for (k in dv) print "door\t" k "\t" dv[k] "\t" dm[k]
  for (k in cv) print "caller\t" k "\t" cv[k] "\t" cm[k]
  for (k in yv) print "day\t" k "\t" yv[k] "\t" ym[k]
  for (k in hv) print "hour\t" k "\t" hv[k] "\t" hm[k]
}
EOF

# --- check, time and tell ------------------------------------------------------------
export REPORT_BIN="$report" SCRATCH="$scratch" PAIRS="$pairs"
python3 - <<'EOF'
import csv, io, os, statistics, subprocess, sys, time

report, scratch, pairs = os.environ["REPORT_BIN"], os.environ["SCRATCH"], int(os.environ["PAIRS"])
gib, million = f"{scratch}/gib.dat", f"{scratch}/million.dat"
query = ["node", f"{scratch}/duckdb/query.mjs"]
mawk = ["mawk", "-f", f"{scratch}/tables.awk"]

def iso(date):  # mm-dd-yyyy to yyyy-mm-dd
    return f"{date[6:10]}-{date[0:2]}-{date[3:5]}"

def totals_of_report(path):
    out = subprocess.run([report, "-f", "csv", "-n", "0", path], capture_output=True, text=True, check=True).stdout
    rows = csv.reader(io.StringIO(out))
    next(rows)
    return {(kind, key): (int(visits), int(minutes)) for kind, key, visits, minutes, *_ in rows if int(visits) > 0}

def totals_of_duckdb(path):
    out = subprocess.run(query + [path, "all", "rows"], capture_output=True, text=True, check=True).stdout
    kinds = {"7": "door", "11": "caller", "13": "day", "14": "hour"}
    totals = {}
    for line in out.splitlines():
        kind, door, caller, day, hour, visits, minutes = line.split("\t")
        kind = kinds[kind]
        key = {"door": door, "caller": caller, "day": iso(day) if kind == "day" else day, "hour": hour}[kind]
        totals[(kind, key)] = (int(visits), int(minutes))
    return totals

def totals_of_mawk(path):
    out = subprocess.run(mawk + [path], capture_output=True, text=True, check=True).stdout
    totals = {}
    for line in out.splitlines():
        kind, key, visits, minutes = line.split("\t")
        totals[(kind, iso(key) if kind == "day" else key)] = (int(visits), int(minutes))
    return totals

visits_csv = f"{scratch}/visits.csv"
load = ["node", f"{scratch}/duckdb/load.mjs"]
export = [report, "-r", "visits", "-f", "csv"]
with open(visits_csv, "wb") as out:
    subprocess.run(export + [gib], stdout=out, check=True)

def totals_of_loaded(path):
    out = subprocess.run(load + [path, "all", "totals"], capture_output=True, text=True, check=True).stdout
    return {(kind, key): (int(visits), int(minutes))
            for kind, key, visits, minutes in (line.split("\t") for line in out.splitlines())}

for path in (gib, million):
    ours = totals_of_report(path)
    checks = [("DuckDB", totals_of_duckdb(path))] + ([("mawk", totals_of_mawk(path))] if path == gib else [])
    for name, theirs in checks:
        if theirs != ours:
            wrong = sorted(set(theirs.items()) ^ set(ours.items()))[:5]
            sys.exit(f"bench: {name} and veskar-report disagree on {os.path.basename(path)}: {wrong}")
    print(f"{os.path.basename(path)}: {len(ours)} totals per door, caller, day and hour, the same in DuckDB"
          + (" and mawk" if path == gib else ""))
ours = {key: value for key, value in totals_of_report(gib).items() if key[0] != "hour"}
if totals_of_loaded(visits_csv) != ours:
    sys.exit("bench: DuckDB's totals of the visits export differ from veskar-report's")
print(f"visits.csv: {len(ours)} totals per door, caller and day, the same in DuckDB's load of the export")

def seconds(command):
    started = time.perf_counter()
    subprocess.run(command, stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - started

def duckdb_seconds(path, threads):
    err = subprocess.run(query + [path, threads], capture_output=True, text=True, check=True).stderr
    return float(err.split()[-1])

def paired(theirs, ours, n):
    """The median of theirs / ours over n pairs, and each side's median."""
    a, b, ratios = [], [], []
    for i in range(n):
        if i % 2 == 0:
            x, y = theirs(), ours()
        else:
            y, x = ours(), theirs()
        a.append(x); b.append(y); ratios.append(x / y)
    return statistics.median(ratios), statistics.median(a), statistics.median(b)

def peak_kib(command):
    runs = []
    for _ in range(3):
        err = subprocess.run(["/usr/bin/time", "-v"] + command, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                             text=True, check=True).stderr
        runs.append(int(next(l for l in err.splitlines() if "Maximum resident" in l).split(":")[1]))
    return statistics.median(runs)

seconds([report, gib])  # the file in the page cache
load_before = os.getloadavg()[0]
figures = []
r, d, v = paired(lambda: duckdb_seconds(gib, "all"), lambda: seconds([report, gib]), pairs)
figures.append(("1", "1 GiB, all cores: DuckDB / veskar-report", r, ">=", 4, f"DuckDB {d:.3f} s, veskar-report {v:.3f} s"))
r, d, v = paired(lambda: duckdb_seconds(gib, "1"), lambda: seconds([report, "-j", "1", gib]), pairs)
figures.append(("2", "1 GiB, one thread: DuckDB / veskar-report -j 1", r, ">=", 5, f"DuckDB {d:.3f} s, veskar-report {v:.3f} s"))
r, d, v = paired(lambda: seconds(mawk + [gib]), lambda: seconds([report, gib]), 3)
figures.append(("3", "1 GiB: mawk / veskar-report", r, ">=", 20, f"mawk {d:.3f} s, veskar-report {v:.3f} s"))
r, d, v = paired(lambda: duckdb_seconds(million, "all"), lambda: seconds([report, million]), pairs)
figures.append(("4", "a million callers, all cores: DuckDB / veskar-report", r, ">=", 2, f"DuckDB {d:.3f} s, veskar-report {v:.3f} s"))
r, e, v = paired(lambda: seconds(export + [gib]), lambda: seconds([report, gib]), pairs)
figures.append(("7", "1 GiB to CSV, all cores: export / full report", r, "<=", 2, f"export {e:.3f} s, full report {v:.3f} s"))
r1, e1, v1 = paired(lambda: seconds(export + ["-j", "1", gib]), lambda: seconds([report, "-j", "1", gib]), 3)
figures.append(("8", "1 GiB to CSV, one core: export / full report", r1, "", None,
                f"export {e1:.3f} s, full report {v1:.3f} s"))

def load_seconds():
    err = subprocess.run(load + [visits_csv, "all"], capture_output=True, text=True, check=True).stderr
    return float(err.split()[-1])

loads = sorted(load_seconds() for _ in range(3))
raw = sorted(duckdb_seconds(gib, "all") for _ in range(3))
million_mib = peak_kib([report, million]) / 1024
gib_mib = peak_kib([report, gib]) / 1024
export_mib = peak_kib(export + [gib]) / 1024
duck_mib = peak_kib(query + [million, "all"]) / 1024
load_after = os.getloadavg()[0]

print(f"machine: {os.cpu_count()} cores, {os.uname().sysname} {os.uname().release}, "
      f"load average {load_before:.2f} before the timing, {load_after:.2f} after")
print(f"timing: {pairs} paired runs (mawk 3), medians\n")
print(f"    {'figure':<56} {'measured':<12} {'goal':<12}")
failed = False
figures += [("5", "peak memory, a million callers (MiB)", million_mib, "<", 512, None),
            ("6", "peak memory, 1 GiB (MiB)", gib_mib, "<", 64, None),
            ("9", "peak memory, the export of 1 GiB (MiB)", export_mib, "<", 64, None),
            ("10", "DuckDB's load of the export, all cores (s)", loads[1], "", None,
             f"export {e:.3f} s + load {loads[1]:.3f} s = {e + loads[1]:.3f} s; "
             f"DuckDB's query over the raw file {raw[1]:.3f} s, veskar-report's full report {v:.3f} s")]
compare = {">=": lambda a, b: a >= b, "<=": lambda a, b: a <= b, "<": lambda a, b: a < b}
for number, what, value, op, goal, detail in sorted(figures, key=lambda f: int(f[0])):
    ok = goal is None or compare[op](value, goal)
    failed |= not ok
    verdict = "" if goal is None else "PASS" if ok else "FAIL"
    print(f"{number:<3} {what:<56} {value:<12.2f} {op + ' ' + str(goal) if goal else '':<12} {verdict}")
    if detail:
        print(f"    {detail}")
print(f"    DuckDB's peak memory on the million callers: {duck_mib:.0f} MiB")
sys.exit(1 if failed else 0)
EOF
