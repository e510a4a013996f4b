#!/bin/sh
# The unused-function check passes the tree as it is, fails on a function
# planted in a header that nothing uses, and judges the forms of C++
# declaration and use in a small tree of its own.
# Usage: check_unused_test.sh CHECK_SCRIPT ROOT KEPT
set -u
check=$1
root=$2
kept=$3
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
cases=0
. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME TREE [TEXT-THE-OUTPUT-NAMES] -- runs the check on
# the tree $dir/TREE with the kept list $dir/kept.txt
expect() {
  cases=$((cases + 1))
  judge "$1" "$2" "${4:-}" bash "$check" "$dir/$3" "$dir/kept.txt"
}

# ---- The real tree, and a function planted in one of its headers ----
# A copy of the tree's C++ files (all the check reads).
mkdir "$dir/real"
(cd "$root" && find src tests bench tools -type f \( -name '*.h' -o -name '*.hpp' -o -name '*.cpp' \
  -o -name '*.c' -o -name '*.inl' \) -print0 | xargs -0 cp --parents -t "$dir/real")
cp "$kept" "$dir/kept.txt"
expect PASS "the tree as it is" real

header=src/krx/core/textfield.h
printf '\nint plantedUnusedFunction(int value);\n' >>"$dir/real/$header"
printf '\nint plantedUnusedFunction(int value) { return value; }\n' >>"$dir/real/src/krx/core/textfield.cpp"
expect FAIL "a function that nothing calls" real "$header: plantedUnusedFunction"

printf 'plantedUnusedFunction  planted by the test\n' >>"$dir/kept.txt"
expect PASS "the same function on the kept list" real

printf 'int plantedCaller() { return plantedUnusedFunction(1); }\n' >>"$dir/real/src/krx/core/location.cpp"
expect FAIL "a kept function that is used after all" real "plantedUnusedFunction is kept but is used"

# ---- A small tree: one module, its test and a user ----
# fresh: the module's header (stdin) and empty sources, and an empty kept list
fresh() {
  rm -rf "$dir/small"
  mkdir -p "$dir/small/src/lib" "$dir/small/tests/lib" "$dir/small/src/app"
  cat >"$dir/small/src/lib/mod.h"
  : >"$dir/small/src/lib/mod.cpp"
  : >"$dir/small/tests/lib/mod_test.cpp"
  : >"$dir/small/src/app/main.cpp"
  : >"$dir/kept.txt"
}
# add FILE: appends stdin to the file of the small tree
add() { cat >>"$dir/small/$1"; }

fresh <<'EOF'
#pragma once
namespace lib {
int used(int x);
int alone(int x);
}  // namespace lib
EOF
add src/lib/mod.cpp <<'EOF'
namespace lib {
int used(int x) { return x; }
int alone(int x) {
    return x + 1;
}
}  // namespace lib
EOF
add src/app/main.cpp <<'EOF'
int main() { return lib::used(0); }
EOF
expect FAIL "a free function declared and defined, called nowhere" small "src/lib/mod.h: alone"

add src/app/main.cpp <<'EOF'
// alone(1) is named in a comment, and "alone" in a string.
const char* kText = "alone(2)";
EOF
expect FAIL "a name in a comment or a string is no use" small "src/lib/mod.h: alone"

add tests/lib/mod_test.cpp <<'EOF'
TEST(Mod, Alone) { EXPECT_EQ(lib::alone(1), 2); }
EOF
expect FAIL "a function that only its own test calls" small \
  "TESTS ONLY src/lib/mod.h: alone (only tests/ or bench/ call it or name it)"

printf 'alone  the tests drive the module through it\n' >"$dir/kept.txt"
expect PASS "the same, kept with its reason" small

printf '[the tests drive the module through them]\nalone\n' >"$dir/kept.txt"
expect PASS "the same, kept under a reason for several names" small

printf '[]\nalone\n' >"$dir/kept.txt"
expect FAIL "a reason heading without its reason" small "a reason heading without its reason"

: >"$dir/kept.txt"
mkdir -p "$dir/small/bench" "$dir/small/tools/writer"
printf 'int measure() { return lib::alone(3); }\n' >"$dir/small/bench/mod_bench.cpp"
expect FAIL "a function that only a test and a benchmark call" small "TESTS ONLY src/lib/mod.h: alone"

printf 'int main() { return lib::alone(4); }\n' >"$dir/small/tools/writer/main.cpp"
expect PASS "a function that a tool calls: the game's data needs it" small

