// The script operations on windows, text and pictures: createwin ...
// sethighlightcolor (the palette fades and their operations are the
// script library's own, script/intfade). Each checks and passes the
// script's arguments to the script windows; coordinates of createwin,
// resizewin and scalewin are scaled from the 640 x 480 design space.
#pragma once

void intwindowRegisterOperations();
