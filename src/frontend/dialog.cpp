#include "frontend/dialog.h"

void dialogInit() {}
void dialogClose() {}
int saySetOptionWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/, const char* /*frame*/) {
    return 0;
}
int saySetReplyWindow(int /*x*/, int /*y*/, int /*width*/, int /*height*/, const char* /*frame*/) {
    return 0;
}
int saySetBorder(int /*x*/, int /*y*/) { return 0; }
void mmSetSuspended(int /*on*/) {}

namespace {
int g_infobarShows = 0;
}  // namespace

void infobarShow() { ++g_infobarShows; }
int infobarShowCount() { return g_infobarShows; }
void dialogStandInReset() { g_infobarShows = 0; }
