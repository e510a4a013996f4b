#!/usr/bin/env bash
# Lists the functions that the headers of src/ declare and that the game
# does not use, and fails when one of them is not on the kept list
# (scripts/unused_kept.txt: one name a line, then why it stays).
#
# A header's functions are its free functions and the static member
# functions of its classes; overloads are one name. Macros, types,
# variables, constructors and other members (virtual overrides among them)
# are not counted. A function is used when its name appears as a word,
# outside comments and literals, in a C++ file of src/, tests/, bench/ or
# tools/ other than where a function of that name is declared or defined
# (a line that gives a type, then the name and its parameters): a call, a
# table or a macro that names it, in its own module or anywhere else.
# The game uses it when such a use stands in src/ or tools/ (the programs
# that write the game's data); one that only tests/ and bench/ use is
# named as well (dead code that its tests keep alive, unless it is kept),
# except a module's reset for tests (a name that ends in "Reset").
#
# The check fails too on a kept name that the game uses after all or that
# no header declares any more, and on a kept line without a reason. A kept
# line is a name and its reason, or a name alone under a line "[reason]",
# which gives the names after it that reason.
# Usage: check_unused.sh [ROOT [KEPT]]   (default: this repository and
# scripts/unused_kept.txt)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="${1:-$here/..}"
kept="${2:-$here/unused_kept.txt}"
[ -d "$root/src" ] || { echo "check_unused: no directory $root/src"; exit 2; }
[ -f "$kept" ] || { echo "check_unused: no kept list $kept"; exit 2; }
cd "$root"
export LC_ALL=C
work="$(mktemp -d "${TMPDIR:-/tmp}/check_unused.XXXXXX")"
trap 'rm -rf "$work"' EXIT

parts=()
for part in src tests bench tools; do [ -d "$part" ] && parts+=("$part"); done
find "${parts[@]}" -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.c' \
  -o -name '*.inl' \) | sort >"$work/files"
grep '^src/.*\.h$' "$work/files" >"$work/headers" || true

