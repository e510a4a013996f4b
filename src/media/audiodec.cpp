/*
 * Opening a decoder checks the stream header, sizes the work buffers and makes sure the common
 * amplitude table exists; reading then hands out samples from the current block and decodes the
 * next one when it runs dry. A block is made in two steps: the bit reader feeds the unpacker,
 * which rewrites the amplitude table and fills the block column by column, and the transform turns
 * that block into sample values in place. The table is shared, so one block has to be unpacked
 * completely before another decoder starts its own. The transform's state carries over, so blocks
 * must be decoded in stream order, and going back means opening again.
 */
#include "media/audiodec.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "host/process.h"

namespace {

constexpr u32 kMagic = 0x032897;
constexpr u32 kVersion = 1;
constexpr int kInputSize = 512;
constexpr u32 kMaxBlockValues = 1u << 20;  // a bigger block is a bad stream
constexpr int kTableMiddle = 32768;        // amp(0) in the shared table
constexpr size_t kAmplitudeBytes = 65536 * sizeof(i16);

// The count goes up before the header is checked, so a failed open can leave through
// audioDecoderClose like any other decoder. The close that brings it to 0 frees the table.
struct DecoderShared {
    int open = 0;
    // 65536 entries, amp(i) at kTableMiddle + i; zeroed pages of their own,
    // so the pages of amplitudes no stream reaches take no memory.
    i16* amplitude = nullptr;
};

DecoderShared g_decoders;

// Wrapping 32-bit arithmetic (the stream decides the values).
inline i32 wrap(u32 v) { return static_cast<i32>(v); }

}  // namespace

struct AudioStreamDecoder {
    AudioDecoderReadFn read = nullptr;
    void* argument = nullptr;
    u8 input[kInputSize] = {};
    const u8* next = nullptr;
    int inputLeft = 0;
    // Holds at most 31 bits: a refill happens with 23 or fewer left and adds 8, so 32 bits are
    // enough for takes of up to 24.
    u32 bits = 0;  // unread bits, lowest first
    int bitCount = 0;
    int level = 0;
    int columns = 1;
    int rows = 0;
    u32 blockSize = 0;
    // Kept in 16 bits between bands and blocks, although a stage works on 32-bit copies while it
    // runs; widening it would change the output.
    std::vector<i16> firstState;  // the first stage: a 16-bit pair per position
    // The stages' pairs lie one after another, widest first. With 16 columns they cover 4, 2 and 1
    // positions, so 8 + 4 + 2 = 14 values, which is columns - 2.
    std::vector<i32> laterState;  // the later stages: 32-bit pairs
    std::vector<i32> block;
    std::vector<i32> pairs;  // one stage's state pairs while it runs
    int step = 1;            // rows per band of the transform
    int channels = 0;
    int rate = 0;
    u32 samplesLeft = 0;
    const i32* out = nullptr;
    u32 valuesLeft = 0;

    u8 nextByte();
    u32 take(int k);
    bool unpack();
    void transform();
    bool nextBlock();
};

// A stream that ends early goes on as zero bytes.
u8 AudioStreamDecoder::nextByte() {
    if (inputLeft <= 0) {
        int got = read ? read(argument, input, kInputSize) : 0;
        if (got <= 0) {
            std::memset(input, 0, kInputSize);
            got = kInputSize;
        }
        next = input;
        // Keeps the count inside the buffer even if the callback reports more than it was asked
        // for.
        inputLeft = std::min(got, kInputSize);
    }
    --inputLeft;
    return *next++;
}

// Takes k bits (k <= 24), lowest first.
u32 AudioStreamDecoder::take(int k) {
    // Bytes enter above the bits still held. With nothing held and a next byte of 0x97, take(4)
    // gives 7 and leaves 9 for the next call.
    while (bitCount < k) {
        bits |= u32(nextByte()) << bitCount;
        bitCount += 8;
    }
    const u32 v = bits & ((1u << k) - 1);
    bits >>= k;
    bitCount -= k;
    return v;
}

namespace {

inline i32 amp(int i) { return g_decoders.amplitude[static_cast<size_t>(kTableMiddle + i)]; }

// The value of a two-bit index j in the codes of magnitude up to 2.
constexpr int kPlusMinusTwo[4] = {-2, -1, 1, 2};
// ... and of the codes of magnitude 2 or 3.
constexpr int kTwoOrThree[4] = {-3, -2, 2, 3};
// A three-bit index: -4..-1, 1..4.
inline int plusMinusFour(u32 j) { return j < 4 ? int(j) - 4 : int(j) - 3; }

}  // namespace

