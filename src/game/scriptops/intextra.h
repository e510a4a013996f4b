// The game operations' start-up and shutdown, called by the script
// library's: the game operations are registered (those not built yet keep
// the library's stand-ins), the reference libraries emptied, and the
// ship model's event callbacks pointed at the scripts' handlers.
#pragma once

void intextraInit();
void intextraClose();
