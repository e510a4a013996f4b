#!/usr/bin/env bash
# Fails when a list or table holds the same line twice: in Markdown files,
# any table row or list item that stands twice in the file; in CMake files,
# an argument line twice in one command (a source listed twice). Such doubles are
# what a merge leaves behind when both sides added the same line.
# Usage: check_duplicates.sh [files...]   (default: every tracked
# Markdown file under docs/ and every tracked CMakeLists.txt)
set -euo pipefail
if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  mapfile -t files < <(git ls-files 'docs/*.md' 'CMakeLists.txt' '**/CMakeLists.txt')
else
  files=("$@")
fi
status=0
for f in "${files[@]}"; do
  case "$f" in
    *.md) kind=markdown ;;
    *) kind=cmake ;;
  esac
  awk -v kind="$kind" -v file="$f" '
    function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
    function check(line, at) {
      if (line in seen) {
        printf "%s:%d: repeats line %d: %s\n", file, at, seen[line], line
        bad = 1
      } else {
        seen[line] = at
      }
    }
    # Markdown: every table row and list item of the file, wherever it
    # stands (a row copied into another table is a double too); a table
    # header row, followed by its separator row, may repeat.
    kind == "markdown" {
      if ($0 ~ /^```/) { fenced = !fenced; next }
      if (fenced) next
      if ($0 ~ /^[ \t]*\|[-:| \t]*\|[ \t]*$/) { pending = ""; next }
      if (pending != "") { check(pending, pendingNR); pending = "" }
      if ($0 ~ /^[ \t]*\|/) { pending = trim($0); pendingNR = NR; next }
      if ($0 ~ /^[ \t]*([-*+]|[0-9]+\.)[ \t]/) check(trim($0), NR)
      next
    }
    kind == "cmake" {
      line = $0
      sub(/#.*/, "", line)
      line = trim(line)
      if (depth > 0 && line != "" && line != ")") check(line, NR)
      opens = gsub(/\(/, "(", line); closes = gsub(/\)/, ")", line)
      if (depth == 0 && opens > closes) split("", seen)  # a new command
      depth += opens - closes
      if (depth < 0) depth = 0
    }
    END {
      if (pending != "") check(pending, pendingNR)
      exit bad
    }
  ' "$f" || status=1
done
[ $status -eq 0 ] && echo "No list, table or build list holds a line twice (${#files[@]} files)."
exit $status
