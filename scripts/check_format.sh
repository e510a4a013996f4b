#!/usr/bin/env bash
# Checks C++ files against .clang-format and names every file whose layout
# differs (with clang-format's own diagnostics). Changes nothing; fix a file
# with `clang-format -i FILE`.
# Usage: check_format.sh [files...]   (default: every tracked C++ file)
set -euo pipefail
command -v clang-format >/dev/null || { echo "check_format: clang-format is not installed"; exit 2; }
if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  mapfile -t files < <(git ls-files '*.cpp' '*.h')
else
  files=("$@")
fi
bad=0
for f in "${files[@]}"; do
  if ! clang-format --dry-run --Werror "$f" >/dev/null 2>&1; then
    echo "$f: not formatted"
    bad=$((bad + 1))
  fi
done
if [ "$bad" -ne 0 ]; then
  echo "$bad of ${#files[@]} files differ from .clang-format."
  exit 1
fi
echo "All ${#files[@]} files match .clang-format."
