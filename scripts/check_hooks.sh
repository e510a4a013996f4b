#!/usr/bin/env bash
# Checks that the map of hooks under "Hook boundaries" in
# docs/ARCHITECTURE.md stays true: every hook struct and every hook setter
# that a header of src/ declares is named there, and every name it gives
# as code still stands in src/. Names each file and line that breaks it.
#
# What counts, read from the code with comments and string literals left
# out:
# - A hook struct: a struct or class (nested ones too) whose members are
#   all function pointers, written out, through a function-pointer alias
#   or as a std::function; at least one. Types declared inside and static
#   members do not count as members.
# - A hook setter: a function declared outside any struct or class whose
#   name holds the verb set, add, register or install (`setX`, `fooSetX`,
#   `foo_set_x`, `fooAdd`, `fooAddX`, `foo_add_x`, `fooRegisterX`,
#   `fooInstallX` ...) and that takes a function: a parameter that is a
#   function pointer, a function-pointer or std::function alias or a hook
#   struct, or, for a set function, a class with virtual functions that
#   its own header declares. A set function that takes none counts too
#   when its name ends in Hook(s), Callback(s), Sink, Handler(s), Link(s),
#   Func(s), Fn, Function, Source, Loader, Printer, Opener, Override,
#   Observer or Filter: it keeps something to call back later, such as a
#   script procedure.
# A name is named when it stands in backquotes anywhere in the section
# (the table, or the lists below it of what is not a boundary); a
# backquoted name with three dots (`shipSet...Handler`) stands for every
# name it matches and must match one. A lone backquoted name in the
# table's last column or outside the table must be a word of a header or
# of a source file of src/.
# Usage: check_hooks.sh [SRC_DIR [DOC]]   (default: src/ and
# docs/ARCHITECTURE.md of this repository)
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="${1:-$here/../src}"
doc="${2:-$here/../docs/ARCHITECTURE.md}"
[ -d "$src" ] || { echo "check_hooks: no directory $src"; exit 2; }
[ -f "$doc" ] || { echo "check_hooks: no document $doc"; exit 2; }
doc="$(cd "$(dirname "$doc")" && pwd)/$(basename "$doc")"
docName="$(basename "$(dirname "$doc")")/$(basename "$doc")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
cd "$src"
find . -type f \( -name '*.h' -o -name '*.hpp' \) | sed 's|^\./||' | sort >"$tmp/headers"
[ -s "$tmp/headers" ] || { echo "check_hooks: no header under $src"; exit 2; }