bool AudioStreamDecoder::unpack() {
    const int power = static_cast<int>(take(4));
    const i32 scale = static_cast<i16>(take(16));
    i16* mid = g_decoders.amplitude + kTableMiddle;
    const int top = 1 << power;
    // Fills amp(-2^power) to amp(2^power - 1) with multiples of the scale: power 2 and scale 100
    // give -400 to 300. Products wrap to 16 bits, so 2 * 20000 becomes -25536. At power 15 the two
    // loops cover exactly the 65536 entries.
    for (int i = 0; i < top; ++i) mid[i] = static_cast<i16>(static_cast<u16>(i * scale));
    for (int i = 1; i <= top; ++i) mid[-i] = static_cast<i16>(static_cast<u16>(-i * scale));

    for (int c = 0; c < columns; ++c) {
        const u32 code = take(5);
        i32* column = block.data() + c;
        // The bits come column by column but the block is stored row by row, so one row down is
        // `columns` values further on.
        auto at = [&](int r) -> i32& { return column[size_t(r) * size_t(columns)]; };
        // The row and the next (only the row when it is the last).
        auto zeroPair = [&](int& r) {
            at(r++) = 0;
            if (r < rows) at(r++) = 0;
        };
        int r = 0;
        // The codes come in three kinds: prefix bits that make zeros cheap, several small digits
        // packed in one number, and plain fixed-width values. Each case has to fill exactly `rows`
        // rows, or stale values from the last block would stay in the column.
        switch (code) {
            case 0:
                for (; r < rows; ++r) at(r) = 0;
                break;
            // Bit 0 stands for two zeros, 1 0 for a single zero, and 1 1 plus a sign bit for
            // amp(1) or amp(-1).
            case 17:
                while (r < rows) {
                    if (!take(1))
                        zeroPair(r);
                    else if (!take(1))
                        at(r++) = 0;
                    else
                        at(r++) = amp(take(1) ? 1 : -1);
                }
                break;
            case 18:
                while (r < rows) at(r++) = take(1) ? amp(take(1) ? 1 : -1) : 0;
                break;
            // Three base-3 digits fit in five bits, lowest digit first: 5 gives digits 2, 1, 0 and
            // so amp(1), amp(0), amp(-1). The last group takes its full five bits even if fewer
            // than three rows are left.
            case 19:
                while (r < rows) {
                    u32 u = take(5);
                    if (u >= 27) u = 0;  // beyond the table: all digits 0
                    for (int d = 0; d < 3 && r < rows; ++d, u /= 3) at(r++) = amp(int(u % 3) - 1);
                }
                break;
            case 20:
                while (r < rows) {
                    if (!take(1))
                        zeroPair(r);
                    else if (!take(1))
                        at(r++) = 0;
                    else
                        at(r++) = amp(kPlusMinusTwo[take(2)]);
                }
                break;
            case 21:
                while (r < rows) at(r++) = take(1) ? amp(kPlusMinusTwo[take(2)]) : 0;
                break;
            // The same with base 5 in seven bits: 38 gives digits 3, 2, 1 and so amp(1), amp(0),
            // amp(-1).
            case 22:
                while (r < rows) {
                    u32 u = take(7);
                    if (u >= 125) u = 0;
                    for (int d = 0; d < 3 && r < rows; ++d, u /= 5) at(r++) = amp(int(u % 5) - 2);
                }
                break;
            // Longer prefixes for larger values: 0 is two zeros, 1 0 one zero, 1 1 0 and a sign
            // bit magnitude 1, and 1 1 1 with two index bits magnitude 2 or 3.
            case 23:
                while (r < rows) {
                    if (!take(1))
                        zeroPair(r);
                    else if (!take(1))
                        at(r++) = 0;
                    else if (!take(1))
                        at(r++) = amp(take(1) ? 1 : -1);
                    else
                        at(r++) = amp(kTwoOrThree[take(2)]);
                }
                break;
            case 24:
                while (r < rows) {
                    if (!take(1))
                        at(r++) = 0;
                    else if (!take(1))
                        at(r++) = amp(take(1) ? 1 : -1);
                    else
                        at(r++) = amp(kTwoOrThree[take(2)]);
                }
                break;
            case 26:
                while (r < rows) {
                    if (!take(1))
                        zeroPair(r);
                    else if (!take(1))
                        at(r++) = 0;
                    else
                        at(r++) = amp(plusMinusFour(take(3)));
                }
                break;
            case 27:
                while (r < rows) at(r++) = take(1) ? amp(plusMinusFour(take(3))) : 0;
                break;
            // Two base-11 digits in seven bits, for -5 to 5: 100 gives digits 1 and 9, so amp(-4)
            // and amp(4).
            case 29:
                while (r < rows) {
                    u32 u = take(7);
                    if (u >= 121) u = 0;
                    for (int d = 0; d < 2 && r < rows; ++d, u /= 11) at(r++) = amp(int(u % 11) - 5);
                }
                break;
            default:
                if (code < 3 || code > 16) return false;  // 1, 2, 25, 28, 30, 31
                {
                    // The code itself is the width in bits. Code 3 reads 0 to 7 and gives amp(-4)
                    // to amp(3); code 16 reaches amp(-32768) to amp(32767), the whole table and no
                    // further.
                    const int k = static_cast<int>(code);
                    const int half = 1 << (k - 1);
                    for (; r < rows; ++r) at(r) = amp(static_cast<int>(take(k)) - half);
                }
                break;
        }
    }
    return true;
}

