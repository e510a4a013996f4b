#!/usr/bin/env bash
# Checks that every library of src/ uses only its own code and that of the
# libraries below it, as the layer table (scripts/layers.txt) allows.
# A row of the table is a library or a sub-layer of one (a folder of it with
# a row of its own); a file belongs to the row of the longest folder that
# holds it.
#
# Includes (the default): names every file and line whose #include reaches
# a header of a row that its own may not use, every source file that
# belongs to no row of the table, and every include line that names its
# header neither in quotes nor in angle brackets (a macro, a comment before
# the name), which it cannot follow. An include names a header of src/ as
# the compiler finds it: "..." from the including file's folder first, then
# from src/; <...> from src/ (a header found in neither is not ours).
# Then the same for the tests beside src/ (TESTS_DIR, "-" for none): each
# source of a test executable against the layer its zor_test call names,
# through the headers of tests/ it includes (see below).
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
# Usage: check_layers.sh [SRC_DIR [TABLE [TESTS_DIR]]]  (default: src/,
#        check_layers.sh --links LIB_DIR [TABLE]    scripts/layers.txt and
#                                                   the tests/ beside src/)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
links=""
tests=""
if [ "${1:-}" = "--links" ]; then
  links="${2:?check_layers: --links needs the directory of the built libraries}"
  shift 2
  table="${1:-$here/layers.txt}"
else
  src="${1:-$here/../src}"
  table="${2:-$here/layers.txt}"
  tests="${3:-}"
fi
[ -f "$table" ] || { echo "check_layers: no table $table"; exit 2; }
table="$(cd "$(dirname "$table")" && pwd)/$(basename "$table")"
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
src=$(cd "$src" && pwd)
if [ -z "$tests" ] && [ -d "$src/../tests" ]; then tests=$(cd "$src/../tests" && pwd); fi
[ -z "$tests" ] || [ "$tests" = - ] || [ -d "$tests" ] || { echo "check_layers: no directory $tests"; exit 2; }

