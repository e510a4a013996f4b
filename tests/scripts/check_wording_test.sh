#!/bin/sh
# The wording check passes the tree as it is; on a small tree of its own
# it fails on each planted word, naming the file and the line, and lets
# pass the ordinary words that look like them.
# Usage: check_wording_test.sh CHECK_SCRIPT
set -u
check=$1
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
cases=0
# Pieces, so that this file holds none of the words it plants.
P=Par
I=iss

. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME LINE -- plants LINE as line 2 of a source file of
# the small tree; a FAIL must name the file and the line.
expect() {
  cases=$((cases + 1))
  rm -rf "$dir/tree"
  mkdir -p "$dir/tree/src"
  printf '// A module.\n%s\nint x;\n' "$3" >"$dir/tree/src/module.cpp"
  names=
  [ "$1" = FAIL ] && names=src/module.cpp:2:
  judge "$1" "$2" "$names" bash "$check" "$dir/tree/src"
}

cases=$((cases + 1))
judge PASS "the tree as it is" "" bash "$check"

expect FAIL "a section number" "// As ${P}t 10.101 says."
expect FAIL "a section number in lower case" "// see ${P}T 2.5"
expect FAIL "the documents' name" "// Follows the Spec""ification."
expect FAIL "their path" "// /work/shared/""spec/piece-01.md"
expect FAIL "the section" "// as the ${P}t describes"
expect FAIL "the sections" "// what the ${P}ts give"
expect FAIL "a section's" "// the ${P}t's table"
expect FAIL "a numbered item" "// fixed in ${I}ue 42"
expect FAIL "numbered items" "// ${I}ues 3 and 4"
expect FAIL "this item" "// left for this ${I}ue"
expect FAIL "a later item" "// later ${I}ues add more"
expect PASS "ordinary words" "// A part 3 of the ship; the parts; this issuer; an issue of pay; Parties"
expect PASS "a particle at 1.5" "int particle1 = 5; // Particles 1.5"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The wording check passed its $cases cases."
