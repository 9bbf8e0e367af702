#!/bin/sh
# Measures what a finish-mode run of veskar costs, side by side with the
# floor (bench/floor.c, a C program that makes the system calls of the
# finish-mode run through the C library and nothing else: no program doing
# the job that way can cost less here), an empty process (/bin/true) and the
# same job done by a shell script, and prints each figure with its goal and
# PASS or FAIL:
#
#   1  median wall time of a finish-mode run / the floor's (hyperfine);
#      beside it, both / /bin/true's
#   1b the same run in a home directory of long names (the dot rule puts a
#      dot in them) with TZ naming a zone that changes its clocks / in one of
#      short names with TZ=UTC
#   1c the same run with TZ naming that zone / with TZ not set (a figure)
#   2  median wall time of the shell script / finish-mode run (hyperfine);
#      beside it the same for the script without its sync
#   3  median wall time with a 4 GiB usage log and data file, and with a
#      100 MB information file, and with an 8 GiB information file of
#      filler (sparse, zero bytes: it holds no field), each / the same run
#      with 0-byte files; beside it the filler file / one of 16 zero bytes
#   4  system calls beyond /bin/true's with long names and TZ set (strace
#      -f -c); the calls and bytes read with 4 GiB files / ordinary ones; the
#      calls and directory bytes with long names below a directory of 10
#      entries / of 5,000
#   5  instructions / /bin/true's (valgrind --tool=callgrind), a figure
#   6  peak resident memory / the floor's (bench/peak_rss.c: the high-water
#      mark that the kernel holds for the process when it exits)
#
# Usage: bench/run.sh            (from anywhere; exit status 1 if a goal fails)
# Environment: VESKAR=path of the binary (default build/veskar, else a Release
# build into build-bench), BENCH_RUNS (runs per command, default 2000),
# BENCH_ROUNDS (default 50). The runs are taken in rounds, each round one
# hyperfine call over all the commands of a figure, and a ratio is the
# median over the rounds of the ratio of the medians within a round, so
# that a change of machine load during the run strikes both sides alike.
# As root it installs what it needs and is missing with apt-get.
set -eu
cd "$(dirname "$0")/.."
repo=$(pwd -P)
runs=${BENCH_RUNS:-2000}
rounds=${BENCH_ROUNDS:-50}
per_round=$(((runs + rounds - 1) / rounds))
warmup=30 # per command and round

# --- tools -------------------------------------------------------------------
missing=""
for pair in hyperfine:hyperfine strace:strace valgrind:valgrind python3:python3 truncate:coreutils awk:mawk cc:gcc; do
  command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
done
if [ ! -x "${VESKAR:-$repo/build/veskar}" ]; then
  for pair in cmake:cmake c++:g++ make:make; do
    command -v "${pair%%:*}" >/dev/null 2>&1 || missing="$missing ${pair#*:}"
  done
fi
if [ -n "$missing" ]; then
  if [ "$(id -u)" != 0 ]; then
    echo "bench: missing:$missing (run as root to install them, or install them)" >&2
    exit 2
  fi
  echo "installing:$missing"
  export DEBIAN_FRONTEND=noninteractive
  apt-get install -y -q $missing >/dev/null || { apt-get update -q >/dev/null && apt-get install -y -q $missing >/dev/null; }
fi

veskar=${VESKAR:-$repo/build/veskar}
if [ ! -x "$veskar" ]; then
  echo "building veskar (Release) into build-bench"
  cmake -S "$repo" -B "$repo/build-bench" -DCMAKE_BUILD_TYPE=Release -DVESKAR_TESTS=OFF >/dev/null
  cmake --build "$repo/build-bench" --target veskar -j 2 >/dev/null
  veskar=$repo/build-bench/veskar
fi
sysop=$repo/bench/sysop.sh
true_bin=/bin/true

# --- files ---------------------------------------------------------------------
# A directory name that the program's own path rules take as it is: no more
# than eight characters before its dot.
work=$(mktemp -d "${TMPDIR:-/tmp}/vkb.XXXXXX")
trap 'rm -rf "$work"' EXIT
trap 'exit 130' INT TERM
work=$(cd "$work" && pwd -P)
floor=$work/floor
${CC:-cc} -O2 -o "$floor" "$repo/bench/floor.c"
${CC:-cc} -O2 -o "$work/peak_rss" "$repo/bench/peak_rss.c"
giant=4294967296 # 4 GiB
info_size=100000000

