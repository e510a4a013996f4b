#!/bin/sh
# The layer check of the built libraries passes the build as it is and
# fails, naming the library, the object and the function, on a call planted
# against the layers: an object that declares a function of a library above
# its own and calls it, added to a copy of its library; and on an agent
# made below the library that defines its override, whose only link upward
# is its table of virtual functions (a weak symbol under GCC).
# Usage: check_layers_links_test.sh CHECK_SCRIPT LIB_DIR TABLE CXX SRC_DIR
set -u
check=$1
libs=$(cd "$2" && pwd)
table=$3
cxx=$4
src=$5
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
failures=0
. "$(dirname "$0")/judge.sh"

# expect PASS|FAIL NAME [TEXT-THE-OUTPUT-NAMES] -- runs the check on $dir/libs
expect() { judge "$1" "$2" "${3:-}" bash "$check" --links "$dir/libs" "$table"; }

# The built library of a row.
library() { find "$libs" -name "lib$1.a" -type f | head -n 1; }

# use ROW... -- a fresh directory holding the libraries of the rows.
use() {
  rm -rf "$dir/libs"
  mkdir "$dir/libs"
  for row in "$@"; do ln -s "$(library "$row")" "$dir/libs/lib$row.a"; done
}

# plant_code ROW CODE -- the row's library replaced by a copy that holds
# planted.o, compiled from CODE (with the headers of src/).
plant_code() {
  rm -f "$dir/libs/lib$1.a"
  cp "$(library "$1")" "$dir/libs/lib$1.a"
  printf '%s\n' "$2" >"$dir/planted.cpp"
  "$cxx" -std=c++20 -I "$src" -c -o "$dir/planted.o" "$dir/planted.cpp" || failures=$((failures + 1))
  ar r "$dir/libs/lib$1.a" "$dir/planted.o" 2>/dev/null || failures=$((failures + 1))
}

# plant ROW DECLARATION CALL -- planted.o in the row's library: a function
# calling CALL after DECLARATION.
plant() { plant_code "$1" "$(printf 'struct ShipRecord;\n%s\nvoid planted(ShipRecord* ship) { %s; }' "$2" "$3")"; }

# An agent class of the ship agent's kind, declared as in a header of
# ai/flight, and an object that makes one and asks it through its base:
# a virtual call, so that the object refers to the class's table of
# virtual functions alone, which the library defining the override holds.
agent_class='#include "ai/flight/shipagent.h"
class PlantedShipIA : public RShipIA {
public:
    using RShipIA::RShipIA;
    const void* GetOwner() const override;
};'
agent_user="$agent_class
const void* planted(ShipRecord* ship) {
    RShipIA* agent = new PlantedShipIA(ship);
    return agent->GetOwner();
}"

rm -rf "$dir/libs"
ln -s "$(cd "$libs" && pwd)" "$dir/libs"
expect PASS "the build as it is"

use ai_flight ai_plans
plant ai_flight 'int TickShipAI(ShipRecord* ship);' 'TickShipAI(ship)'
expect FAIL "the ship agent calls the ship glue above it" \
  'libai_flight.a(planted.o): calls TickShipAI(ShipRecord*) of library ai_plans, which ai_flight may not use'

use ai_manoeuvres ai_combat
plant ai_manoeuvres 'double AimAccuracy(const ShipRecord* ship);' 'AimAccuracy(ship)'
expect FAIL "a manoeuvre calls the combat folder above it" \
  'libai_manoeuvres.a(planted.o): calls AimAccuracy(ShipRecord const*) of library ai_combat, which ai_manoeuvres may not use'

use ai_kernel ai_flight
plant ai_kernel 'class RShipIA; RShipIA* GetShipAI(ShipRecord* ship);' 'GetShipAI(ship)'
expect FAIL "the planning kernel calls the ship agent" \
  'libai_kernel.a(planted.o): calls GetShipAI(ShipRecord*) of library ai_flight, which ai_kernel may not use'

use ship ai_plans
plant ship 'int TickShipAI(ShipRecord* ship);' 'TickShipAI(ship)'
expect FAIL "a ship calls the AI without its hook" \
  'libship.a(planted.o): calls TickShipAI(ShipRecord*) of library ai_plans, which ship may not use'

use ai_combat ai_kernel
plant ai_combat 'int GetAIDifficulty();' '(void)ship; GetAIDifficulty()'
expect PASS "a folder of the AI calls one further below"

use net ai_flight
plant net 'class RShipIA; RShipIA* GetShipAI(ShipRecord* ship);' 'GetShipAI(ship)'
expect PASS "a library above the AI calls a folder of it"

use ai_flight ai_plans
plant_code ai_plans "$agent_class
const void* PlantedShipIA::GetOwner() const { return nullptr; }"
plant_code ai_flight "$agent_user"
# (Clang defines the table strongly: the same line without "defined weakly".)
expect FAIL "the ship agent makes an agent whose override the plans above define" \
  'libai_flight.a(planted.o): calls vtable for PlantedShipIA of library ai_plans'

use ai_manoeuvres ai_flight
plant_code ai_flight "$agent_class
const void* PlantedShipIA::GetOwner() const { return nullptr; }"
plant_code ai_manoeuvres "$agent_user"
expect PASS "a manoeuvre makes an agent whose override the ship agent below defines"

rm -rf "$dir/libs"
mkdir "$dir/libs"
expect FAIL "a directory without the libraries" "no library of"

if [ "$failures" -ne 0 ]; then exit 1; fi
echo "The layer check of the libraries passed its 9 cases."
