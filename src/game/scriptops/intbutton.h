// The script operations on buttons, regions and the mouse pointer:
// addregion ... setglobalmousefunc. They check the script's arguments and
// pass them to the script windows' buttons and regions (which call the
// bound procedures as interrupts) and to the pointer manager. Button
// rectangles are scaled from the 640 x 480 design space; region points by
// the window's own scale.
#pragma once

void intbuttonRegisterOperations();
