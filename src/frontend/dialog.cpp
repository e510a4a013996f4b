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