namespace {

// One stage over m sub-rows of h values from `band`: at each position the
// column of m values is taken in pairs (even, odd) with the position's
// state (r0, r1); even becomes r0 + 2 r1 + even, odd becomes
// 2 even - r1 - odd, and the state becomes the incoming pair.
template <class State>
void stage(i32* band, int h, int m, State* state, i32* r0, i32* r1) {
    for (int p = 0; p < h; ++p) {
        r0[p] = state[2 * p];
        r1[p] = state[2 * p + 1];
    }
    for (int j = 0; j < m; j += 2) {
        i32* even = band + size_t(j) * size_t(h);
        i32* odd = even + h;
        for (int p = 0; p < h; ++p) {
            // Both inputs are saved first because the outputs overwrite them and the state needs
            // the originals. From state (0, 0) the pair (5, 3) becomes 5 and 7; the state is then
            // (5, 3), and a following pair (0, 0) becomes 11 and -3.
            const i32 xe = even[p];
            const i32 xo = odd[p];
            even[p] = wrap(u32(r0[p]) + 2u * u32(r1[p]) + u32(xe));
            odd[p] = wrap(2u * u32(xe) - u32(r1[p]) - u32(xo));
            r0[p] = xe;
            r1[p] = xo;
        }
    }
    for (int p = 0; p < h; ++p) {
        state[2 * p] = static_cast<State>(r0[p]);
        state[2 * p + 1] = static_cast<State>(r1[p]);
    }
}

}  // namespace

void AudioStreamDecoder::transform() {
    // With level 0 there is one column and no state was allocated; the unpacked values are already
    // the samples.
    if (level == 0) return;
    const int half = columns / 2;
    i32* r0 = pairs.data();
    i32* r1 = r0 + half;
    // Bands split the work but not the result's continuity: each stage picks up the state the
    // previous band left, so bands must run from top to bottom.
    for (int b = 0; b < rows; b += step) {
        const int n = std::min(step, rows - b);
        i32* band = block.data() + size_t(b) * size_t(columns);
        int h = half;
        int m = 2 * n;
        stage(band, h, m, firstState.data(), r0, r1);
        for (int j = 0; j < m; ++j) {
            // Index j * h is position 0 of sub-row j. The 1 is added between the first stage and
            // the later ones, which then carry it on, so it can't be moved after them.
            i32& first = band[size_t(j) * size_t(h)];
            first = wrap(u32(first) + 1u);
        }
        i32* state = laterState.data();
        while (h > 1) {
            // Halving h while doubling m keeps h * m at the band's size. With 8 columns and n
            // rows, h runs 4, 2, 1 and m runs 2n, 4n, 8n: one stage per level.
            h /= 2;
            m *= 2;
            stage(band, h, m, state, r0, r1);
            state += 2 * h;
        }
    }
}

