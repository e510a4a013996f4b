#!/usr/bin/env bash
# Checks that src/, tools/, tests/ and bench/ compile under clang with the
# project's warnings as errors, as the README's clang build (the `clang`
# preset) compiles them: its own configuration, so its units. Every source
# of the libraries, tools and benchmarks is a unit of its own, as there:
# clang reports an unused file-scope variable, constant or inline function
# only in the main file of a unit, so a unity group would hide them. The
# tests keep their unity groups, as in that build, but each group is
# checked as one file that holds its sources' text, each after a line
# marker naming the source: every source's file scope is then in the main
# file, and its messages name the source and its lines (a quoted include
# that names a file of the source's folder is written with that folder,
# where the compiler would have found it). Clang only parses and checks
# each unit (-fsyntax-only): its warnings come from that stage, and no
# object is written. Each unit is the compile command of CMake's compile
# database; the units run side by side on every processor (`nproc`), the
# unity groups, the longest, first. Prints the messages of every unit that
# fails.
# Usage: check_clang.sh [ROOT [PATTERN]]   (ROOT default: this repository;
# PATTERN, an extended regular expression, keeps only the units whose
# source, or a source a unity group includes, it matches)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
pattern="${2:-}"
root=$(cd "$root" && pwd)
for tool in clang clang++ cmake jq; do
  command -v "$tool" >/dev/null || { echo "check_clang: $tool is not installed"; exit 2; }
done
build="$root/build/clang-check"
mkdir -p "$build"
# The preset's settings alone: none kept from an older configuration.
rm -f "$build/CMakeCache.txt"
(cd "$root" && cmake --preset clang -B "$build" -DCMAKE_EXPORT_COMPILE_COMMANDS=ON) >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; echo "check_clang: configuring $root failed"; exit 2; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# One line a unit: the source, then the command that checks it; the unity
# groups (sources of the build directory) first.
jq -r '.[] | "\(.file)\t cd \(.directory | @sh) && \(.command) -fsyntax-only"' \
  "$build/compile_commands.json" |
  awk -F '\t' -v build="$build/" '{ print (index($1, build) == 1 ? 0 : 1) "\t" $0 }' |
  sort -s -t "$(printf '\t')" -k 1,1 | cut -f 2- >"$out/all"
# flatten UNITY FLAT: writes to FLAT the unity group UNITY with the text of
# each source it includes in place of its include.
flatten() {
  awk '
    function pathOf(text) {
      sub(/^[^"]*"/, "", text)
      sub(/".*/, "", text)
      return text
    }
    /^[ \t]*#[ \t]*include[ \t]*"\// {
      source = pathOf($0)
      folder = source
      sub(/\/[^\/]*$/, "", folder)
      printf "#line 1 \"%s\"\n", source
      while ((getline text < source) > 0) {
        if (text ~ /^[ \t]*#[ \t]*include[ \t]*"[^\/"]/) {
          name = pathOf(text)
          if ((getline probe < (folder "/" name)) >= 0) {
            close(folder "/" name)
            at = index(text, "\"" name "\"")
            text = substr(text, 1, at) folder "/" substr(text, at + 1)
          }
        }
        print text
      }
      close(source)
      printf "#line %d \"%s\"\n", FNR + 1, FILENAME
      next
    }
    { print }
  ' "$1" >"$2"
}
units=0
: >"$out/units"
while IFS=$'\t' read -r file command; do
  if [ -n "$pattern" ] && ! printf '%s\n' "$file" | grep -qE -- "$pattern" &&
    ! { [ "${file#"$build"/}" != "$file" ] && grep -qE -- "$pattern" "$file"; }; then
    continue
  fi
  units=$((units + 1))
  case "$file" in
    "$build"/*/Unity/unity_*)
      flatten "$file" "$out/flat$units.cxx"
      command=${command//"$file"/"$out/flat$units.cxx"}
      ;;
  esac
  printf '%d\t%s\t%s\n' "$units" "$file" "$command" >>"$out/units"
done <"$out/all"
[ "$units" -eq 0 ] && { echo "check_clang: no unit to check"; exit 2; }

# Each unit writes its messages to a file of its own, so lines of units
# checked side by side never interleave.
export out
tr '\n' '\0' <"$out/units" | xargs -0 -n 1 -P "$(nproc)" bash -c '
  IFS=$'"'"'\t'"'"' read -r n file command <<<"$1"
  if ! (eval "$command") >"$out/$n.log" 2>&1; then printf "%s\n" "$file" >"$out/$n.failed"; fi
' check_unit
failed=0
for f in "$out"/*.failed; do
  [ -e "$f" ] || continue
  failed=$((failed + 1))
  echo "== $(cat "$f")"
  cat "${f%.failed}.log"
done
if [ "$failed" -ne 0 ]; then
  echo "check_clang: $failed of $units units fail under clang with warnings as errors."
  exit 1
fi
echo "All $units units of src/, tools/, tests/ and bench/ compile under clang without a warning."