# An information file of the usual kind: the caller's name first, then
# the host's other lines, some 700 bytes in all.
host_info() {
  awk 'BEGIN {
    printf "JOHN DOE\r\nSPRINGFIELD, ST\r\n"
    for (i = 1; i <= 30; i++) printf "HOST SETTING %02d,%d,%d\r\n", i, i * 7, i * 13
  }'
}
# Usage history: lines and records of earlier visits.
usage_history() {
  awk -v kind="$1" 'BEGIN {
    for (i = 0; i < 300; i++) {
      d = sprintf("%02d-%02d-2026", i % 12 + 1, i % 28 + 1)
      s = sprintf("%02d:%02d", i % 24, i % 60); f = sprintf("%02d:%02d", (i + 1) % 24, i % 60)
      if (kind == "log") printf "%-12s%-7s%-6s%3d  %-27s%s\r\n", d, s, f, 60, i % 9 + 1, "HN "
      else printf "\"%s\",\"%s\",\"%s\",%d,%d,\"%s\"\r\n", d, s, f, 60, i % 9 + 1, "HN "
    }
  }'
}
start_record() { printf '"10:05",605\r\n'; }

# A home directory of long names, as a host lays out its nodes: the dot rule
# makes BULLETIN.-BOARD-NODES and NODE-NUM.BER-ONE of them, which name
# nothing; the program must find the names as written.
long=bulletin-board-nodes/node-number-one
mkdir "$work/bulletin-board-nodes"
for case in ord zero big info filler fill16 $long; do
  mkdir "$work/$case"
  start_record >"$work/$case/veskar.tmp"
  host_info >"$work/$case/veskar.bbs"
  : >"$work/$case/veskar.log"
  : >"$work/$case/veskar.dat"
done
for case in ord $long; do
  usage_history log >"$work/$case/veskar.log"
  usage_history dat >"$work/$case/veskar.dat"
done
zone=Europe/Berlin
[ -r "/usr/share/zoneinfo/$zone" ] || zone=Etc/UTC

# 4 GiB usage log and data file, sparse, ending in a CR LF like any log.
big_ok=yes
for f in veskar.log veskar.dat; do
  if truncate -s $((giant - 2)) "$work/big/$f" 2>/dev/null && printf '\r\n' >>"$work/big/$f" &&
    [ "$(du -k "$work/big/$f" | cut -f1)" -lt 1024 ]; then :; else big_ok=no; fi
done
if [ "$big_ok" = no ]; then
  echo "bench: the file system of $work cannot hold a sparse 4 GiB file; the 4 GiB figures are skipped" >&2
  rm -f "$work/big/veskar.log" "$work/big/veskar.dat"
fi

# 100 MB information file whose first field is short: written out when there
# is room for it, sparse otherwise.
avail_kb=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
{
  printf 'JOHN DOE\r\n'
  if [ "$avail_kb" -gt $((4 * info_size / 1024)) ]; then
    yes 'SPRINGFIELD, ST,HOST SETTING,12,34,56,78,90,A LINE OF THE HOST INFORMATION' | head -c $((info_size - 10))
  fi
} >"$work/info/veskar.bbs"
truncate -s "$info_size" "$work/info/veskar.bbs"

# Information files of filler: 8 GiB of zero bytes (sparse), and 16.
: >"$work/filler/veskar.bbs"
truncate -s $((2 * giant)) "$work/filler/veskar.bbs"
head -c 16 /dev/zero >"$work/fill16/veskar.bbs"

# Before each run of figure 3: VKPATH ($work/home) names the case, whose
# usage files are put back to the size they started with.
cat >"$work/reset" <<EOF
#!/bin/sh
ln -sfn "$work/\$1" "$work/home"
case \$1 in
  big) truncate -s $giant "$work/big/veskar.log" "$work/big/veskar.dat" ;;
  *) : >"$work/\$1/veskar.log"; : >"$work/\$1/veskar.dat" ;;
esac
# The cut is put on stable storage here, so that the run's own sync stores
# only what the run wrote.
sync "$work/\$1/veskar.log" "$work/\$1/veskar.dat"
EOF
chmod +x "$work/reset"

