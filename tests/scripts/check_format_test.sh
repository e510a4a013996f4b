#!/bin/sh
# The format check names every planted misformatted file, whichever batch
# it falls in, and passes well-formatted ones.
# Usage: check_format_test.sh CHECK_SCRIPT CLANG_FORMAT_CONFIG
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$2" "$dir/.clang-format"
failures=0
fail() {
  echo "FAILED: $1"
  cat "$dir/out"
  failures=$((failures + 1))
}

good='int main() { return 0; }
'
bad='int  main(){return 0;}
'
i=0
while [ $i -lt 40 ]; do
  printf '%s' "$good" >"$dir/good$i.cpp"
  i=$((i + 1))
done
printf '%s' "$bad" >"$dir/bad1.cpp"
printf '%s' "$bad" >"$dir/bad 2.h"

if ! bash "$check" "$dir"/good*.cpp >"$dir/out" 2>&1; then fail "well-formatted files refused"; fi
if bash "$check" "$dir"/good*.cpp "$dir/bad1.cpp" "$dir"/good1*.cpp "$dir/bad 2.h" >"$dir/out" 2>&1; then
  fail "misformatted files passed"
fi
grep -qx "$dir/bad1.cpp: not formatted" "$dir/out" || fail "bad1.cpp not named"
grep -qx "$dir/bad 2.h: not formatted" "$dir/out" || fail "a name with a space not named"
[ "$(grep -c 'not formatted' "$dir/out")" -eq 2 ] || fail "a good file named"
if bash "$check" "$dir/good0.cpp" "$dir/missing.cpp" >"$dir/out" 2>&1; then fail "a missing file passed"; fi

[ "$failures" -eq 0 ] && echo "check_format: all cases as expected"
exit "$failures"
