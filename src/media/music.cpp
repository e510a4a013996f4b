#include "media/music.h"

void musicOpenDatabase() {}
void musicSetLoader(const char* (* /*loader*/)(const char* name)) {}
void musicLoadList(const char* /*path*/) {}
void musicStop() {}
void musicClose() {}
void musicUpdate() {}
