#!/bin/sh
# The visits export as DuckDB reads it: two nodes' usage data files of
# 10,000 visits in all (labels in code page 437, Latin-1 and UTF-8, with
# quotes, commas and blanks at the ends; visits past midnight and at 24:00;
# torn records with the next glued on, junk lines, records that a
# spreadsheet saved again, data after an end mark; door names with a quote
# and a comma, doors without) exported as CSV and as
# JSON Lines, loaded by DuckDB with read_csv('visits.csv') and read_json as
# they are, and summed up per door, per caller and per day: the totals must
# be those of veskar-report's own CSV report. The columns must come out as
# the types README promises, and README's query and Parquet copy must run.
#
# Usage: duckdb_test.sh VESKAR_REPORT_BINARY CACHE_DIRECTORY
# DuckDB's node package (@duckdb/node-api) is installed from the npm
# registry once into CACHE_DIRECTORY (in the build tree). Exits 77 (skipped)
# with the reason when node, npm or python3 is missing or the registry
# cannot be reached.
set -eu
report=$1
cache=$2

skip() {
  echo "SKIP: $*"
  exit 77
}
for tool in node npm python3; do
  command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed (Debian: nodejs, npm, python3)"
done
scratch=$(mktemp -d "${TMPDIR:-/tmp}/veskar-duckdb.XXXXXX")
trap 'rm -rf "$scratch"' EXIT

# Installed into a directory of its own and renamed into place, so that a
# run stopped halfway leaves no half of it; where the build tree cannot be
# written (another user's), into the scratch directory.
duckdb=$cache
if [ ! -f "$cache/node_modules/@duckdb/node-api/package.json" ]; then
  if mkdir -p "$(dirname "$cache")" 2>/dev/null && [ -w "$(dirname "$cache")" ]; then
    target=$cache.$$
  else
    target=$scratch/duckdb
    duckdb=$target
  fi
  mkdir -p "$target"
  if ! timeout 300 npm install --prefix "$target" --loglevel=error --no-audit --no-fund @duckdb/node-api \
    >"$scratch/npm.log" 2>&1; then
    rm -rf "$target"
    skip "npm could not install @duckdb/node-api (is the npm registry reachable?): $(grep -v "^ *$" "$scratch/npm.log" | head -n 1)"
  fi
  [ "$target" = "$duckdb" ] || mv "$target" "$cache" 2>/dev/null || rm -rf "$target"
fi

# --- the usage data ------------------------------------------------------------
mkdir "$scratch/node1" "$scratch/node2"
python3 - "$scratch" <<'EOF'
import random, sys
random.seed(25)
scratch = sys.argv[1]
labels = [b"Jane Q Public", b"BOB", b"J\x81RGEN M\x94LLER", b"Ren\xe9e Fa\xefth", "Zoë Ågren".encode(),
          b"Dirk \"Hammer\", Jr", b"  Ana Lima ", b"SMITH, JOHN", b"\xc9mile \xabZola\xbb", b"\xb0\xb1\xb2 box",
          "日本語の名前".encode(), b"back\\slash", b"x"] + [b"CALLER %d" % i for i in range(60)]
def record(day, start, minutes, door, label, quoted=True):
    finish = (start + minutes) % 1440
    date, s, f = "03-%02d-2026" % day, "%02d:%02d" % divmod(start, 60), "%02d:%02d" % divmod(finish, 60)
    if quoted:
        return b'"%s","%s","%s",%d,%d,"%s"' % (date.encode(), s.encode(), f.encode(), minutes, door, label)
    return b"%s,%s,%s,%d,%d,%s" % (date.encode(), s.encode(), f.encode(), minutes, door, label)
for node, visits in (("node1", 6000), ("node2", 4000)):
    out = []
    for i in range(visits):
        start = 1440 if i % 500 == 7 else random.randrange(1440)
        label = random.choice(labels)
        resaved = i % 97 == 5 and b"," not in label and b'"' not in label  # as a spreadsheet saves it: bare
        line = record(1 + i * 28 // visits, start, random.randrange(120), random.choice([3, 5, 7, 7, 12, 40]),
                      label, quoted=not resaved)
        if i % 211 == 3 and not resaved:
            line = b'"03-01-2026","10:0' + line  # torn, the next glued on
        out.append(line + (b"\n" if i % 7 == 0 else b"\r\n"))
        if i % 331 == 9:
            out.append(b"not a record\r\n")
    out.append(b"\x1a" + b'"03-01-2026","10:00","10:10",10,3,"after the end"\r\n' if node == "node2" else b"")
    open(f"{scratch}/{node}/veskar.dat", "wb").write(b"".join(out))
EOF
printf '3 Trade Wars\n5 Legend of the Red Dragon\n7 Barren Realms "Elite", v2\n' >"$scratch/doors.txt"
inputs="--door-names $scratch/doors.txt $scratch/node1/veskar.dat $scratch/node2/veskar.dat"
status=0
"$report" -q -r visits -f csv $inputs >"$scratch/visits.csv" || status=$?
[ "$status" = 1 ] || { echo "FAIL: the CSV export ended with status $status, not 1 (lines skipped)"; exit 1; }
"$report" -q -r visits -f json $inputs >"$scratch/visits.jsonl" || status=$?
"$report" -q -f csv -r doors,callers,days -n 0 $inputs >"$scratch/report.csv" || status=$?

