#!/usr/bin/env bash
# Checks that every library of src/ uses only its own code and that of the
# libraries below it, as the layer table (scripts/layers.txt) allows.
# A row of the table is a library or a sub-layer of one (a folder of it with
# a row of its own); a file belongs to the row of the longest folder that
# holds it.
#
# Includes (the default): names every file and line whose #include reaches
# a header of a row that its own may not use, and every source file that
# belongs to no row of the table. An include names a header of src/ as the
# compiler finds it: "..." from the including file's folder first, then
# from src/; <...> from src/ (a header found in neither is not ours).
#
# Links (--links): the same over the built static libraries, one a row
# (lib<row>.a anywhere under LIB_DIR). Names every object file of a row's
# library that refers to a symbol another row's library defines when its
# own row may not use that row: a function declared in a lower header but
# defined above, which no include shows, or a class whose virtual function
# is defined above (its table of virtual functions, which GCC defines
# weakly: a weak definition counts when no row the object's may use holds
# one). A row without a
# library under LIB_DIR (an executable's) is named and left out.
#
# Usage: check_layers.sh [SRC_DIR [TABLE]]    (default: src/ and
#        check_layers.sh --links LIB_DIR [TABLE]   scripts/layers.txt of
#                                                  this repository)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
links=""
if [ "${1:-}" = "--links" ]; then
  links="${2:?check_layers: --links needs the directory of the built libraries}"
  shift 2
  table="${1:-$here/layers.txt}"
else
  src="${1:-$here/../src}"
  table="${2:-$here/layers.txt}"