# --- helpers -------------------------------------------------------------------
# Times commands with hyperfine in $rounds rounds; each argument is
# "command", "command|prepare command" or "command|prepare command|NAME=value
# ..." (the environment it runs in, beside the bench's). Each round times
# every command after its own warm-up, in forward order in even rounds and
# backward in odd ones, so that neither a change of machine load nor a place
# in the order favours one; commands with an environment of their own are
# timed by a hyperfine call each, the others by one call together. Prints
# for each command, in order, medians over the rounds of: its median wall
# time in a round (seconds), that / the first command's, that / the second
# command's.
timed() {
  python3 - "$work" "$rounds" "$per_round" "$warmup" "$@" <<'EOF'
import json, os, statistics, subprocess, sys
work, rounds, runs, warmup = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
commands = [(arg.split("|") + ["", ""])[:3] for arg in sys.argv[5:]]
times = [[] for _ in commands]
ratios = [([], []) for _ in commands]

def hyperfine(indices, environment):
    args = ["hyperfine", "-N", "--style", "none", "--warmup", warmup, "--runs", runs,
            "--export-json", work + "/timed.json"]
    for i in indices:
        args += ["-n", str(i)]
        if commands[i][1]:
            args += ["--prepare", commands[i][1]]
    args += [commands[i][0] for i in indices]
    env = dict(os.environ)
    for setting in environment.split():
        name, value = setting.split("=", 1)
        env[name] = value
    done = subprocess.run(args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
    if done.returncode != 0:
        sys.exit("bench: hyperfine failed: " + done.stderr)
    return {int(r["command"]): r["median"] for r in json.load(open(work + "/timed.json"))["results"]}

for round in range(rounds):
    order = list(range(len(commands)))
    if round % 2:
        order.reverse()
    medians = {}
    if all(not c[2] for c in commands):
        medians = hyperfine(order, "")
    else:
        for i in order:
            medians.update(hyperfine([i], commands[i][2]))
    for i in range(len(commands)):
        times[i].append(medians[i])
        ratios[i][0].append(medians[i] / medians[0])
        ratios[i][1].append(medians[i] / medians[min(1, len(commands) - 1)])
for i in range(len(commands)):
    print(statistics.median(times[i]), statistics.median(ratios[i][0]), statistics.median(ratios[i][1]))
EOF
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
# PASS when value lies between low and high (either may be empty).
verdict() {
  awk -v v="$1" -v lo="$2" -v hi="$3" 'BEGIN {
    ok = (lo == "" || v + 0 >= lo + 0) && (hi == "" || v + 0 <= hi + 0); print ok ? "PASS" : "FAIL" }'
}
us() { awk -v s="$1" 'BEGIN { printf "%.1f us", s * 1e6 }'; }
failed=0
row() { # figure, what, measured, goal, verdict
  printf '%-3s %-52s %-12s %-12s %s\n' "$1" "$2" "$3" "$4" "$5"
  [ "$5" != FAIL ] || failed=1
}
note() { printf '    %s\n' "$1"; }

# System calls of a whole run (strace -f -c), execve included.
syscalls() {
  strace -f -c -o "$work/strace.count" "$@" >/dev/null
  awk '$NF == "total" { print $4 }' "$work/strace.count"
}
# System calls of a whole run and bytes read from directories, as "calls
# bytes".
directory_reads() {
  strace -f -o "$work/strace.dirs" "$@" >/dev/null
  awk '/^[0-9]+ +[a-z_0-9]+\(/ && !/ resumed>/ { calls++ } /getdents/ && $NF ~ /^[0-9]+$/ { bytes += $NF }
    END { printf "%d %d\n", calls, bytes }' "$work/strace.dirs"
}
# Read calls and bytes read from the files below $work, as "calls bytes".
bytes_read() {
  strace -f -y -e trace=read,pread64,readv,preadv,preadv2 -o "$work/strace.reads" "$@" >/dev/null
  awk -v dir="$work/" 'index($0, "<" dir) && $NF ~ /^[0-9]+$/ { calls++; bytes += $NF }
    END { printf "%d %d\n", calls, bytes }' "$work/strace.reads"
}
instructions() {
  valgrind --tool=callgrind --callgrind-out-file=/dev/null "$@" 2>&1 >/dev/null |
    awk '/Collected :/ { print $NF }'
}
peak_rss_kb() { "$work/peak_rss" "$@"; }
median_of() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# A finish-mode run has to work here before anything is measured.
VKPATH="$work/ord" "$veskar" 3 >/dev/null
if [ "$(wc -l <"$work/ord/veskar.dat")" -ne 301 ]; then
  echo "bench: veskar 3 did not append its record in $work/ord" >&2
  exit 2
fi

load=$(awk '{ print $1 }' /proc/loadavg 2>/dev/null || echo "?")
echo "veskar: $veskar"
echo "machine: $(nproc) cores, $(uname -sr), load average $load"
echo "timing: $((rounds * per_round)) runs of each command in $rounds rounds, each after $warmup warm-up runs"
echo

# --- figures 1 and 2 -----------------------------------------------------------
export VKPATH="$work/ord"
echo "figures 1, 2: bench/floor.c, veskar 3, bench/sysop.sh 3 (with its sync and without), /bin/true (ordinary files, output to /dev/null) ..."
set -- $(timed "$floor" "$veskar 3" "$sysop 3" "$sysop 3||SYSOP_SYNC=no" "$true_bin")
t_floor=$1 t_veskar=$4 r_veskar=$5 t_sysop=$7 r_sysop=$9 t_unsynced=${10} r_unsynced=${12} t_true=${13}
echo "figures 1b, 1c: veskar 3 in a home of short names with TZ=UTC, of long names with TZ=$zone, with TZ=$zone ..."
set -- $(timed "$veskar 3||TZ=UTC" "$veskar 3||VKPATH=$work/$long TZ=$zone" "$veskar 3||TZ=$zone" "$veskar 3")
t_short=$1 t_long=$4 r_long=$5 t_tz=$7 t_unset=${10}

# --- figure 3 ------------------------------------------------------------------
export VKPATH="$work/home"
echo "figure 3: veskar 3 with 0-byte, 4 GiB usage files, a 100 MB information file, 8 GiB and 16 bytes of filler ..."
set -- "$veskar 3|$work/reset zero"
[ "$big_ok" = no ] || set -- "$@" "$veskar 3|$work/reset big"
set -- "$@" "$veskar 3|$work/reset info" "$veskar 3|$work/reset filler" "$veskar 3|$work/reset fill16"
set -- $(timed "$@")
t_zero=$1
[ "$big_ok" = no ] || { t_big=$4 r_big=$5; shift 3; }
t_info=$4 r_info=$5 t_filler=$7 r_filler=$8 t_fill16=${10}

# --- figure 4 ------------------------------------------------------------------
echo "figure 4: strace ..."
calls_true=$(syscalls "$true_bin")
calls_ord=$(VKPATH="$work/ord" syscalls "$veskar" 3)
calls_long_tz=$(VKPATH="$work/$long" TZ=$zone syscalls "$veskar" 3)
# The home's parent directory with 10 entries, then with 5,000.
entries() {
  awk -v dir="$work/bulletin-board-nodes" -v n="$1" 'BEGIN { for (i = 1; i < n; i++) printf "" > (dir "/entry-" i) }'
  ls -A "$work/bulletin-board-nodes" | wc -l
}
entries_ten=$(entries 10)
set -- $(VKPATH="$work/$long" TZ=$zone directory_reads "$veskar" 3)
calls_ten=$1 dir_bytes_ten=$2
entries_crowded=$(entries 5000)
set -- $(VKPATH="$work/$long" TZ=$zone directory_reads "$veskar" 3)
calls_crowded=$1 dir_bytes_crowded=$2
set -- $(VKPATH="$work/ord" bytes_read "$veskar" 3)
reads_ord=$1 bytes_ord=$2
if [ "$big_ok" = yes ]; then
  "$work/reset" big
  calls_big=$(VKPATH="$work/big" syscalls "$veskar" 3)
  "$work/reset" big
  set -- $(VKPATH="$work/big" bytes_read "$veskar" 3)
  reads_big=$1 bytes_big=$2
fi
"$work/reset" info
calls_info=$(VKPATH="$work/info" syscalls "$veskar" 3)
"$work/reset" info
set -- $(VKPATH="$work/info" bytes_read "$veskar" 3)
reads_info=$1 bytes_info=$2
"$work/reset" zero
set -- $(VKPATH="$work/zero" bytes_read "$veskar" 3)
reads_zero=$1 bytes_zero=$2

# --- figures 5 and 6 -----------------------------------------------------------
echo "figures 5, 6: valgrind, peak resident memory ..."
ir_true=$(instructions "$true_bin")
ir_floor=$(VKPATH="$work/ord" instructions "$floor")
ir_veskar=$(VKPATH="$work/ord" instructions "$veskar" 3)
: >"$work/rss.true"
: >"$work/rss.floor"
: >"$work/rss.veskar"
i=0
while [ $i -lt 51 ]; do
  peak_rss_kb "$true_bin" >>"$work/rss.true"
  VKPATH="$work/ord" peak_rss_kb "$floor" >>"$work/rss.floor"
  VKPATH="$work/ord" peak_rss_kb "$veskar" 3 >>"$work/rss.veskar"
  i=$((i + 1))
done
rss_true=$(median_of <"$work/rss.true")
rss_floor=$(median_of <"$work/rss.floor")
rss_veskar=$(median_of <"$work/rss.veskar")

# --- report --------------------------------------------------------------------
echo
printf '%-3s %-52s %-12s %-12s %s\n' "" "figure" "measured" "goal" ""
r=$(ratio "$r_veskar" 1)
row 1 "finish-mode run / the floor's, median wall time" "$r" "<= 1.08" "$(verdict "$r" "" 1.08)"
note "floor (bench/floor.c, the same system calls from C) $(us "$t_floor"), veskar 3 $(us "$t_veskar")"
note "/ /bin/true's ($(us "$t_true")): veskar 3 $(ratio "$t_veskar" "$t_true"), floor $(ratio "$t_floor" "$t_true") (figures)"
r=$(ratio "$r_long" 1)
row 1b "long names, TZ=$zone / short names, TZ=UTC" "$r" "1.00 - 1.05" "$(verdict "$r" "" 1.05)"
r=$(ratio "$t_tz" "$t_unset")
row 1c "TZ=$zone / TZ not set" "$r" "(figure)" "-"
note "short names, TZ=UTC $(us "$t_short"); long names, TZ=$zone $(us "$t_long"); TZ=$zone $(us "$t_tz"); TZ not set $(us "$t_unset")"
r=$(ratio "$r_sysop" 1)
row 2 "sysop shell script / finish-mode run, median wall" "$r" ">= 4" "$(verdict "$r" 4 "")"
note "bench/sysop.sh 3 $(us "$t_sysop"); without its sync $(us "$t_unsynced"): $(ratio "$r_unsynced" 1) (a figure)"
if [ "$big_ok" = yes ]; then
  r=$(ratio "$r_big" 1)
  row 3a "4 GiB usage log and data file / 0-byte ones" "$r" "1.00 - 1.05" "$(verdict "$r" "" 1.05)"
else
  row 3a "4 GiB usage log and data file / 0-byte ones" "-" "1.00 - 1.05" "SKIPPED"
fi
r=$(ratio "$r_info" 1)
row 3b "100 MB information file / 700-byte one" "$r" "1.00 - 1.05" "$(verdict "$r" "" 1.05)"
note "0-byte $(us "$t_zero"), 4 GiB $(us "${t_big:-0}"), 100 MB information file $(us "$t_info");"
note "each run after the files are put back (--prepare); a ratio below 1.00 is measurement noise"
r=$(ratio "$r_filler" 1)
row 3c "8 GiB information file of filler / 0-byte usage files" "$r" "1.00 - 1.05" "$(verdict "$r" "" 1.05)"
note "8 GiB of filler $(us "$t_filler"), 16 bytes of it $(us "$t_fill16"): $(ratio "$t_filler" "$t_fill16") (a figure: the"
note "bound's 65,536 bytes read in 512-byte blocks; neither holds a field, so no record is written)"
extra=$((calls_long_tz - calls_true))
row 4a "system calls beyond /bin/true's, long names, TZ" "$extra" "< 42" "$(verdict "$extra" "" 41)"
note "/bin/true $calls_true, veskar 3 $calls_ord, with long names and TZ=$zone $calls_long_tz"
if [ "$big_ok" = yes ]; then
  same=FAIL
  [ "$calls_big" = "$calls_ord" ] && [ "$bytes_big" = "$bytes_ord" ] && [ "$reads_big" = "$reads_ord" ] && same=PASS
  row 4b "4 GiB usage files: calls, bytes read / ordinary" "$calls_big, $bytes_big B" "$calls_ord, $bytes_ord B" "$same"
  note "reads from the four files: ordinary $reads_ord calls $bytes_ord bytes, 4 GiB $reads_big calls $bytes_big bytes"
else
  row 4b "4 GiB usage files: calls, bytes read / ordinary" "-" "same" "SKIPPED"
fi
note "100 MB information file: $calls_info calls, $reads_info reads, $bytes_info bytes; 0-byte usage files: $reads_zero reads, $bytes_zero bytes"
same=FAIL
[ "$calls_crowded" = "$calls_ten" ] && [ "$dir_bytes_crowded" = "$dir_bytes_ten" ] && same=PASS
row 4c "long names: calls, directory bytes, 5,000 / 10" "$calls_crowded, $dir_bytes_crowded B" "$calls_ten, $dir_bytes_ten B" "$same"
note "the home's parent directory holding $entries_ten entries, then $entries_crowded"
r=$(ratio "$ir_veskar" "$ir_true")
row 5 "instructions / /bin/true's (callgrind)" "$r" "(figure)" "-"
note "/bin/true $ir_true, veskar 3 $ir_veskar, floor $ir_floor: $(ratio "$ir_floor" "$ir_true")"
r=$(ratio "$rss_veskar" "$rss_floor")
row 6 "peak resident memory / the floor's" "$r" "<= 1.05" "$(verdict "$r" "" 1.05)"
note "floor $rss_floor kB, veskar 3 $rss_veskar kB, /bin/true $rss_true kB (medians of 51 runs)"
exit $failed
