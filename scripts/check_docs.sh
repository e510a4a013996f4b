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
#   (any name), and one in double quotes is a file of the game's, not ours.
# Names each file and line.
# Usage: check_docs.sh [ROOT]   (default: this repository)
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
cd "$root"
status=0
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
    file=${hit%%:*}
    rest=${hit#*:}
    line=${rest%%:*}
    path=${rest#*:}
    if [ ! -e "$path" ]; then
      echo "$file:$line: names $path, which does not exist"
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

[ $status -eq 0 ] && echo "Every note is within its size and every reference to docs/ and the sources leads somewhere (${#notes[@]} notes)."
exit $status
