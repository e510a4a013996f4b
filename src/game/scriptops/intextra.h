// The game operations' start-up and shutdown, called by the script
// library's: the game operations are registered over the library's
// stand-ins, the reference libraries emptied, and the ship model's event
// callbacks pointed at the scripts' handlers. Also the script handles' view
// of ship and space records (names, flags, locations, 3D objects,
// deletion), which only the game's code can see.
#pragma once

void intextraInit();
void intextraClose();
// Gives the script handles their record hooks (called once at start-up).
void intextraInstallRecordHooks();