# --- DuckDB ---------------------------------------------------------------------
cat >"$scratch/load.cjs" <<'EOF'
// node load.cjs DUCKDB_DIRECTORY SCRATCH: the rows loaded as they are, the
// columns' types and the totals on standard output, a line each.
const { DuckDBInstance } = require(process.argv[2] + '/node_modules/@duckdb/node-api');
const scratch = process.argv[3];
(async () => {
  const db = await (await DuckDBInstance.create(':memory:')).connect();
  const rows = async (sql) => (await db.runAndReadAll(sql)).getRows().map((row) => row.map(String).join('\t'));
  await db.run(`CREATE TABLE visits AS SELECT * FROM read_csv('${scratch}/visits.csv')`);
  await db.run(`CREATE TABLE json_visits AS SELECT * FROM read_json('${scratch}/visits.jsonl')`);
  for (const table of ['visits', 'json_visits'])
    for (const line of await rows(`SELECT column_name, data_type FROM information_schema.columns
                                   WHERE table_name = '${table}' ORDER BY ordinal_position`))
      console.log(`type\t${table}\t${line}`);
  for (const table of ['visits', 'json_visits'])
    for (const [kind, key] of [['door', 'CAST(door AS VARCHAR)'], ['caller', 'caller'], ['day', 'CAST(date AS VARCHAR)']])
      for (const line of await rows(`SELECT ${key}, count(*), sum(minutes) FROM ${table} GROUP BY ALL`))
        console.log(`total\t${table}\t${kind}\t${line}`);
  // README's query and its Parquet copy.
  for (const line of await rows(`SELECT door, any_value(door_name) AS name, count(*) AS visits, sum(minutes) AS minutes,
                                        count(DISTINCT node) AS boards
                                 FROM read_csv('${scratch}/visits.csv') GROUP BY door ORDER BY minutes DESC LIMIT 10`))
    console.log(`top\t${line}`);
  await db.run(`COPY (SELECT * FROM read_csv('${scratch}/visits.csv')) TO '${scratch}/visits.parquet' (FORMAT parquet)`);
  for (const line of await rows(`SELECT count(*), sum(minutes) FROM '${scratch}/visits.parquet'`))
    console.log(`parquet\t${line}`);
})().catch((error) => {
  console.error(error.message);
  process.exit(1);
});
EOF
node "$scratch/load.cjs" "$duckdb" "$scratch" >"$scratch/duckdb.out" 2>"$scratch/duckdb.err" ||
  { echo "FAIL: DuckDB could not load the export: $(cat "$scratch/duckdb.err")"; exit 1; }

# --- the comparison ------------------------------------------------------------------
python3 - "$scratch" <<'EOF'
import csv, sys
scratch = sys.argv[1]
report = {}
with open(f"{scratch}/report.csv", newline="", encoding="utf-8") as f:
    for kind, key, visits, minutes, *_ in list(csv.reader(f))[1:]:
        if int(visits) > 0:  # labels of the same characters are one caller in an engine
            v, m = report.get((kind, key), (0, 0))
            report[(kind, key)] = (v + int(visits), m + int(minutes))
types, totals, top, parquet = {}, {"visits": {}, "json_visits": {}}, [], None
for line in open(f"{scratch}/duckdb.out", encoding="utf-8").read().split("\n")[:-1]:
    what, *fields = line.split("\t")
    if what == "type":
        types.setdefault(fields[0], []).append(tuple(fields[1:]))
    elif what == "total":
        table, kind, key, visits, minutes = fields
        totals[table][(kind, key)] = (int(visits), int(minutes))
    elif what == "top":
        top.append(fields)
    elif what == "parquet":
        parquet = tuple(map(int, fields))
failed = []
expected_types = [("node", "VARCHAR"), ("date", "DATE"), ("start", "TIMESTAMP"), ("finish", "TIMESTAMP"),
                  ("minutes", "BIGINT"), ("door", "BIGINT"), ("door_name", "VARCHAR"), ("caller", "VARCHAR"),
                  ("file", "VARCHAR"), ("line", "BIGINT")]
for table in ("visits", "json_visits"):
    if types.get(table) != expected_types:
        failed.append(f"{table}: the columns are {types.get(table)}")
    if totals[table] != report:
        wrong = sorted(set(totals[table].items()) ^ set(report.items()))[:6]
        failed.append(f"{table}: {len(totals[table])} totals, the report has {len(report)}; differing: {wrong}")
visits = sum(v for (kind, _), (v, m) in report.items() if kind == "door")
minutes = sum(m for (kind, _), (v, m) in report.items() if kind == "door")
if visits < 9900 or parquet != (visits, minutes):
    failed.append(f"{visits} visits in the report; the Parquet copy has {parquet}")
if len(top) != 5 or top[0][4] != "2":
    failed.append(f"the top doors across boards: {top}")
if failed:
    print("FAIL:\n" + "\n".join(failed))
    sys.exit(1)
print(f"ok: DuckDB's totals of {visits} visits per door, caller and day, from the CSV and the JSON Lines,"
      f" are the report's ({len(report)} rows)")
EOF
