#!/usr/bin/env bash
# Checks C++ files against .clang-format and names every file whose layout
# differs. Changes nothing; fix a file with `clang-format -i FILE`. The
# files go to clang-format in a few large batches, run side by side, rather
# than one call per file.
# Usage: check_format.sh [files...]   (default: every tracked C++ file)
set -euo pipefail
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed"; exit 2; }
if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  files=("$@")
fi
for f in "${files[@]}"; do
  [ -f "$f" ] || { echo "check_format: no file $f"; exit 2; }
done
[ ${#files[@]} -eq 0 ] && { echo "check_format: no files given"; exit 2; }
jobs=$(nproc)
batch=$(( (${#files[@]} + jobs - 1) / jobs ))
[ "$batch" -gt 200 ] && batch=200
status=0
# Each batch writes its messages to a file of its own, so lines of batches
# running side by side never interleave.
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
printf '%s\0' "${files[@]}" |
  xargs -0 -n "$batch" -P "$jobs" sh -c 'clang-format --dry-run --Werror "$@" 2>"$0/$$.log" >/dev/null' "$out" ||
  status=$?
report=$(cat "$out"/*.log 2>/dev/null || true)
# A file that differs is named in lines of the form
# "<file>:<line>:<column>: error: code should be clang-formatted".
mapfile -t bad < <(printf '%s\n' "$report" |
  sed -n 's/^\(.*\):[0-9][0-9]*:[0-9][0-9]*: error: code should be clang-formatted.*/\1/p' | sort -u)
if [ ${#bad[@]} -ne 0 ]; then
  for f in "${bad[@]}"; do echo "$f: not formatted"; done
  echo "${#bad[@]} of ${#files[@]} files differ from .clang-format."
  exit 1
fi
if [ "$status" -ne 0 ]; then
  printf '%s\n' "$report"
  echo "check_format: clang-format failed (status $status)."
  exit 1
fi
echo "All ${#files[@]} files match .clang-format."
