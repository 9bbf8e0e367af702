#!/bin/sh
# The finish-mode job as a sysop would write it in the shell instead of
# running veskar: the start record and the caller's name read with the
# shell's own read, the date and the time from date(1), the minutes worked
# out with shell arithmetic, one line appended to the usage log and one
# record to the usage data file with printf >>, both put on stable storage
# with sync(1) as veskar puts its records there, and the report shown.
# Usage: VKPATH=dir sysop.sh door-number
# SYSOP_SYNC=no leaves out the sync: the script as a sysop who never thought
# of a power cut would write it.
dir=${VKPATH:-}
IFS=, read -r start minute <"$dir/veskar.tmp"
IFS=, read -r name rest <"$dir/veskar.bbs"
today=$(date +%m-%d-%Y)
now=$(date +%H:%M)
start=${start#\"}
start=${start%\"}
minute=${minute%?}
hour=${now%:*}
min=${now#*:}
elapsed=$(((60 * ${hour#0} + ${min#0} - minute + 1440) % 1440))
label=${name#??}
label=${label%???}
printf '%-12s%-7s%-6s%3d  %-27s%s\r\n' "$today" "$start" "$now" "$elapsed" "$*" "$label" >>"$dir/veskar.log"
printf '"%s","%s","%s",%d,%d,"%s"\r\n' "$today" "$start" "$now" "$elapsed" "$1" "$label" >>"$dir/veskar.dat"
[ "${SYSOP_SYNC:-yes}" = no ] || sync -d "$dir/veskar.log" "$dir/veskar.dat"
printf 'VESKAR V. 1.01 - (C) 2026 veskar authors\r\n\r\ntotal time: %d minutes.  Using door# %d\r\n' "$elapsed" "$1"
