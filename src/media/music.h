// Streamed music.
// Stand-in until the module is built: every function does nothing and
// reports success. Listed under "Stand-ins" in docs/ARCHITECTURE.md.
#pragma once

void musicOpenDatabase();
void musicSetLoader(const char* (*loader)(const char* name));
void musicLoadList(const char* path);
void musicStop();
void musicClose();
void musicUpdate();
