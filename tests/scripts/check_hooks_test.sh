#!/bin/sh
# The hook check passes the tree as it is; it fails, naming the file and
# the line, on a hook struct or setter planted without a name in the
# architecture notes, and on a name of the notes that nothing in the tree
# holds; it lets pass what is no hook and what the notes name.
# Usage: check_hooks_test.sh CHECK_SCRIPT SRC_DIR DOC
set -u
check=$1
src=$2
doc=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
cases=0

# expect PASS|FAIL NAME [TEXT-THE-OUTPUT-NAMES] -- runs the check on the copy
expect() {
  want=$1 name=$2 names=${3:-}
  cases=$((cases + 1))
  if bash "$check" "$dir/src" "$dir/docs/ARCHITECTURE.md" >"$dir/out" 2>&1; then got=PASS; else got=FAIL; fi
  if [ "$got" != "$want" ]; then
    echo "FAILED: $name: expected $want, got $got"
    cat "$dir/out"
    failures=$((failures + 1))
  elif [ -n "$names" ] && ! grep -qF "$names" "$dir/out"; then
    echo "FAILED: $name: the output does not name $names"
    cat "$dir/out"
    failures=$((failures + 1))
  fi
}

# One copy of the tree; each case starts from it as it was, with the notes.
cp -R "$src" "$dir/src"
mkdir "$dir/docs"
planted=""
fresh() {
  for file in $planted; do cp "$src/$file" "$dir/src/$file"; done
  planted=""
  cp "$doc" "$dir/docs/ARCHITECTURE.md"
}

# plant FILE TEXT -- appends the lines of TEXT to the copy of src/FILE and
# sets $at to the number of the first of them.
plant() {
  planted="$planted $1"
  at=$(($(wc -l <"$dir/src/$1") + 1))
  printf '%s\n' "$2" >>"$dir/src/$1"
}

# note TEXT -- adds a paragraph to the end of the hook section of the notes.
note() {
  awk -v text="$1" '
    /^### Hook boundaries/ { inSection = 1 }
    inSection && /^## / { print text; print ""; inSection = 0 }
    { print }
  ' "$doc" >"$dir/docs/ARCHITECTURE.md"
}

fresh
expect PASS "the tree as it is"

fresh
plant ship/hooks.h 'struct ShipPlantedHooks {
    void (*call)(ShipRecord* ship);
    int (*ask)();
};'
expect FAIL "a struct of function pointers" "ship/hooks.h:$at: hook struct ShipPlantedHooks"

fresh
plant krx/core/debug.h 'struct DebugPlantedLink {
    DebugSink sink;
    std::function<void()> done;
};'
expect FAIL "a struct of function-pointer aliases" "krx/core/debug.h:$at: hook struct DebugPlantedLink"

fresh
plant ship/hooks.h 'struct ShipPlantedOuter {
    int id;
    struct Inner {
        void (*call)();
    };
};'
expect FAIL "a struct of function pointers inside another" "ship/hooks.h:$((at + 2)): hook struct Inner"

fresh
plant ship/hooks.h 'void shipSetPlantedHook(void (*hook)(ShipRecord* ship));'
expect FAIL "a setter of a function pointer" "ship/hooks.h:$at: hook setter shipSetPlantedHook"

fresh
plant krx/core/debug.h '// The second sink.
void debug_set_planted(int level,
                       DebugSink sink);'
expect FAIL "a setter of an alias, over two lines" "krx/core/debug.h:$((at + 1)): hook setter debug_set_planted"

fresh
plant ship/hooks.h 'void shipSetPlantedWatch(std::function<void(int, int)> watch);'
expect FAIL "a setter of a std::function" "ship/hooks.h:$at: hook setter shipSetPlantedWatch"

fresh
plant ship/hooks.h 'class ShipPlantedListener {
public:
    virtual ~ShipPlantedListener() = default;
    virtual void tell(int what) = 0;
};
void shipSetPlantedListener(ShipPlantedListener* listener);'
expect FAIL "a setter of an interface of its own header" "ship/hooks.h:$((at + 5)): hook setter shipSetPlantedListener"

fresh
plant ship/hooks.h 'void shipPlantedAddObserver(const ShipGameHooks* hooks);'
expect FAIL "an add function of a hook struct" "ship/hooks.h:$at: hook setter shipPlantedAddObserver"

fresh
plant ship/core/ship.h 'void shipSetPlantedCallback(ShipRecord* ship, ScriptProgram* program, u32 procedure);'
expect FAIL "a setter of a script procedure" "ship/core/ship.h:$at: hook setter shipSetPlantedCallback"

fresh
plant ship/core/ship.h 'struct PlantedRecord {
    int id;
    void (*done)();
};
void plantedRunWith(void (*step)());
void shipSetPlantedName(ShipRecord* ship, const char* name);
void shipSetPlantedClock(host::Clock* clock);
// void shipSetCommentedHook(void (*hook)());
inline const char* kPlantedText = "void shipSetQuotedHook(void (*hook)());";'
expect PASS "a record with data, a call with a function, plain setters, comments and texts"

fresh
plant ship/effects/warp.h 'void warpSetPlantedCallback(ScriptProgram* program, u32 procedure);'
expect PASS "a setter that a name with three dots covers"

fresh
plant ship/hooks.h 'struct ShipPlantedHooks {
    void (*call)();
};
void shipSetPlantedHooks(const ShipPlantedHooks* hooks);'
note 'Planted: `ShipPlantedHooks` with `shipSetPlantedHooks`.'
expect PASS "a struct and its setter that the notes name"

fresh
note '| the planted layer | the game | `plantedGoneHook` |'
expect FAIL "a name of the table that the tree does not hold" \
  "docs/ARCHITECTURE.md:"
grep -qF '`plantedGoneHook` names nothing in src/' "$dir/out" ||
  { echo "FAILED: the stale name is not named"; cat "$dir/out"; failures=$((failures + 1)); }

fresh
note 'Planted: `plantedSet...Nowhere`.'
expect FAIL "a name with three dots that matches nothing" '`plantedSet...Nowhere` matches no function'

fresh
sed 's/^### Hook boundaries/### Hooks/' "$doc" >"$dir/docs/ARCHITECTURE.md"
expect FAIL "notes without the hook section" 'no section "### Hook boundaries"'

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The hook check passed its $cases cases."