bool AudioStreamDecoder::nextBlock() {
    if (!unpack()) {
        samplesLeft = 0;  // the bits after a bad code are misaligned
        return false;
    }
    transform();
    out = block.data();
    // The last block may hold more values than the stream has samples; the surplus is never
    // delivered.
    valuesLeft = std::min(blockSize, samplesLeft);
    samplesLeft -= valuesLeft;
    return true;
}

AudioStreamDecoder* audioDecoderOpen(AudioDecoderReadFn read, void* argument, int* channels,
                                     int* rate, u32* sampleCount) {
    if (channels) *channels = 0;
    if (rate) *rate = 0;
    if (sampleCount) *sampleCount = 0;
    AudioStreamDecoder* d = new (std::nothrow) AudioStreamDecoder;
    if (!d) return nullptr;
    ++g_decoders.open;
    d->read = read;
    d->argument = argument;

    const u32 magic = d->take(24);
    const u32 version = d->take(8);
    u32 samples = d->take(16);
    // take gives at most 24 bits at once, so the 32-bit count is read as two halves, low half
    // first.
    samples |= d->take(16) << 16;
    const int streamChannels = static_cast<int>(d->take(16));
    const int streamRate = static_cast<int>(d->take(16));
    d->level = static_cast<int>(d->take(4));
    d->rows = static_cast<int>(d->take(12));
    d->columns = 1 << d->level;
    const u64 blockSize = u64(d->rows) << d->level;
    if (magic != kMagic || version != kVersion || d->rows == 0 || blockSize > kMaxBlockValues ||
        u64(samples) * 2 > u64(INT_MAX)) {
        audioDecoderClose(d);
        return nullptr;
    }
    d->blockSize = static_cast<u32>(blockSize);
    // Keeps a band near 2048 values: 128 columns give 2048 / 128 - 2 = 14 rows. From 1024 columns
    // up the formula drops to 0 or below, and the floor of 1 keeps transform's loop moving.
    d->step = std::max(2048 / d->columns - 2, 1);
    try {
        if (d->level > 0) {
            d->firstState.assign(static_cast<size_t>(d->columns), 0);  // C/2 pairs
            d->laterState.assign(static_cast<size_t>(d->columns - 2), 0);
            d->pairs.assign(static_cast<size_t>(d->columns), 0);
        }
        d->block.assign(d->blockSize, 0);
    } catch (const std::bad_alloc&) {
        audioDecoderClose(d);
        return nullptr;
    }
    if (!g_decoders.amplitude) {
        g_decoders.amplitude = static_cast<i16*>(host::allocatePages(kAmplitudeBytes));
        if (!g_decoders.amplitude) {
            audioDecoderClose(d);
            return nullptr;
        }
    }
    d->channels = streamChannels;
    d->rate = streamRate;
    d->samplesLeft = samples;
    if (channels) *channels = streamChannels;
    if (rate) *rate = streamRate;
    if (sampleCount) *sampleCount = samples;
    return d;
}

int audioDecoderRead(AudioStreamDecoder* d, void* destination, int bytes) {
    if (!d || !destination || bytes <= 0) return 0;
    u8* out = static_cast<u8*>(destination);
    int written = 0;
    // Only whole samples are written, so an odd last byte of the request stays untouched and isn't
    // counted.
    while (bytes - written >= 2) {
        if (d->valuesLeft == 0) {
            if (d->samplesLeft == 0 || !d->nextBlock()) break;
        }
        const u32 run = std::min<u32>(d->valuesLeft, static_cast<u32>((bytes - written) / 2));
        for (u32 i = 0; i < run; ++i) {
            // The shift takes off one bit for each transform stage: at level 3 a value of 1000
            // comes out as 125. The result is then cut to 16 bits, not clamped.
            const u16 v = static_cast<u16>(d->out[i] >> d->level);
            out[written] = static_cast<u8>(v);
            out[written + 1] = static_cast<u8>(v >> 8);
            written += 2;
        }
        d->out += run;
        d->valuesLeft -= run;
    }
    return written;
}

void audioDecoderClose(AudioStreamDecoder* d) {
    if (!d) return;
    delete d;
    if (--g_decoders.open == 0) {
        host::freePages(g_decoders.amplitude, kAmplitudeBytes);
        g_decoders.amplitude = nullptr;
    }
}

int audioDecoderOpenCount() { return g_decoders.open; }
