#!/bin/sh
# The hook check passes the tree as it is. On a small tree of its own it
# fails, naming the file and the line, on a hook struct or setter that the
# notes do not name and on a name of the notes that nothing in the tree
# holds, and lets pass what is no hook and what the notes name.
# Usage: check_hooks_test.sh CHECK_SCRIPT SRC_DIR DOC
set -u
check=$1
src=$2
doc=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
cases=0

. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME [TEXT-THE-OUTPUT-NAMES] -- runs the check on
# $tree and $notes
expect() {
  cases=$((cases + 1))
  judge "$1" "$2" "${3:-}" bash "$check" "$tree" "$notes"
}

tree=$src notes=$doc
expect PASS "the tree as it is"

# The small tree: a lower layer with a hook struct, its setters, an
# interface and a function that only a source file holds, and notes that
# name them.
tree=$dir/src notes=$dir/docs/ARCHITECTURE.md
fresh() {
  rm -rf "$dir/src" "$dir/docs"
  mkdir -p "$dir/src/low" "$dir/docs"
  cat >"$dir/src/low/hooks.h" <<'EOF'
// The lower layer's calls into the upper one.
#pragma once

struct Record;
using LowSink = void (*)(const char* text);

struct LowUpperHooks {
    void (*tell)(Record* record);
    int (*ask)();
};
void lowSetUpperHooks(const LowUpperHooks* hooks);
void lowSetSink(LowSink sink);
// A script procedure kept for later.
void lowSetScriptCallback(int program, unsigned procedure);
EOF
  cat >"$dir/src/low/record.h" <<'EOF'
#pragma once

struct Record {
    int id;
};

class LowListener {
public:
    virtual ~LowListener() = default;
    virtual void tell(int what) = 0;
};
void lowSetListener(LowListener* listener);
EOF
  cat >"$dir/src/low/low.cpp" <<'EOF'
#include "low/hooks.h"

void lowLogLine(const char* text) { (void)text; }
EOF
  cat >"$dir/docs/ARCHITECTURE.md" <<'EOF'
# Architecture

### Hook boundaries

| From (lower) | To (higher) | Through |
|---|---|---|
| the low layer (`low/hooks`) | the upper layer | `LowUpperHooks` with `lowSetUpperHooks`, `lowSetSink`, `lowSetListener`, `lowLogLine` |

Not boundaries: script procedures (`lowSet...Callback`).

## Build

Named outside the section: `lowSetOutsideHook`.
EOF
}

# plant FILE TEXT -- appends the lines of TEXT to src/FILE of the small tree
# and sets $at to the number of the first of them.
plant() {
  at=$(($(wc -l <"$dir/src/$1") + 1))
  printf '%s\n' "$2" >>"$dir/src/$1"
}

# note TEXT -- adds a line to the end of the hook section of the notes.
note() {
  awk -v text="$1" '
    /^## / && !done { print text; print ""; done = 1 }
    { print }
  ' "$notes" >"$dir/notes" && mv "$dir/notes" "$notes"
}

fresh
expect PASS "the small tree as it is"

fresh
plant low/hooks.h 'struct LowPlantedHooks {
    void (*call)(Record* record);
    int (*ask)();
};'
expect FAIL "a struct of function pointers" "low/hooks.h:$at: hook struct LowPlantedHooks"

fresh
plant low/hooks.h 'struct LowPlantedLink {
    LowSink sink;
    std::function<void()> done;
};'
expect FAIL "a struct of function-pointer aliases" "low/hooks.h:$at: hook struct LowPlantedLink"

fresh
plant low/record.h 'struct LowOuter {
    int id;
    struct Inner {
        void (*call)();
    };
};'
expect FAIL "a struct of function pointers inside another" "low/record.h:$((at + 2)): hook struct Inner"

fresh
plant low/hooks.h 'void lowSetPlantedHook(void (*hook)(Record* record));'
expect FAIL "a setter of a function pointer" "low/hooks.h:$at: hook setter lowSetPlantedHook"

fresh
plant low/hooks.h '// The second sink.
void low_set_planted(int level,
                     LowSink sink);'
expect FAIL "a setter of an alias, over two lines" "low/hooks.h:$((at + 1)): hook setter low_set_planted"

fresh
plant low/hooks.h 'void lowSetPlantedWatch(std::function<void(int, int)> watch);'
expect FAIL "a setter of a std::function" "low/hooks.h:$at: hook setter lowSetPlantedWatch"

fresh
plant low/hooks.h 'class LowPlantedListener {
public:
    virtual ~LowPlantedListener() = default;
    virtual void tell(int what) = 0;
};
void lowSetPlantedListener(LowPlantedListener* listener);'
expect FAIL "a setter of an interface of its own header" "low/hooks.h:$((at + 5)): hook setter lowSetPlantedListener"

fresh
plant low/hooks.h 'void lowPlantedAddObserver(const LowUpperHooks* hooks);'
expect FAIL "an add function of a hook struct" "low/hooks.h:$at: hook setter lowPlantedAddObserver"

fresh
plant low/record.h 'void lowRecordSetHandler(Record* record, int program, unsigned procedure);'
expect FAIL "a setter of a script procedure" "low/record.h:$at: hook setter lowRecordSetHandler"

fresh
plant low/hooks.h 'void lowSetOutsideHook(void (*hook)());'
expect FAIL "a setter named only outside the section" "low/hooks.h:$at: hook setter lowSetOutsideHook"

fresh
plant low/hooks.h 'struct LowPlantedRecord {
    int id;
    void (*done)();
};
void lowRunWith(void (*step)());
void lowSetPlantedName(Record* record, const char* name);
void lowSetOtherListener(LowListener* listener);
// void lowSetCommentedHook(void (*hook)());
/* void lowSetBlockCommentedHook(void (*hook)()); */
inline const char* kPlantedText = "void lowSetQuotedHook(void (*hook)());";'
expect PASS "a record with data, a call with a function, plain setters, comments and texts"

fresh
plant low/hooks.h 'void lowSetOtherCallback(int program, unsigned procedure);'
expect PASS "a setter that a name with three dots covers"

fresh
plant low/hooks.h 'struct LowPlantedHooks {
    void (*call)();
};
void lowSetPlantedHooks(const LowPlantedHooks* hooks);'
note 'Planted: `LowPlantedHooks` with `lowSetPlantedHooks`.'
expect PASS "a struct and its setter that the notes name"

fresh
note '| the planted layer | the game | `lowPlantedGoneHook` |'
expect FAIL "a name of the table that the tree does not hold" \
  'docs/ARCHITECTURE.md:11: `lowPlantedGoneHook` names nothing in src/'

fresh
note 'Planted: `lowSet...Nowhere`.'
expect FAIL "a name with three dots that matches nothing" \
  'docs/ARCHITECTURE.md:11: `lowSet...Nowhere` matches no function'

fresh
sed 's/^### Hook boundaries/### Hooks/' "$notes" >"$dir/notes" && mv "$dir/notes" "$notes"
expect FAIL "notes without the hook section" 'no section "### Hook boundaries"'

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The hook check passed its $cases cases."
