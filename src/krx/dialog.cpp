/*
 * Accepts debug window text, ignores it and always returns 1.
 */
#include "krx/dialog.h"

int debug_window_puts(const char* text) {
    (void)text;
    return 1;
}
