/*
 * Builds the mode one letter at a time; the longest result, such as "w+b", takes three characters
 * and leaves the zeroed fourth as terminator.
 */
#include "krx/files/openmode.h"

OpenMode openModeOf(int flags) {
    OpenMode mode;
    int at = 0;
    if (flags & kOpenWrite) {
        mode.text[at++] = 'w';
    } else if (flags & kOpenUpdate) {
        mode.text[at++] = 'w';
        mode.text[at++] = '+';
    } else {
        mode.text[at++] = (flags & kOpenAppend) ? 'a' : 'r';
    }
    if (flags & kOpenText)
        mode.text[at] = 't';
    else if (flags & kOpenBinary)
        mode.text[at] = 'b';
    return mode;
}
