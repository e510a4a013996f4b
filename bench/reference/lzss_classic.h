/* The classic LZSS decoder the project's decoder is measured against. */
#ifndef ZOR_BENCH_LZSS_CLASSIC_H
#define ZOR_BENCH_LZSS_CLASSIC_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Decodes inLength packed bytes into at most outSize bytes; returns the
 * bytes written. */
size_t lzssClassicDecode(const unsigned char* in, size_t inLength, unsigned char* out,
                         size_t outSize);

#ifdef __cplusplus
}
#endif

#endif