fi
[ -f "$table" ] || { echo "check_layers: no table $table"; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Reads the table into folderLib[folder] = row, known[row] = its place and
# allowed[row, other] for every row a row may use (itself included); sets
# bad on a malformed table.
read_table='
  function readTable(table,   line, field, n, i, lib, nf, folders, nu, uses, key, pair, got, reach, k) {
    rows = 0
    while ((getline line < table) > 0) {
      sub(/#.*/, "", line)
      n = split(line, field, /[ \t]+/)
      if (n == 0 || (n == 1 && field[1] == "")) continue
      if (field[1] == "") { for (i = 1; i < n; ++i) field[i] = field[i + 1]; --n }
      if (n != 3) { printf "%s: a row needs a library, its folders and what it may include: %s\n", table, line; bad = 1; continue }
      lib = field[1]
      if (lib in known) { printf "%s: library %s stands twice\n", table, lib; bad = 1 }
      known[lib] = ++rows
      rowName[rows] = lib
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
    close(table)
  }
'

if [ -n "$links" ]; then
  [ -d "$links" ] || { echo "check_layers: no directory $links"; exit 2; }
  # The rows' names, then each row's library (the first found) or nothing.
  awk -v table="$table" -v out="$work/rows" "$read_table"'
    BEGIN { bad = 0; readTable(table); for (i = 1; i <= rows; ++i) print rowName[i] >out; exit bad }'
  find -L "$links" -name 'lib*.a' -type f | sort >"$work/archives"
  missing=""
  built=0
  readers=()
  while read -r row; do
    archive=$(grep -m 1 "/lib$row\.a\$" "$work/archives" || true)
    if [ -z "$archive" ]; then
      missing="$missing $row"
      continue
    fi
    built=$((built + 1))
    # "<row> <object> <symbol> <type>" for each symbol of each object, the
    # libraries read side by side.
    nm -A -P -p "$archive" |
      awk -v row="$row" '{ object = $1; sub(/^.*\[/, "", object); sub(/\]:$/, "", object); print row, object, $2, $3 }' >"$work/symbols.$built" &
    readers+=($!)
  done <"$work/rows"
  for reader in "${readers[@]}"; do wait "$reader" || { echo "check_layers: nm could not read a library under $links"; exit 2; }; done
  [ "$built" -gt 0 ] || { echo "check_layers: no library of $table under $links"; exit 2; }
  for ((i = 1; i <= built; ++i)); do cat "$work/symbols.$i"; done >"$work/symbols"
  demangle=cat
  command -v c++filt >/dev/null && demangle=c++filt
  awk -v table="$table" "$read_table"'
    BEGIN { bad = 0; readTable(table) }
    # The first pass: what each row defines, strongly, and weakly (a copy
    # of an inline function or a template that any row may hold, but also,
    # under GCC, the table of virtual functions and the type information
    # of a class, held by the row of its first virtual function defined
    # out of line).
    FNR == NR {
      if ($4 ~ /^[TDBRCGS]$/ && !($3 in definer)) definer[$3] = $1
      if ($4 ~ /^[WVu]$/ && !(($3, $1) in weakSeen)) {
        weakSeen[$3, $1] = 1
        weakDefiners[$3] = weakDefiners[$3] " " $1
      }
      if ($4 != "U" && $4 != "w" && $4 != "v") own[$1, $3] = 1
      next
    }
    # The second pass: what each object refers to; a symbol defined only
    # weakly counts when no row this one may use holds a definition.
    $4 == "U" && !(($1, $3) in own) && ($3 in definer) {
      target = definer[$3]
      if (($1, target) in allowed) next
      printf "lib%s.a(%s): calls %s of library %s, which %s may not use (layers: scripts/layers.txt)\n", $1, $2, $3, target, $1
      bad = 1
      next
    }
    $4 == "U" && !(($1, $3) in own) && ($3 in weakDefiners) {
      n = split(weakDefiners[$3], rowsOf, " ")
      for (i = 1; i <= n; ++i) if (($1, rowsOf[i]) in allowed) next
      printf "lib%s.a(%s): calls %s of library %s (defined weakly), which %s may not use (layers: scripts/layers.txt)\n", $1, $2, $3, rowsOf[1], $1
      bad = 1
    }
    END { exit bad }
  ' "$work/symbols" "$work/symbols" | $demangle
  status=${PIPESTATUS[0]}
  [ "$status" -eq 0 ] || exit "$status"
  echo "Every call between the $built libraries under $(basename "$(cd "$links" && pwd)")/ stays within its layer or goes below it${missing:+ (not built:$missing)}."
  exit 0
fi

[ -d "$src" ] || { echo "check_layers: no directory $src"; exit 2; }
cd "$src"
# The headers that exist, so that only includes of our own files count.
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' \) | sed 's|^\./||' | sort >"$work/headers"
find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' \) |
  sed 's|^\./||' | sort |
  awk -v table="$table" -v headers="$work/headers" "$read_table"'
    # normal(path): the path without "." and ".." steps; "" when it climbs
    # out of src/.
    function normal(path,   part, n, i, kept, depth, out) {
      n = split(path, part, "/")
      depth = 0
      for (i = 1; i <= n; ++i) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] != "..") kept[++depth] = part[i]
        else if (depth > 0) --depth
        else return ""
      }
      out = ""
      for (i = 1; i <= depth; ++i) out = out (i > 1 ? "/" : "") kept[i]
      return out
    }
    function libOf(path,   best, bestLen, f) {
      best = ""; bestLen = -1
      for (f in folderLib)
        if ((path == f || index(path, f "/") == 1) && length(f) > bestLen) {
          best = folderLib[f]; bestLen = length(f)
        }
      return best
    }
    BEGIN {
      bad = 0
      readTable(table)
      while ((getline h < headers) > 0) header[h] = 1
    }
    {
      file = $0
      own = libOf(file)
      if (own == "") { printf "%s: belongs to no library of the layer table\n", file; bad = 1; next }
      folder = file
      if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
      lineNo = 0
      while ((getline text < file) > 0) {
        ++lineNo
        if (text !~ /^[ \t]*#[ \t]*include[ \t]*["<]/) continue
        name = text
        sub(/^[ \t]*#[ \t]*include[ \t]*/, "", name)
        opening = substr(name, 1, 1)
        ending = opening == "<" ? ">" : "\""
        name = substr(name, 2)
        sub(ending ".*", "", name)
        path = ""
        if (opening == "\"") path = normal(folder "/" name)
        if (!(path in header)) path = normal(name)
        if (!(path in header)) continue
        target = libOf(path)
        if (target == "" || (own, target) in allowed) continue
        printf "%s:%d: includes %s%s%s%s of library %s, which %s may not use (layers: scripts/layers.txt)\n", file, lineNo, opening, name, ending, (path == name ? "" : " (" path ")"), target, own
        bad = 1
      }
      close(file)
    }
    END { exit bad }
  ' && echo "Every include of $(basename "$(cd "$src" && pwd)")/ stays within its layer or goes below it."
