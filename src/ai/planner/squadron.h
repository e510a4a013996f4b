// Squadrons of computer ships.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/STANDINS.md.
#pragma once

void TickSquadrons();