fresh <<'EOF'
#pragma once
void first();
void second();
EOF
add src/lib/mod.cpp <<'EOF'
void second() {}
void first() { second(); }
EOF
expect FAIL "a call inside the module counts, the caller itself is unused" small "src/lib/mod.h: first"
if grep -qF "src/lib/mod.h: second" "$dir/out"; then
  echo "FAILED: a function called inside its module is named as unused"
  failures=$((failures + 1))
fi
add tests/lib/mod_test.cpp <<'EOF'
TEST(Mod, Reset) { modReset(); }
EOF
add src/lib/mod.h <<'EOF'
void modReset();
EOF
add src/lib/mod.cpp <<'EOF'
void modReset() {}
EOF
expect FAIL "a module reset that only tests call needs no line" small "src/lib/mod.h: first"
if grep -qF "modReset" "$dir/out"; then
  echo "FAILED: a module reset for tests is named"
  failures=$((failures + 1))
fi

fresh <<'EOF'
#pragma once
#define MOD_TWICE(x) ((x) * 2)
struct Point { int x, y; };
extern int g_counter;
using Hook = void (*)(int);
class Widget {
public:
    Widget(int size);
    virtual ~Widget();
    virtual void draw() const;
    int size() const;
    static Widget* make(int size);
    static int count();
private:
    int size_;
};
class Fancy : public Widget {
public:
    void draw() const override;
};
template <typename T>
T largest(T a, T b) {
    return a < b ? b : a;
}
inline int smallest(int a, int b) { return a < b ? a : b; }
constexpr int kLimit(10);
EOF
add src/app/main.cpp <<'EOF'
int main() { return Widget::count(); }
EOF
expect FAIL "a static member function" small "src/lib/mod.h: make"
for name in MOD_TWICE Point g_counter Hook Widget draw size kLimit count; do
  if grep -q "mod.h: $name\b" "$dir/out"; then
    echo "FAILED: $name is not a function of the header, or is used, but is named"
    failures=$((failures + 1))
  fi
done
for name in largest smallest; do
  grep -q "mod.h: $name\b" "$dir/out" || {
    echo "FAILED: the function $name defined in the header is not named"
    failures=$((failures + 1))
  }
done

fresh <<'EOF'
#pragma once
void opFire(int);
void opHold(int);
int measure(int x);
int measure(float x);
EOF
add src/app/main.cpp <<'EOF'
using Op = void (*)(int);
const Op kOps[] = {opFire, &opHold};
int probe() { return measure(1.0f); }
EOF
add src/lib/mod.cpp <<'EOF'
void opFire(int) {}
void opHold(int) {}
int measure(int x) { return x; }
int measure(float x) { return static_cast<int>(x); }
EOF
add tests/lib/mod_test.cpp <<'EOF'
TEST(Mod, Probe) { EXPECT_EQ(probe(), 1); }
EOF
expect PASS "functions in a table, and one overload of a name that is used" small

fresh <<'EOF'
#pragma once
int position(int x);
int clampTo(int x);
std::pair<int, int> span(int x);
EOF
add src/app/main.cpp <<'EOF'
int make(const char* name, int a, int b);
constexpr int kFirst = 1;
int build() {
    return make("slider",
                kFirst, clampTo(2) + position(3));
}
EOF
add src/lib/mod.cpp <<'EOF'
int position(int x) { return x; }
int clampTo(int x) { return x; }
std::pair<int, int> span(int x) { return {x, x}; }
EOF
expect FAIL "calls on a line that continues another call's arguments count" small "src/lib/mod.h: span"
for name in position clampTo; do
  if grep -q "mod.h: $name\b" "$dir/out"; then
    echo "FAILED: $name, called in a continued argument list, is named as unused"
    failures=$((failures + 1))
  fi
done

fresh <<'EOF'
#pragma once
void hookOnly();
EOF
add src/app/main.cpp <<'EOF'
void hookOnly() {}
EOF
expect FAIL "a definition in another file is no use" small "src/lib/mod.h: hookOnly"
printf 'hookOnly\n' >"$dir/kept.txt"
expect FAIL "a kept line without its reason" small "hookOnly needs a reason"
printf 'hookOnly  the platform calls it\nvanished  it went long ago\n' >"$dir/kept.txt"
expect FAIL "a kept name that no header declares" small "vanished is kept but no header of src/ declares it"
printf '# why each stays\nhookOnly  the platform calls it\n' >"$dir/kept.txt"
expect PASS "a kept name with its reason" small

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The unused-function check passed its $cases cases."
