#!/usr/bin/env bash
# Keeps the notes readable and their references true. Fails when
# - a line of README.md or of a Markdown file under docs/ is longer than
#   400 characters (a table row that long belongs in a list),
# - such a file is longer than 600 lines, or docs/PERFORMANCE.md longer
#   than 400 (a reference, not a notebook: the history is in git),
# - a path under docs/ that the code, the scripts or the notes name
#   (a note or a picture) does not exist, or a relative
#   Markdown link of a note leads nowhere,
# - a note names a source path that does not exist: one under src/,
#   tests/, tools/, bench/, scripts/, cmake/ or content/, or a code span
#   that begins with a library's folder (`krx/gfx/blit`, read under src/);
#   a path may leave out its ".h" or ".cpp", hold a * or a <placeholder>
#   (any name), and one in double quotes is a file of the game's, not ours,
# - a note cites a picture (a ".png" name) that does not exist: a path from
#   the top of the tree or from the note's folder, or a bare name found
#   nowhere under docs/ or tests/reference/,
# - a note cites a test that does not exist: a name Suite.Case of a
#   GoogleTest case (TEST, TEST_F, TEST_P; a parameterised one may carry its
#   prefix/ and /number) or of a CTest test (add_test NAME, such as
#   zor.FirstFrameUnderX), or Suite.* with a suite that has none.
# Names each file and line.
# Usage: check_docs.sh [ROOT]   (default: this repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
status=0
# split_hit HIT: a "file:line:text" of grep -H -n -o into hit_file,
# hit_line and hit_text.
split_hit() {
  hit_file=${1%%:*}
  local rest=${1#*:}
  hit_line=${rest%%:*}
  hit_text=${rest#*:}
}
notes=()
[ -f README.md ] && notes+=(README.md)
if [ -d docs ]; then
  while IFS= read -r f; do notes+=("$f"); done < <(find docs -name '*.md' -type f | sort)
fi

for f in "${notes[@]}"; do
  limit=600
  [ "$f" = docs/PERFORMANCE.md ] && limit=400
  awk -v file="$f" -v limit="$limit" '
    length($0) > 400 { printf "%s:%d: a line of %d characters (at most 400)\n", file, NR, length($0); bad = 1 }
    END {
      if (NR > limit) { printf "%s: %d lines (at most %d)\n", file, NR, limit; bad = 1 }
      exit bad
    }' "$f" || status=1
done

# Paths under docs/ named anywhere in the tree's text files.
dirs=()
for d in README.md docs scripts src tests tools bench content cmake CMakeLists.txt .ci; do
  [ -e "$d" ] && dirs+=("$d")
done
if [ ${#dirs[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    split_hit "$hit"
    if [ ! -e "$hit_text" ]; then
      echo "$hit_file:$hit_line: names $hit_text, which does not exist"
      status=1
    fi
  done < <(grep -r -n -o -I -E 'docs/[A-Za-z0-9_./-]*[A-Za-z0-9_-]\.(md|png)' -- "${dirs[@]}" || true)
fi

# Source paths the notes name.
libs=$(find src -mindepth 1 -maxdepth 1 -type d -printf '%f\n' 2>/dev/null | sort | paste -s -d '|')
sources="(?<![\w./\$<>{}~@:\"-])(?:src|tests|tools|bench|scripts|cmake|content)/[\w./*+<>-]*"
[ -n "$libs" ] && sources="$sources|(?<=\`)(?:$libs)/[\w./*+<>-]*"
declare -A exists=()
for f in "${notes[@]}"; do
  while IFS= read -r hit; do
    line=${hit%%:*}
    path=${hit#*:}
    path=${path%%.}
    path=${path%.}
    if [ -z "${exists[$path]:-}" ]; then
      case "$path" in
        src/* | tests/* | tools/* | bench/* | scripts/* | cmake/* | content/*) where=$path ;;
        *) where=src/$path ;;
      esac
      # A <placeholder> stands for any name.
      while [[ $where == *'<'*'>'* ]]; do
        rest=${where#*<}
        where="${where%%<*}*${rest#*>}"
      done
      exists[$path]=no
      for candidate in "$where" "$where.h" "$where.cpp"; do
        if compgen -G "$candidate" >/dev/null; then
          exists[$path]=yes
          break
        fi
      done
    fi
    if [ "${exists[$path]}" = no ]; then
      echo "$f:$line: names $path, which does not exist"
      status=1
    fi
  done < <(grep -n -o -P -- "$sources" "$f" || true)
done

# Relative links of the notes: [text](target), anchors and web links aside.
for f in "${notes[@]}"; do
  dir=$(dirname "$f")
  while IFS= read -r hit; do
    line=${hit%%:*}
    target=${hit#*:}
    target=${target#*](}
    target=${target%)}
    target=${target%%#*}
    case "$target" in
      '' | http://* | https://* | mailto:*) continue ;;
    esac
    if [ ! -e "$dir/$target" ]; then
      echo "$f:$line: links to $target, which does not exist"
      status=1
    fi
  done < <(grep -n -o -E '\]\([^) ]+\)' "$f" || true)
done

# Pictures the notes cite (all notes read by one grep: "note:line:name").
if [ ${#notes[@]} -gt 0 ]; then
  while IFS= read -r hit; do
    split_hit "$hit"
    dir=$(dirname "$hit_file")
    where=$hit_text
    while [[ $where == *'<'*'>'* ]]; do
      rest=${where#*<}
      where="${where%%<*}*${rest#*>}"
    done
    if [[ $where == */* ]]; then
      compgen -G "$where" >/dev/null || compgen -G "$dir/$where" >/dev/null && continue
    elif [ -n "$(find docs tests/reference -name "$where" -print -quit 2>/dev/null)" ]; then
      continue
    fi
    echo "$hit_file:$hit_line: cites the picture $hit_text, which does not exist"
    status=1
  done < <(grep -H -n -o -P '(?<![\w./<>*"-])[\w./*<>-]*[\w*>]\.png(?![\w"])' "${notes[@]}" || true)
fi

# Tests the notes cite ("note:line:name"), against the tests that exist:
# GoogleTest cases (their macro's arguments may stand on two lines) and
# CTest tests, read only when a note cites one.
cited=""
if [ ${#notes[@]} -gt 0 ]; then
  cited=$(grep -H -n -o -P '(?<![\w./-])(?:[A-Za-z_]\w*/)?(?:[A-Za-z_]\w*\.[A-Z]\w*[a-z]\w*(?:/[0-9]+)?|[A-Z]\w*\.\*(?!\*))(?![\w(/-])' "${notes[@]}" || true)
fi
if [ -n "$cited" ]; then
  declare -A tests=() suites=()
  if [ -d tests ]; then
    while IFS=' ' read -r suite case; do
      tests[$suite.$case]=1
      suites[$suite]=1
    done < <(find tests \( -name '*.cpp' -o -name CMakeLists.txt \) -type f -print0 | xargs -0 -r awk '
        function scan(text,   call, part) {
          while (match(text, /(^|[^A-Za-z0-9_])TEST(_F|_P)?[ \t]*\([ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*,[ \t]*[A-Za-z_][A-Za-z0-9_]*[ \t]*\)/)) {
            call = substr(text, RSTART, RLENGTH)
            text = substr(text, RSTART + RLENGTH)
            sub(/^.*\(/, "", call); sub(/\)$/, "", call); gsub(/[ \t]/, "", call)
            split(call, part, ",")
            print part[1], part[2]
          }
        }
        FNR == 1 { pending = ""; list = FILENAME ~ /CMakeLists\.txt$/ }
        list {
          if (match($0, /add_test\(NAME [A-Za-z0-9_]+\.[A-Za-z0-9_]+/)) {
            name = substr($0, RSTART + 14, RLENGTH - 14)
            sub(/\./, " ", name)
            print name
          }
          next
        }
        # A call that its line leaves open goes on on the next line.
        {
          line = pending $0
          pending = ""
          if (line ~ /(^|[^A-Za-z0-9_])TEST(_F|_P)?[ \t]*\([^)]*$/) { pending = line " "; next }
          scan(line)
        }')
  fi
  while IFS= read -r hit; do
    split_hit "$hit"
    name=$hit_text
    # A parameterised case: prefix/Suite.Case/number.
    bare=${name#*/}
    [[ $name == */*.* ]] || bare=$name
    bare=${bare%/[0-9]*}
    suite=${bare%%.*}
    if [[ $bare == *.\* ]]; then
      [ -n "${suites[$suite]:-}" ] && continue
    elif [ -n "${tests[$bare]:-}" ]; then
      continue
    fi
    echo "$hit_file:$hit_line: cites the test $name, which does not exist"
    status=1
  done <<<"$cited"
fi

[ $status -eq 0 ] && echo "Every note is within its size and every reference to docs/, the sources, pictures and tests leads somewhere (${#notes[@]} notes)."
exit $status
