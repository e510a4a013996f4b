// The history screen: the whole message log in a list with a scroll bar
// over the picture "history.gfx", a "Done" and a "Clear" button; a modal
// full-screen screen that takes the interface state as a station does.
// The bridge's interface control "History" opens it.
#pragma once

// Runs the screen until Escape, Done, Clear (which empties the log), or
// the end of the station screens (exit, leave or abort).
void doHistoryInterface();