# Functions both passes below share: paths, rows and include lines.
common='
  # normal(path): the path without "." and ".." steps; "" when it climbs
  # out of the folder it is read from.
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
  function folderOf(path) { if (!sub(/\/[^\/]*$/, "", path)) path = "."; return path }
  # libOf(path): the row of the longest folder of the table that holds a
  # path of src/.
  function libOf(path,   best, bestLen, f) {
    best = ""; bestLen = -1
    for (f in folderLib)
      if ((path == f || index(path, f "/") == 1) && length(f) > bestLen) {
        best = folderLib[f]; bestLen = length(f)
      }
    return best
  }
  # readInclude(text): 0 for a line that is no include; for an include, 1
  # with opening, name and ending set when it names its header in quotes
  # or angle brackets (a comment may follow), else -1: a macro, or a
  # comment before the name, which no check here can follow.
  function readInclude(text) {
    if (text !~ /^[ \t]*#[ \t]*include/) return 0
    if (text !~ /^[ \t]*#[ \t]*include[ \t]*("[^"]+"|<[^>]+>)[ \t]*((\/\/|\/\*).*)?$/) return -1
    name = text
    sub(/^[ \t]*#[ \t]*include[ \t]*/, "", name)
    opening = substr(name, 1, 1)
    ending = opening == "<" ? ">" : "\""
    name = substr(name, 2)
    sub(ending ".*", "", name)
    return 1
  }
  function unreadable(where, text) {
    printf "%s: an include that the layer check cannot read (a macro, or a comment before the name): %s\n", where, text
    bad = 1
  }
'

status=0
cd "$src"
# The headers that exist, so that only includes of our own files count.
find . -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.inl' \) | sed 's|^\./||' | sort >"$work/headers"
find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' \) |
  sed 's|^\./||' | sort |
  awk -v table="$table" -v headers="$work/headers" "$read_table$common"'
    BEGIN {
      bad = 0
      readTable(table)
      while ((getline h < headers) > 0) header[h] = 1
    }
    {
      file = $0
      own = libOf(file)
      if (own == "") { printf "%s: belongs to no library of the layer table\n", file; bad = 1; next }
      folder = folderOf(file)
      lineNo = 0
      while ((getline text < file) > 0) {
        ++lineNo
        kind = readInclude(text)
        if (kind == 0) continue
        if (kind < 0) { unreadable(file ":" lineNo, text); continue }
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
  ' || status=$?
[ "$status" -eq 0 ] && echo "Every include of $(basename "$src")/ stays within its layer or goes below it."

if [ -z "$tests" ] || [ "$tests" = - ]; then
  echo "No tests beside $(basename "$src")/: the tests' includes are not checked."
  exit "$status"
fi

# The tests. Each source of a test executable (zor_test in the tests'
# CMakeLists.txt: its SOURCES and APART) is checked against the layer the
# call names (LAYER): it may include the headers of that row and of the
# rows below it, and, through the headers of tests/ it includes (followed
# to the end), the test support of the same rows. Besides those, the host
# back-ends: the headless one, which every test runs on, and one that the
# executable links itself (DEPS, target_link_libraries) when that row uses
# nothing the layer may not. The test support's own sources are checked
# against the layer of their library: zor_test_<layer> (target_sources),
# support/reset_<layer>.cpp, and zor_test_support, the lowest (host).
# The whole-game tests are excepted: the sources of tests/app/ start the
# game's own entry over the whole sample game, as src/app does, and are
# checked against its row (app), which reaches every library. A source of
# tests/ that no executable lists is named.
tests_status=0
cd "$tests"
find . -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' \) |
  sed 's|^\./||' | sort >"$work/testfiles"
find . -name CMakeLists.txt | sed 's|^\./||' | sort >"$work/lists"
# "<file> <executable> <layer> <rows it links>" for every listed source,
# the file relative to tests/.
awk -v lists="$work/lists" '
  function tokens(call,   n, i) {
    n = split(call, word, /[ \t\n]+/)
    count = 0
    for (i = 1; i <= n; ++i) if (word[i] != "") tok[++count] = word[i]
  }
  function add(folder, file, exe, layer, links,   path) {
    if (file ~ /^\$/) return
    path = folder == "." ? file : folder "/" file
    print path, exe, layer, links
  }
  BEGIN {
    while ((getline list < lists) > 0) {
      text = ""
      while ((getline line < list) > 0) { sub(/#.*/, "", line); text = text line "\n" }
      close(list)
      folder = list
      if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
      rest = text
      # Each call of the functions read here: its name and its arguments.
      while (match(rest, /(zor_test|target_sources|target_link_libraries|add_library)[ \t]*\(/)) {
        what = substr(rest, RSTART, RLENGTH)
        sub(/[ \t]*\($/, "", what)
        rest = substr(rest, RSTART + RLENGTH)
        close_ = index(rest, ")")
        tokens(substr(rest, 1, close_ - 1))
        rest = substr(rest, close_ + 1)
        if (what == "zor_test") {
          if (tok[1] ~ /^\$/) continue  # a wrapper of its own (the whole-game tests)
          exe = tok[1]; layer = ""; links = "host_headless"; mode = ""; nf = 0
          for (i = 2; i <= count; ++i) {
            if (tok[i] ~ /^(LAYER|SHARDS|SOURCES|APART|DEPS)$/) { mode = tok[i]; continue }
            if (mode == "LAYER") layer = tok[i]
            else if (mode == "SOURCES" || mode == "APART") files[++nf] = tok[i]
            else if (mode == "DEPS") links = links "," tok[i]
          }
          exeLayer[exe] = layer; exeFolder[exe] = folder; exeFiles[exe] = nf
          for (i = 1; i <= nf; ++i) exeFile[exe, i] = files[i]
          exeLinks[exe] = links
        } else if (what == "target_link_libraries" && (tok[1] in exeLayer)) {
          for (i = 2; i <= count; ++i) if (tok[i] !~ /^(PRIVATE|PUBLIC|INTERFACE)$/) exeLinks[tok[1]] = exeLinks[tok[1]] "," tok[i]
        } else if (what == "target_sources" && tok[1] ~ /^zor_test_/) {
          layer = substr(tok[1], 10)
          for (i = 2; i <= count; ++i) if (tok[i] !~ /^(PRIVATE|PUBLIC|INTERFACE)$/) add(folder, tok[i], tok[1], layer, "host_headless")
        } else if (what == "add_library" && tok[1] == "zor_test_support") {
          for (i = 2; i <= count; ++i) if (tok[i] !~ /^(STATIC|SHARED|OBJECT)$/) add(folder, tok[i], tok[1], "host", "host_headless")
        }
      }
    }
    for (exe in exeLayer)
      for (i = 1; i <= exeFiles[exe]; ++i) add(exeFolder[exe], exeFile[exe, i], exe, exeLayer[exe], exeLinks[exe])
  }' | sort >"$work/entries"
awk -v table="$table" -v headers="$work/headers" -v testFiles="$work/testfiles" \
    -v entries="$work/entries" -v srcDir="$src" "$read_table$common"'
  # The include lines of a file of tests/, read once.
  function readFile(f,   text, lineNo, kind) {
    if (f in lines) return
    lines[f] = 0
    lineNo = 0
    while ((getline text < f) > 0) {
      ++lineNo
      kind = readInclude(text)
      if (kind == 0) continue
      if (kind < 0) { unreadable("tests/" f ":" lineNo, text); continue }
      ++lines[f]
      incLine[f, lines[f]] = lineNo
      incOpening[f, lines[f]] = opening
      incName[f, lines[f]] = name
    }
    close(f)
  }
  # check(source, exe, layer): every include of the source and of the
  # headers of tests/ it reaches.
  function check(source, exe, layer,   stack, depth, seen, f, i, n, path, target, where, quoted) {
    depth = 0
    stack[++depth] = source
    seen[source] = 1
    while (depth > 0) {
      f = stack[depth--]
      readFile(f)
      for (i = 1; i <= lines[f]; ++i) {
        name = incName[f, i]
        quoted = incOpening[f, i] == "\""
        # As the compiler looks: the file'\''s own folder (quoted names),
        # then src/, then tests/.
        path = quoted ? normal(folderOf(f) "/" name) : ""
        if (path != "" && (path in testFile)) {
          if (!(path in seen)) { seen[path] = 1; stack[++depth] = path }
          continue
        }
        path = normal(name)
        if (path in header) {
          target = libOf(path)
          if (target == "" || (layer, target) in allowed || (exe, target) in extra) continue
          where = "tests/" f ":" incLine[f, i]
          if ((where, layer) in told) continue
          told[where, layer] = 1
          printf "%s: includes %s%s%s of library %s, which the tests of layer %s may not use (%s%s; layers: scripts/layers.txt)\n", where, incOpening[f, i], name, quoted ? "\"" : ">", target, layer, exe, f == source ? "" : ", through tests/" source
          bad = 1
          continue
        }
        if ((path in testFile) && !(path in seen)) { seen[path] = 1; stack[++depth] = path }
      }
    }
  }
  BEGIN {
    bad = 0
    readTable(table)
    while ((getline h < headers) > 0) header[h] = 1
    while ((getline t < testFiles) > 0) testFile[t] = 1
    while ((getline line < entries) > 0) {
      split(line, field, " ")
      file = normal(field[1]); exe = field[2]; layer = field[3]
      listed[file] = 1
      if (!(layer in known)) { printf "tests/%s: %s names layer %s, which is no row of the layer table\n", file, exe, layer; bad = 1; continue }
      if (!(file in testFile)) { printf "tests/%s: listed by %s, but there is no such file\n", file, exe; bad = 1; continue }
      # A row the executable links besides its layer counts when it uses
      # nothing that the layer may not (a back-end beside it).
      n = split(field[4], links, ",")
      for (i = 1; i <= n; ++i) {
        if (!(links[i] in known) || (exe, links[i]) in extra) continue
        fits = 1
        for (key in allowed) {
          split(key, pair, SUBSEP)
          if (pair[1] == links[i] && pair[2] != links[i] && !((layer, pair[2]) in allowed)) fits = 0
        }
        if (fits) extra[exe, links[i]] = 1
      }
      check(file, exe, layer)
    }
    # The whole-game tests, by their folder.
    for (file in testFile) {
      if (file ~ /^app\/.*\.cpp$/) {
        listed[file] = 1
        extra["the whole-game tests", "host_headless"] = 1
        check(file, "the whole-game tests", "app")
      }
      else if (file ~ /^support\/reset_[a-z0-9_]+\.cpp$/ && !(file in listed)) {
        layer = file
        sub(/^support\/reset_/, "", layer); sub(/\.cpp$/, "", layer)
        if (layer in known) { listed[file] = 1; check(file, "zor_test_" layer, layer) }
      }
    }
    for (file in testFile)
      if (file ~ /\.(cpp|c)$/ && !(file in listed)) { printf "tests/%s: a source that no test executable lists\n", file; bad = 1 }
    exit bad
  }' || tests_status=$?
[ "$tests_status" -eq 0 ] && echo "Every include of $(basename "$tests")/ stays within its test executable's layer or goes below it."
[ "$status" -eq 0 ] && [ "$tests_status" -eq 0 ]