# Reads the document, then every header; prints the unnamed structs and
# setters, and "?name line" for each name of the document that no header
# holds (looked for in the sources below before it counts as stale).
# shellcheck disable=SC2016
awk -v doc="$doc" -v docName="$docName" -v list="$tmp/headers" '
  function trim(s) { sub(/^[ \t]+/, "", s); sub(/[ \t]+$/, "", s); gsub(/[ \t]+/, " ", s); return s }
  function lastWord(s) { sub(/[^A-Za-z0-9_]+$/, "", s); sub(/.*[^A-Za-z0-9_]/, "", s); return s }

  # The names of the section, each with the first line that names it.
  function readDoc(   line, n, inSection, span, rest, through, words, i, count, pattern) {
    n = 0; inSection = 0
    while ((getline line < doc) > 0) {
      ++n
      if (line ~ /^### Hook boundaries/) { inSection = 1; sawSection = 1; continue }
      if (inSection && line ~ /^##? /) inSection = 0
      if (!inSection) continue
      rest = line
      # In a row of the table only the last column must name code: the
      # first two may name libraries and folders.
      through = line
      if (line ~ /^\|/) { sub(/\|[ \t]*$/, "", through); sub(/.*\|/, "", through) }
      while (match(rest, /`[^`]*`/)) {
        span = substr(rest, RSTART + 1, RLENGTH - 2)
        rest = substr(rest, RSTART + RLENGTH)
        if (span ~ /^[A-Za-z_][A-Za-z0-9_]*(\.\.\.[A-Za-z0-9_]+)+$/) {
          pattern = span
          gsub(/\.\.\./, "[A-Za-z0-9_]*", pattern)
          wild[++wildCount] = "^" pattern "$"; wildLine[wildCount] = n; wildText[wildCount] = span
          continue
        }
        count = split(span, words, /[^A-Za-z0-9_]+/)
        for (i = 1; i <= count; ++i) if (words[i] != "" && !(words[i] in named)) named[words[i]] = n
        # A lone name (perhaps with its namespace) must still be found in src/.
        if (span ~ /^[A-Za-z_][A-Za-z0-9_:]*$/ && index(through, "`" span "`") && !(lastWord(span) in quoted))
          quoted[lastWord(span)] = n
      }
    }
    close(doc)
  }
  function isNamed(name,   i) {
    if (name in named) return 1
    for (i = 1; i <= wildCount; ++i) if (name ~ wild[i]) { wildUsed[i] = 1; return 1 }
    return 0
  }

  BEGIN {
    wildCount = 0; structCount = 0; fnCount = 0; sawSection = 0; readDoc()
    ARGC = 1
    while ((getline path < list) > 0) ARGV[ARGC++] = path
    close(list)
  }

  # A statement of the current scope, ended by ";", "{" or "}".
  function statement(text, line, closer,   kind, name, top) {
    top = scope[depth]
    if (top == "struct") sub(/^(public|private|protected) ?: ?/, "", text)
    if (closer == "{") {
      kind = "body"
      if (top == "ns" || top == "struct") {
        if (text ~ /^(template ?<.*> ?)?(struct|class|union) [A-Za-z_][A-Za-z0-9_]*( final)?( ?:[^:].*)?$/) {
          if (text !~ /union /) {
            name = text
            sub(/^(template ?<.*> ?)?(struct|class) /, "", name); sub(/[^A-Za-z0-9_].*/, "", name)
            openStruct(name, line)
            kind = "struct"
          }
        } else if (top == "ns") {
          if (text ~ /(^| )namespace( |$)/ || text ~ /^extern ""$/) kind = "ns"
          else if (text ~ /\(/ && text !~ /=/) function_(text, line)
        } else if (text ~ /^enum /) {
        } else if (text ~ /=/) {
          sub(/ ?=.*/, "", text); member(text)
        } else if (text != "") member(text)
      }
      scope[++depth] = kind
      if (kind == "struct") owner[depth] = structCount
      return
    }
    if (closer == "}") {
      if (depth > 0) --depth
      return
    }
    if (top == "ns") {
      if (text ~ /\(/ && text !~ /^(using|typedef|static_assert|extern) /) function_(text, line)
      if (text ~ /^using [A-Za-z_][A-Za-z0-9_]* ?= ?.*(\( ?\* ?\)|std::function ?<)/ ||
          text ~ /^typedef .*\( ?\* ?[A-Za-z_][A-Za-z0-9_]* ?\) ?\(/) alias(text)
    } else if (top == "struct") {
      if (text ~ /^(using|typedef) /) { if (text ~ /\( ?\*|std::function/) alias(text) }
      else member(text)
    }
  }
  function alias(text,   name) {
    name = text
    if (name ~ /^using /) { sub(/^using /, "", name); sub(/[^A-Za-z0-9_].*/, "", name) }
    else { sub(/^[^(]*\( ?\* ?/, "", name); sub(/[^A-Za-z0-9_].*/, "", name) }
    fnAlias[name] = 1
  }
  function openStruct(name, line) {
    ++structCount
    structName[structCount] = name; structFile[structCount] = FILENAME; structLine[structCount] = line
    structPointers[structCount] = 0; structOther[structCount] = 0; structVirtual[structCount] = 0
    structTyped[structCount] = ""
  }
  # One member of the struct being read: a function pointer, a member of
  # an alias type (decided at the end, when every alias is known), a
  # function or anything else.
  function member(text,   s, type) {
    s = text
    if (s == "" || s ~ /^(static|constexpr static|inline static|static_assert|friend|enum|using|typedef|template)( |$)/) return
    if (s ~ /^(struct|class|union) [A-Za-z_][A-Za-z0-9_]*$/) return
    if (s ~ /^[^(]*\( ?\* ?[A-Za-z_][A-Za-z0-9_]* ?(\[[^]]*\] ?)?\) ?\(/ || s ~ /^(const )?std::function ?</) {
      ++structPointers[owner[depth]]; return
    }
    if (s ~ /\(/) {
      if (s ~ /(^| )virtual /) structVirtual[owner[depth]] = 1
      ++structOther[owner[depth]]; return
    }
    type = s; sub(/^(const |mutable )+/, "", type); sub(/[^A-Za-z0-9_:].*/, "", type)
    structTyped[owner[depth]] = structTyped[owner[depth]] " " type
  }
  function function_(text, line,   name, params) {
    name = text; sub(/\(.*/, "", name)
    if (name ~ /operator/ || name ~ /=/) return
    name = lastWord(name)
    if (name == "") return
    params = text; sub(/^[^(]*\(/, "", params)
    ++fnCount; fnName[fnCount] = name; fnParams[fnCount] = params; fnFile[fnCount] = FILENAME; fnLine[fnCount] = line
    declared[name] = 1
  }

  FNR == 1 { depth = 0; scope[0] = "ns"; inComment = 0; cont = 0; pending = ""; pendingLine = 0 }
  {
    line = $0
    if (cont) { cont = (line ~ /\\$/); next }
    if (!inComment && line ~ /^[ \t]*#/) { cont = (line ~ /\\$/); next }
    # Comments and the insides of literals out.
    out = ""
    while (line != "") {
      if (inComment) {
        p = index(line, "*/")
        if (p == 0) { line = ""; break }
        line = substr(line, p + 2); inComment = 0; continue
      }
      if (!match(line, /\/\/|\/\*|"|'\''/)) { out = out line; break }
      out = out substr(line, 1, RSTART - 1)
      token = substr(line, RSTART, RLENGTH)
      line = substr(line, RSTART + RLENGTH)
      if (token == "//") break
      if (token == "/*") { inComment = 1; continue }
      while (line != "") {
        c = substr(line, 1, 1)
        if (c == "\\") { line = substr(line, 3); continue }
        line = substr(line, 2)
        if (c == token) break
      }
      out = out token token
    }
    count = split(out, words, /[^A-Za-z0-9_]+/)
    for (i = 1; i <= count; ++i) if (words[i] != "") headerWord[words[i]] = 1
    line = out
    while (match(line, /[;{}]/)) {
      piece = substr(line, 1, RSTART - 1); closer = substr(line, RSTART, 1)
      line = substr(line, RSTART + 1)
      if (pendingLine == 0 && trim(piece) != "") pendingLine = FNR
      text = trim(pending " " piece)
      statement(text, pendingLine ? pendingLine : FNR, closer)
      pending = ""; pendingLine = 0
    }
    if (trim(line) != "") {
      if (pendingLine == 0) pendingLine = FNR
      pending = pending " " line
    }
  }

  # Whether the parameters take a function: a pointer to one, an alias of
  # one, a std::function, a hook struct or (when `file`, the header of the
  # setter, declares it) a class with virtual functions.
  function takesFunction(params, file,   words, count, i) {
    if (params ~ /\( ?[*&] ?[A-Za-z0-9_]* ?\) ?\(/ || params ~ /std::function/) return 1
    count = split(params, words, /[^A-Za-z0-9_]+/)
    for (i = 1; i <= count; ++i) {
      if (words[i] in fnAlias || words[i] in hookStruct) return 1
      if (file != "" && interface[words[i]] == file) return 1
    }
    return 0
  }
  END {
    if (!sawSection) { printf "%s: no section \"### Hook boundaries\"\n", docName; exit 1 }
    bad = 0
    for (s = 1; s <= structCount; ++s) {
      pointers = structPointers[s]; other = structOther[s]
      count = split(structTyped[s], types, " ")
      for (i = 1; i <= count; ++i) if (types[i] in fnAlias) ++pointers; else ++other
      if (structVirtual[s]) interface[structName[s]] = structFile[s]
      if (pointers > 0 && other == 0) hookStruct[structName[s]] = s
    }
    for (s = 1; s <= structCount; ++s) {
      if (!(structName[s] in hookStruct) || hookStruct[structName[s]] != s || isNamed(structName[s])) continue
      printf "%s:%d: hook struct %s is not named under \"Hook boundaries\" in %s\n", structFile[s], structLine[s], structName[s], docName
      bad = 1
    }
    for (f = 1; f <= fnCount; ++f) {
      name = fnName[f]
      if (name in reported) continue
      verb = (name ~ /(^(set|add|register|install)([A-Z_]|$)|[A-Za-z0-9](Set|Add|Register|Install)([A-Z_0-9]|$)|_(set|add|register|install)(_|$))/)
      setVerb = (name ~ /(^set[A-Z_]|[A-Za-z0-9]Set[A-Z_0-9]|_set_)/)
      keeps = (name ~ /(Hooks?|Callbacks?|Sink|Handlers?|Links?|Funcs?|Fn|Function|Source|Loader|Printer|Opener|Override|Observer|Filter)$/)
      if (!verb || !(takesFunction(fnParams[f], setVerb ? fnFile[f] : "") || (setVerb && keeps))) continue
      if (isNamed(name)) continue
      reported[name] = 1
      printf "%s:%d: hook setter %s is not named under \"Hook boundaries\" in %s\n", fnFile[f], fnLine[f], name, docName
      bad = 1
    }
    for (i = 1; i <= wildCount; ++i) {
      if (wildUsed[i]) continue
      for (f = 1; f <= fnCount && !wildUsed[i]; ++f) if (fnName[f] ~ wild[i]) wildUsed[i] = 1
      if (!wildUsed[i]) { printf "%s:%d: `%s` matches no function declared in src/\n", docName, wildLine[i], wildText[i]; bad = 1 }
    }
    for (name in quoted) if (!(name in headerWord)) printf "?%s %d\n", name, quoted[name]
    exit bad
  }
 ' >"$tmp/found" && status=0 || status=$?
[ "$status" -le 1 ] || { cat "$tmp/found"; exit "$status"; }
# A name of the document that no header holds may still be a function of a
# source file (`networkCommLog`); one found nowhere is stale.
sed -n 's/^?\([^ ]*\) .*/\1/p' "$tmp/found" >"$tmp/unheard"
: >"$tmp/heard"
if [ -s "$tmp/unheard" ]; then
  grep -rhowF --include='*.cpp' --include='*.c' --include='*.inl' -f "$tmp/unheard" . | sort -u >"$tmp/heard" || true
fi
while IFS= read -r row; do
  case "$row" in
    \?*)
      set -- ${row#\?}
      if ! grep -qxF -- "$1" "$tmp/heard"; then
        echo "$docName:$2: \`$1\` names nothing in src/"
        status=1
      fi
      ;;
    *) echo "$row" ;;
  esac
done <"$tmp/found"
[ "$status" -eq 0 ] || exit 1
echo "Every hook struct and setter of $(basename "$(pwd)")/ is named under \"Hook boundaries\" in $docName."
