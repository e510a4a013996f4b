// Streamed adaptive music: one endless stereo stream whose content is
// chosen section by section. The score is a list of songs, each a sequence
// of sections (short audio files played back to back). The game asks for a
// level, the index of the song it wants; when the section playing ends, a
// jump table written by the composer says which section follows, in the
// current song or in the wanted one, possibly through a tag file.
//
// The stream is a sound of the sound layer whose read hook is the music's
// own, so it is fed by soundUpdate like every other stream. Files are read
// through the file database, from "music.dat" when it is open.
#pragma once

#include "host/types.h"

struct SoundRecord;

using MusicLoader = const char* (*)(const char* name);

constexpr int kMusicMaxSections = 127;
constexpr int kMusicListName = 7;  // characters kept of each name
constexpr int kMusicSectionName = 6;
constexpr int kMusicTagName = 7;
constexpr int kMusicFileName = 15;

int musicOpenDatabase();
void musicSetLoader(MusicLoader loader);
void musicLoadList(const char* path);
int musicStart(int level);     // 0; 1 not initialised, 2 no songs, 5 disabled or no sound
int musicSetLevel(int level);  // 0; 1 not initialised
void musicSetMaxLevel();
int musicGetLevel();
int musicGetCurrentLevel();
int musicStop();  // 0; 1 not initialised, 3 no music plays
void musicEnable(int on);
int musicGetVolume();
void musicSetVolume(int volume);
void musicClose();
void musicUpdate();  // nothing: the stream is serviced by soundUpdate

// Tests: the songs loaded, and a song's jump entry (section of `to` that
// follows `section` of `song`, -1 for none) and names.
int musicSongCount();
int musicJump(int song, int section, int to);
const char* musicSectionName(int song, int section);
const char* musicTag(int song, int section);
SoundRecord* musicSound();

// Back to the closed state (tests).
void musicReset();
