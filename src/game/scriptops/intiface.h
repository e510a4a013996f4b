// The interface operations: the loading status bar, scored and media
// dialog options, the message queue and history, music, fades to and from
// a colour, the input dialogs and the key wait. (The bridge views and the
// captain's log are in intcaptlog.)
#pragma once

void intifaceRegisterOperations();
