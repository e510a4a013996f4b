// The script operations that the sample script's flight uses and that the
// script library does not register yet (their issues build them): the
// whole-game tests give main.int what each operation does, only for the
// words that are still undefined once the interpreter registered its own.
#pragma once

namespace wholegame {

// Registers the missing operations; called between the game's start-up
// steps, after the interpreter registered its operations.
void registerMissingFlightOperations();

}  // namespace wholegame
