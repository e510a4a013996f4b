// Script operations that read a ship's statistics and set its limits and
// rates, its alert, identified, friendly, hidden and unscannable marks, its
// scan procedure, and the messages the ship model plays for it.
#pragma once

void intshipstatRegisterOperations();
