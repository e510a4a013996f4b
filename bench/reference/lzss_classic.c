/* The classic LZSS decoder, in the form that has circulated in the public
 * domain since the late 1980s, reading from and writing to memory: a
 * 4,096-byte ring that starts with spaces (write position 4,078), a flag
 * byte per eight items, every output byte also stored in the ring. The
 * benchmark measures the project's decoder against it (built at -O2). */
#include "lzss_classic.h"

#define N 4096        /* ring size */
#define F 18          /* longest match */
#define THRESHOLD 2   /* a match codes at least THRESHOLD + 1 bytes */

size_t lzssClassicDecode(const unsigned char* in, size_t inLength, unsigned char* out, size_t outSize) {
    unsigned char ring[N + F - 1];
    const unsigned char* end = in + inLength;
    size_t written = 0;
    unsigned int flags = 0;
    int i, j, k, r, c;
    for (i = 0; i < N - F; i++) ring[i] = ' ';
    for (; i < N + F - 1; i++) ring[i] = 0;
    r = N - F;
    for (;;) {
        if (((flags >>= 1) & 256) == 0) {
            if (in >= end) break;
            flags = *in++ | 0xff00; /* the high byte counts the eight items */
        }
        if (flags & 1) {
            if (in >= end || written >= outSize) break;
            c = *in++;
            out[written++] = (unsigned char)c;
            ring[r++] = (unsigned char)c;
            r &= (N - 1);
        } else {
            if (end - in < 2) break;
            i = *in++;
            j = *in++;
            i |= ((j & 0xf0) << 4);
            j = (j & 0x0f) + THRESHOLD;
            for (k = 0; k <= j; k++) {
                if (written >= outSize) return written;
                c = ring[(i + k) & (N - 1)];
                out[written++] = (unsigned char)c;
                ring[r++] = (unsigned char)c;
                r &= (N - 1);
            }
        }
    }
    return written;
}
