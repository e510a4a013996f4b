#!/usr/bin/env bash
# Times scripts/test.sh as CI runs it on a machine of two cores: a fresh
# clone of a commit in a temporary folder, ccache off, the run held to two
# processors with taskset. Prints each phase's time (test.sh's own lines),
# the whole run's wall and processor time and the machine's load before and
# after (on a shared machine the load says how far the figures can be
# trusted). The clone and its build are removed afterwards; the full output
# stays in the log named at the end.
# Usage: time_test.sh [commit] [processors]   (default: HEAD, 0,1)
set -euo pipefail
cd "$(dirname "$0")/.."
commit=$(git rev-parse "${1:-HEAD}")
cpus=${2:-0,1}
dir=$(mktemp -d)
log=$(mktemp --suffix=.log)
trap 'rm -rf "$dir"' EXIT
git clone -q "$(pwd)" "$dir/zor"
git -C "$dir/zor" checkout -q "$commit"
echo "commit $(git log -1 --format='%h %s' "$commit")"
echo "load before: $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
# The load every 30 s while the run lasts: its mean is printed.
(while true; do cut -d' ' -f1 /proc/loadavg; sleep 30; done) >"$dir/load" &
sampler=$!
# The time line goes into the log with the run's own output.
TIMEFORMAT='time: wall %R s, processor %U s user + %S s system'
{ time (cd "$dir/zor" && CCACHE_DISABLE=1 taskset -c "$cpus" bash scripts/test.sh); } >"$log" 2>&1 || status=$?
kill "$sampler"
echo "load after: $(cut -d' ' -f1-3 /proc/loadavg); mean during the run: $(awk '{s += $1; n++} END {printf "%.1f", s / n}' "$dir/load")"
grep -E '^(test\.sh: .* took|time: )' "$log" || true
echo "log: $log"
exit "$status"
