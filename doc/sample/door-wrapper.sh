#!/bin/sh
# A host's door wrapper that times each door visit with veskar.
#
#   door-wrapper.sh NODE DOOR PROGRAM [ARGUMENT...]
#
# runs PROGRAM with its arguments for the caller on node NODE and records
# the visit as door number DOOR: "veskar" just before the door starts,
# "veskar DOOR" just after it ends. The wrapper ends with the door's own
# exit status; veskar's is always 0.
#
# Each node has a home directory of its own, $BBS_HOME/nodeNODE (BBS_HOME
# defaults to /srv/bbs, so node 1 uses /srv/bbs/node1): two nodes must never
# share one, or each would time its visits from the other's start record.
# Before it runs the wrapper, the host writes veskar.bbs there, with the
# caller's name as its first field, for example
#
#   printf '%s\r\n' "$CALLER_NAME" >/srv/bbs/node1/veskar.bbs
#
# The report of "veskar DOOR" goes to standard output; add >/dev/null to
# that line if the caller should not see it.
set -u

if [ $# -lt 3 ]; then
  echo "usage: $0 NODE DOOR PROGRAM [ARGUMENT...]" >&2
  exit 2
fi
node=$1
door=$2
shift 2

VKPATH=${BBS_HOME:-/srv/bbs}/node$node
export VKPATH

veskar
"$@"
status=$?
veskar "$door"
exit "$status"
