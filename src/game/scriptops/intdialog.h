// The script operations on dialogs: saystart ... SetOneOptPause. They pass
// the script's arguments to the dialog module, set its windows, colours
// and scroll controls, and keep the program busy while a dialog routine
// runs (several run modal loops that poll input and so the frame tick).
#pragma once

struct ScriptProgram;

// The wait check of a program after sayend returned -2: keeps it waiting
// (and ends its slice) while a dialog level is open.
int intlibSayEndWait(ScriptProgram* program);
// The wait check of playmovie: 1 while a dialog level above the first is
// open or a movie plays.
int intlibDialogOrMovieBusy(ScriptProgram* program);

void intdialogRegisterOperations();
// Puts the start mode back (tests).
void intdialogReset();
