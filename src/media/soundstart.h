// The game's sound start-up: the sound layer at the rate that "zor.cfg"
// names, with the game's paths and the tracked allocator; the audio file
// module with the extension fallback; the music when the option word asks
// for it; and the switch of all sound off and on again.
#pragma once

#include <string>

constexpr int kDefaultSoundRate = 22050;
// The ring geometry of new streamed sounds: 8 slots of 16384 bytes.
constexpr int kSoundRingSlots = 8;
constexpr int kSoundRingSlotSize = 16384;
// Starts the sound layer (enable 1) or only the audio file module (0). A
// sound-layer error ends the program with its message and status 1.
void startSound(int enable);
// The message printed for a sound-layer start-up error.
std::string soundStartErrorText(int result);
// Starts the music when the option bit `music` is set.
void startMusic();
void gameSoundOn();
void gameSoundOff();
// The audio module's name hook: exchanges ".raw"/".ozx" and ".srw"/".scm"
// for a file that does not exist; 1 when the name is of a compressed kind.
int soundExtensionFallback(char* name);
