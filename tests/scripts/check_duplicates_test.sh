#!/bin/sh
# The duplicate-line check finds planted doubles and passes what may repeat.
# Usage: check_duplicates_test.sh CHECK_SCRIPT
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME FILE-NAME CONTENT
expect() {
  printf '%s' "$4" >"$dir/$3"
  judge "$1" "$2" "" bash "$check" "$dir/$3"
}

expect FAIL "a table row twice" a.md '| a | b |
|---|---|
| x | 1 |
| x | 1 |
'
expect FAIL "a row copied into another table" b.md '| a | b |
|---|---|
| x | 1 |

Text.

| c | d |
|---|---|
| x | 1 |
'
expect FAIL "a list item twice" c.md '- one
- two
  more of two
- one
'
expect PASS "header rows and separators repeat" d.md '| Module | File |
|---|---|
| x | 1 |

| Module | File |
|---|---|
| y | 2 |
'
expect PASS "fenced code may repeat lines" e.md '```
- same
- same
```
'
expect FAIL "a source twice in one build list" CMakeLists.txt 'zor_library(krx SOURCES
  ui/dialog.cpp
  ui/menu.cpp
  ui/dialog.cpp
  DEPS host
)
'
expect PASS "the same arguments in two commands" CMakeLists.txt 'zor_library(a SOURCES
  a.cpp
  DEPS krx host
)
zor_library(b SOURCES
  b.cpp
  DEPS krx host
)
'
if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The duplicate-line check passed its 7 cases."