# The text of C++ lines without comments and literals (a literal becomes an
# empty one). Shared by both passes below.
cat >"$work/clean.awk" <<'EOF'
function cleanLine(s,   out, tok, q, t, p) {
  out = ""
  while (s != "") {
    if (inBlock) {
      p = index(s, "*/")
      if (!p) return out
      s = substr(s, p + 2); inBlock = 0; out = out " "
      continue
    }
    if (rawEnd != "") {
      p = index(s, rawEnd)
      if (!p) return out
      s = substr(s, p + length(rawEnd)); rawEnd = ""; out = out "\"\""
      continue
    }
    if (!match(s, /\/\*|\/\/|R"|"|'/)) return out s
    out = out substr(s, 1, RSTART - 1)
    tok = substr(s, RSTART, RLENGTH)
    s = substr(s, RSTART + RLENGTH)
    if (tok == "//") return out
    if (tok == "/*") { inBlock = 1; continue }
    if (tok == "R\"" && out !~ /[A-Za-z0-9_]$/) {
      p = index(s, "(")
      rawEnd = ")" substr(s, 1, p - 1) "\""
      s = substr(s, p + 1)
      continue
    }
    if (tok == "R\"") { out = out "R"; tok = "\"" }
    q = tok
    while (1) {
      if (!(q == "\"" ? match(s, /\\.|"/) : match(s, /\\.|'/))) { s = ""; break }
      t = substr(s, RSTART, RLENGTH)
      s = substr(s, RSTART + RLENGTH)
      if (t == q) break
    }
    out = out q q
  }
  return out
}
EOF

# Pass 1: the functions each header declares, as "header name" lines.
cat >"$work/declared.awk" <<'EOF'
function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); return s }
# Drops a leading template head and attributes.
function dropHead(s,   depth, i, c) {
  while (1) {
    s = trim(s)
    if (s ~ /^\[\[/) { sub(/^\[\[[^]]*\]\]/, "", s); continue }
    if (s ~ /^template[ \t]*</) {
      sub(/^template[ \t]*/, "", s)
      depth = 0
      for (i = 1; i <= length(s); ++i) {
        c = substr(s, i, 1)
        if (c == "<") ++depth
        else if (c == ">" && --depth == 0) break
      }
      s = substr(s, i + 1)
      continue
    }
    return s
  }
}
# What a "{" opens: "ns" (namespace, extern "C"), "class", "enum" or
# "body" (a function's body or an initializer).
function openKind(s) {
  s = dropHead(s)
  if (s ~ /^(inline[ \t]+)?namespace([^A-Za-z0-9_]|$)/ || s ~ /^extern[ \t]*""/) return "ns"
  if (s ~ /^enum([^A-Za-z0-9_]|$)/) return "enum"
  if (s ~ /^(class|struct|union)([^A-Za-z0-9_]|$)/ && s !~ /[(=]/) return "class"
  return "body"
}
# Records the function that the statement s declares, if it declares one.
function consider(s, inClass,   head, depth, i, c, open, prefix, name, before, args) {
  s = dropHead(s)
  gsub(/(^|[ \t])(public|private|protected)[ \t]*:([^:]|$)/, " ", s)
  s = dropHead(s)
  if (s == "" || s ~ /^(typedef|using|friend|static_assert|namespace|return)([^A-Za-z0-9_]|$)/) return
  # The first parenthesis outside template arguments and attributes.
  depth = 0; open = 0
  for (i = 1; i <= length(s); ++i) {
    c = substr(s, i, 1)
    if (c == "<") ++depth
    else if (c == ">" && depth > 0) --depth
    else if (c == "(" && depth == 0) { open = i; break }
  }
  if (!open) return
  prefix = trim(substr(s, 1, open - 1))
  if (prefix ~ /=/ || prefix ~ /operator/) return
  if (!match(prefix, /[A-Za-z_][A-Za-z0-9_]*$/)) return
  name = substr(prefix, RSTART)
  before = trim(substr(prefix, 1, RSTART - 1))
  if (before == "" || before !~ /[A-Za-z0-9_*&>]$/ || before ~ /::$/) return
  if (name in keyword) return
  if (inClass && before !~ /(^|[ \t])static([ \t]|$)/) return
  # A variable initialized in parentheses: its arguments are values.
  args = trim(substr(s, open + 1))
  if (args ~ /^[-0-9"'{]/) return
  if (!((FILENAME, name) in seen)) {
    seen[FILENAME, name] = 1
    print FILENAME, name
  }
}
BEGIN {
  split("void bool char int short long unsigned signed float double auto const volatile " \
        "static inline constexpr consteval constinit extern virtual explicit decltype " \
        "alignas sizeof noexcept throw if while for switch return new delete operator " \
        "requires typename template class struct union enum", words, " ")
  for (i in words) keyword[words[i]] = 1
}
FNR == 1 { inBlock = 0; rawEnd = ""; macro = 0; stmt = ""; depth = 0; skip = 0 }
{
  line = cleanLine($0)
  if (macro || line ~ /^[ \t]*#/) { macro = (line ~ /\\$/); next }
  while (match(line, /[{};]/)) {
    stmt = stmt " " substr(line, 1, RSTART - 1)
    c = substr(line, RSTART, 1)
    line = substr(line, RSTART + 1)
    if (skip > 0) {
      if (c == "{") ++skip
      else if (c == "}") --skip
      stmt = ""
      continue
    }
    if (c == ";") {
      consider(stmt, depth > 0 && scope[depth] == "class")
    } else if (c == "{") {
      k = openKind(stmt)
      if (k == "body") { consider(stmt, depth > 0 && scope[depth] == "class"); skip = 1 }
      else if (k == "enum") skip = 1
      else scope[++depth] = k
    } else if (depth > 0) {
      --depth
    }
    stmt = ""
  }
  stmt = stmt " " line
}
EOF

# Pass 2: the files in which each declared name is used, as "name file".
cat >"$work/used.awk" <<'EOF'
BEGIN {
  while ((getline entry < names) > 0) wanted[entry] = 1
}
FNR == 1 { inBlock = 0; rawEnd = "" }
{
  line = cleanLine($0)
  # A declaration or definition (a type, then the name and its
  # parameters) is not a use of the name it declares.
  declared = ""
  if (match(line, /^[ \t]*[A-Za-z_][A-Za-z0-9_:<>,*& ]*[ *&]([A-Za-z_][A-Za-z0-9_]*::)*[A-Za-z_][A-Za-z0-9_]*[ ]*\(/)) {
    head = substr(line, 1, RLENGTH)
    sub(/[ ]*\($/, "", head)
    match(head, /[A-Za-z_][A-Za-z0-9_]*$/)
    declared = substr(head, RSTART)
    if (head ~ /(^|[^A-Za-z0-9_])(return|new|delete|throw|else|case|goto|co_return|co_await|co_yield)[ ]/) declared = ""
    # A comma outside a template's brackets: a call's arguments continued
    # from the line before ("  first, name(x));"), not a declaration.
    bare = head
    while (gsub(/<[^<>]*>/, "", bare)) {}
    if (bare ~ /,/) declared = ""
  }
  gsub(/[^A-Za-z0-9_]+/, " ", line)
  n = split(line, word, " ")
  for (i = 1; i <= n; ++i) {
    w = word[i]
    if (!(w in wanted)) continue
    if (w == declared) { declared = ""; continue }
    if (!((w, FILENAME) in seen)) { seen[w, FILENAME] = 1; print w, FILENAME }
  }
}
EOF

xargs awk -f "$work/clean.awk" -f "$work/declared.awk" <"$work/headers" >"$work/declared"
awk '{ print $2 }' "$work/declared" | sort -u >"$work/names"
xargs awk -v names="$work/names" -f "$work/clean.awk" -f "$work/used.awk" <"$work/files" >"$work/used"

# Judges each declared name by whether it is used and by the kept list.
awk -v kept="$kept" -v usedFile="$work/used" '
  BEGIN {
    bad = 0
    reason = ""
    while ((getline line < kept) > 0) {
      ++keptLine
      sub(/#.*/, "", line)
      if (line ~ /^[ \t]*$/) continue
      if (line ~ /^[ \t]*\[.*\][ \t]*$/) {
        reason = line
        if (line ~ /^[ \t]*\[[ \t]*\][ \t]*$/) { printf "%s:%d: a reason heading without its reason\n", kept, keptLine; bad = 1 }
        continue
      }
      n = split(line, field, /[ \t]+/)
      if (field[1] == "") { for (i = 1; i < n; ++i) field[i] = field[i + 1]; --n }
      if (n < 2 && reason == "") { printf "%s:%d: %s needs a reason\n", kept, keptLine, field[1]; bad = 1 }
      keep[field[1]] = keptLine
    }
    while ((getline line < usedFile) > 0) {
      split(line, field, " ")
      if (field[2] ~ /^(src|tools)\//) gameUse[field[1]] = 1
      else testUse[field[1]] = 1
    }
  }
  {
    h = $1; name = $2
    declared[name] = 1
    if (name in gameUse) next
    # A module reset for tests puts its state back between cases.
    if ((name in testUse) && name ~ /Reset$/) next
    ++found
    if (name in keep) next
    if (name in testUse)
      printf "TESTS ONLY %s: %s (only tests/ or bench/ call it or name it)\n", h, name
    else
      printf "UNUSED %s: %s (nothing calls it or names it)\n", h, name
    bad = 1
  }
  END {
    for (name in keep) {
      if (!(name in declared)) {
        printf "%s:%d: %s is kept but no header of src/ declares it\n", kept, keep[name], name; bad = 1
      } else if (name in gameUse) {
        printf "%s:%d: %s is kept but is used: drop it from the list\n", kept, keep[name], name; bad = 1
      }
    }
    if (!bad) printf "Every function that the headers of src/ declare is used by the game, or kept (%d).\n", found
    exit bad
  }
' "$work/declared"
