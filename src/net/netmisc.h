// The network services, on the current netgame: the billboard of named
// text lines that the mission scripts keep and the bridge display shows;
// the texts of the COMM error codes; the three mission options that the
// master sets before the start and sends to the other players; and the
// muting of the music during a network game. (The ship alias list that the
// set-up screens use is the ship model's: ship/core/shipalias.h.)
#pragma once

#include "host/types.h"
#include "net/netgame.h"

// ---- the billboard ------------------------------------------------------
// 0 when open already (logged); otherwise creates the head entry: 1.
int billboardOpen();
// Appends a line with colour 2, opening the billboard when it is closed:
// 1, or 0 when 11 lines are there. The name is cut to 31 characters and
// the text to 79; two lines may share a name.
int billboardAdd(const char* name, const char* text);
// Change the first line of that name (without regard to case): 1, or 0
// when there is none or the colour is above 12.
int billboardSetText(const char* name, const char* text);
int billboardSetColor(const char* name, int colour);
// The first line after the head with that name; null for an empty name, a
// closed billboard or no such line. Valid until the billboard changes.
BillboardLine* billboardFind(const char* name);
// Null closes the billboard (1); otherwise removes the first line of that
// name: 1, or 0 when there is none.
int billboardRemove(const char* name);
// Draws the lines with a text and a colour into an 8-bit block of
// width x height (cleared first) in font 8, from x 16 down, each fitted to
// width - 32 pixels with "..."; a line that does not fit below is cut at
// the block's bottom. 0 when there is no line.
int billboardDraw(u8* pixels, int width, int height);
// Frees every entry, the head too: the billboard is closed.
void billboardClose();
// Fits a text to a width limit in the current font: a text narrower than
// the limit stays; otherwise its longest beginning within the limit less
// the width of "..." is kept and "..." follows.
std::string billboardFitText(const char* text, int limit);

// ---- the COMM error texts --------------------------------------------------
constexpr int kCommErrorTexts = 18;
constexpr int kCommErrorFirstEntry = 525;  // entry of "zor_" for code 0
// Copies the texts of codes 0 to 17 (entries 525 to 542 of "zor_").
void netmiscInitErrorStrings();
// The text of a code 0 to 17 (the copy, or before netmiscInitErrorStrings
// the database's entry); any other code is logged and gives null.
const char* netmiscGetErrorString(int code);
void netmiscFreeErrorStrings();

// ---- the mission options ---------------------------------------------------
// Every function that takes a slot index refuses one outside 0..2 (logged;
// 0, null or nothing), and every one but netmiscInitOptions refuses to act
// while the records are not created.
int netmiscInitOptions();
void netmiscClearOption(int index);
void netmiscClearOptions();
NetOption* netmiscGetOptionSlot(int index);
// Sets the slot up from an option line ("slider 1 2 3 4 5"): 1, or 0 for
// an empty line, an unknown kind or "none".
int netmiscParseOptions(int index, const char* line);
// The value type and where the value lies (a u32, or a text of at most 31
// characters): 1 for value types 1 to 3, else logged and 0.
int netmiscGetOption(int index, u32* type, const void** value);
// Sets the value when `type` is the slot's value type (1 and 2 a u32, 3 a
// text of at most 31 characters): 1, else logged and 0.
int netmiscSetOption(int index, u32 type, const void* value);
// The master's send step: at most every 62 ms the values go to the next
// player in turn (networkSendOptions).
void netmiscSendOptions();
// The values to every player at once (a whole round of networkSendOptions),
// as the game starts: a change the host made in the last second would
// otherwise reach a joiner only after its T_STARTGAME, or never.
void netmiscSendOptionsToAll();
// Packs the values (a u32 for value types 1 and 2, 32 bytes for type 3,
// nothing for 0) into `out` (kOptionValueBytes); the bytes used.
int netmiscPackOptions(u8* out);
// Unpacks received values by the local slots' own value types, stopping
// at the end of the `length` bytes that came; texts end at 31 characters.
void netmiscReceiveOptions(const u8* values, int length);
void netmiscFreeOptions();
// The end of space flight: the music back, the records freed.
void netmiscEndOptions();
constexpr u32 kOptionsSendIntervalMs = 62;

// ---- the music ---------------------------------------------------------------
// The start of space flight: with a netgame open and the music option on,
// stops and disables the music and switches the option off, remembering
// it. netmiscRestoreMusic undoes that, only when it was done.
void netmiscMuteMusic();
void netmiscRestoreMusic();
