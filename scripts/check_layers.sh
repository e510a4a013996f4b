#!/usr/bin/env bash
# Checks that every library of src/ includes only its own headers and those
# of the libraries below it, as the layer table (scripts/layers.txt) allows.
# A row of the table is a library or a sub-layer of one (a folder of it with
# a row of its own); a file belongs to the row of the longest folder that
# holds it. Names every file and line whose #include "..." reaches a header
# of a row that its own may not use, and every source file that belongs to
# no row of the table.
# Usage: check_layers.sh [SRC_DIR [TABLE]]   (default: src/ and
# scripts/layers.txt of this repository)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="${1:-$here/../src}"
table="${2:-$here/layers.txt}"
[ -d "$src" ] || { echo "check_layers: no directory $src"; exit 2; }
[ -f "$table" ] || { echo "check_layers: no table $table"; exit 2; }
cd "$src"
# The headers that exist, so that only includes of our own files count.
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' \) | sed 's|^\./||' | sort >"${TMPDIR:-/tmp}/check_layers.$$.headers"
trap 'rm -f "${TMPDIR:-/tmp}/check_layers.$$.headers"' EXIT
find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' \) |
  sed 's|^\./||' | sort |
  awk -v table="$table" -v headers="${TMPDIR:-/tmp}/check_layers.$$.headers" '
    function libOf(path,   best, bestLen, f) {
      best = ""; bestLen = -1
      for (f in folderLib)
        if ((path == f || index(path, f "/") == 1) && length(f) > bestLen) {
          best = folderLib[f]; bestLen = length(f)
        }
      return best
    }
    BEGIN {
      bad = 0; rows = 0
      while ((getline line < table) > 0) {
        sub(/#.*/, "", line)
        n = split(line, field, /[ \t]+/)
        if (n == 0 || (n == 1 && field[1] == "")) continue
        if (field[1] == "") { for (i = 1; i < n; ++i) field[i] = field[i + 1]; --n }
        if (n != 3) { printf "%s: a row needs a library, its folders and what it may include: %s\n", table, line; bad = 1; continue }
        lib = field[1]
        if (lib in known) { printf "%s: library %s stands twice\n", table, lib; bad = 1 }
        known[lib] = ++rows
        nf = split(field[2], folders, ",")
        for (i = 1; i <= nf; ++i) folderLib[folders[i]] = lib
        allowed[lib, lib] = 1
        if (field[3] != "-") {
          nu = split(field[3], uses, ",")
          for (i = 1; i <= nu; ++i) {
            if (!(uses[i] in known) || uses[i] == lib) {
              printf "%s: %s may include only libraries above its row, not %s\n", table, lib, uses[i]; bad = 1; continue
            }
            # Everything the used library may include, this one may too
            # (gathered first: the array does not grow while it is walked).
            got = 0
            for (key in allowed) {
              split(key, pair, SUBSEP)
              if (pair[1] == uses[i]) reach[++got] = pair[2]
            }
            for (k = 1; k <= got; ++k) allowed[lib, reach[k]] = 1
          }
        }
      }
      while ((getline h < headers) > 0) header[h] = 1
    }
    {
      file = $0
      own = libOf(file)
      if (own == "") { printf "%s: belongs to no library of the layer table\n", file; bad = 1; next }
      lineNo = 0
      while ((getline text < file) > 0) {
        ++lineNo
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*"/) continue
        name = text
        sub(/^[ \t]*#[ \t]*include[ \t]*"/, "", name)
        sub(/".*/, "", name)
        if (!(name in header)) continue
        target = libOf(name)
        if (target == "" || (own, target) in allowed) continue
        printf "%s:%d: includes \"%s\" of library %s, which %s may not use (layers: scripts/layers.txt)\n", file, lineNo, name, target, own
        bad = 1
      }
      close(file)
    }
    END { exit bad }
  ' && echo "Every include of $(basename "$(cd "$src" && pwd)")/ stays within its layer or goes below it."
