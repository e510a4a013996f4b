/*
 * Encodes 16-bit samples into a bit-packed stream of blocks. encode checks the options, writes the
 * header, then takes the samples block by block: it scales them, runs the transform stages
 * backwards, picks a code per column and hands the result to writeBlock. The stage state carries
 * over from band to band and block to block, so blocks must be made in order. fits guards emit,
 * which does no range checks of its own. Measuring and writing share emit through Sink, so a
 * column's cost matches the bits written for it.
 */
#include "audio/audio_writer.h"

#include <algorithm>
#include <climits>

namespace audiowriter {

namespace {

constexpr u32 kMagic = 0x032897;
constexpr u32 kMaxBlockValues = 1u << 20;

// Counts bits, or writes them when given a writer.
struct Sink {
    // Null means count only, which is how columnCost measures a column without output.
    BitWriter* w;
    long bits = 0;
    void put(u32 v, int n) {
        if (w) w->put(v, n);
        bits += n;
    }
};

// The index ranges of the fixed codes: the values -limit .. limit.
int codeLimit(int code) {
    switch (code) {
        case 17:
        case 18:
        case 19:
            return 1;
        case 20:
        case 21:
        case 22:
            return 2;
        case 23:
        case 24:
            return 3;
        case 26:
        case 27:
            return 4;
        case 29:
            return 5;
        default:
            return -1;
    }
}

// Decides whether emit may run: code 0 takes only zeros, codes 3 to 16 take the signed range of
// that many bits (code 3 holds -4 to 3), and the fixed codes take -limit to limit. Other numbers,
// such as 1, 2, 25 and 28, are refused, so emit's default case sees only 3 to 16.
bool fits(int code, const int* v, int rows, int stride) {
    if (code == 0) {
        for (int r = 0; r < rows; ++r)
            if (v[r * stride] != 0) return false;
        return true;
    }
    int lo, hi;
    if (code >= 3 && code <= 16) {
        lo = -(1 << (code - 1));
        hi = (1 << (code - 1)) - 1;
    } else if (const int limit = codeLimit(code); limit > 0) {
        lo = -limit;
        hi = limit;
    } else {
        return false;
    }
    for (int r = 0; r < rows; ++r)
        if (v[r * stride] < lo || v[r * stride] > hi) return false;
    return true;
}

// -2 -1 1 2 as a two-bit index.
u32 twoIndex(int v) { return v == -2 ? 0 : v == -1 ? 1 : v == 1 ? 2 : 3; }
// -3 -2 2 3 as a two-bit index.
u32 threeIndex(int v) { return v == -3 ? 0 : v == -2 ? 1 : v == 2 ? 2 : 3; }
// -4..-1, 1..4 as a three-bit index.
u32 fourIndex(int v) { return static_cast<u32>(v < 0 ? v + 4 : v + 3); }

// Codes with a zero pair: a 0 bit covers this row and the next when both
// are 0 (or this row when it is the last).
bool zeroPair(Sink& s, const int* v, int& r, int rows, int stride) {
    // The bound is tested before the next row is read, so a last row on its own is never paired
    // with a value past the column.
    if (v[r * stride] != 0 || (r + 1 < rows && v[(r + 1) * stride] != 0)) return false;
    s.put(0, 1);
    // This may leave r at rows + 1 when the last row stood alone, so callers must test r < rows,
    // not r != rows.
    r += 2;
    return true;
}

void emit(Sink& s, int code, const int* v, int rows, int stride) {
    int r = 0;
    auto at = [&](int row) { return v[row * stride]; };
    switch (code) {
        case 0:
            return;
        case 17:
        case 20:
        case 23:
        case 26:
            while (r < rows) {
                if (zeroPair(s, v, r, rows, stride)) continue;
                const int x = at(r++);
                // zeroPair has already declined, so a zero here has a nonzero value after it. It
                // is written as 1 then 0, while a nonzero value starts with 1 then 1.
                if (x == 0) {
                    s.put(1, 1);
                    s.put(0, 1);
                    continue;
                }
                s.put(1, 1);
                s.put(1, 1);
                if (code == 17) {
                    s.put(x == 1, 1);
                } else if (code == 20) {
                    s.put(twoIndex(x), 2);
                } else if (code == 23) {
                    if (x == 1 || x == -1) {
                        s.put(0, 1);
                        s.put(x == 1, 1);
                    } else {
                        s.put(1, 1);
                        s.put(threeIndex(x), 2);
                    }
                } else {
                    s.put(fourIndex(x), 3);
                }
            }
            return;
        case 18:
        case 21:
        case 27:
            for (; r < rows; ++r) {
                const int x = at(r);
                if (x == 0) {
                    s.put(0, 1);
                    continue;
                }
                s.put(1, 1);
                if (code == 18)
                    s.put(x == 1, 1);
                else if (code == 21)
                    s.put(twoIndex(x), 2);
                else
                    s.put(fourIndex(x), 3);
            }
            return;
        case 24:
            // A prefix tells the three sizes apart: 0 is zero, 1 0 and a sign bit is -1 or 1, and
            // 1 1 with two index bits is -3, -2, 2 or 3.
            for (; r < rows; ++r) {
                const int x = at(r);
                if (x == 0) {
                    s.put(0, 1);
                } else if (x == 1 || x == -1) {
                    s.put(1, 1);
                    s.put(0, 1);
                    s.put(x == 1, 1);
                } else {
                    s.put(1, 1);
                    s.put(1, 1);
                    s.put(threeIndex(x), 2);
                }
            }
            return;
        case 19:
        case 22:
        case 29: {
            // Groups of digits, lowest first; rows past the end count as 0.
            const int base = code == 19 ? 3 : code == 22 ? 5 : 11;
            const int digits = code == 29 ? 2 : 3;
            const int bits = code == 19 ? 5 : 7;
            const int offset = code == 19 ? 1 : code == 22 ? 2 : 5;
            // Each group becomes one number in the given base, with every value first shifted by
            // offset so that its digit is not negative. With code 19 the rows 1, 0, -1 become
            // digits 2, 1, 0 and give 2 + 1*3 + 0*9 = 5. The largest group numbers, 26, 124 and
            // 120, fit the 5 or 7 bits.
            for (; r < rows; r += digits) {
                u32 u = 0, weight = 1;
                for (int d = 0; d < digits; ++d, weight *= static_cast<u32>(base)) {
                    const int x = r + d < rows ? at(r + d) : 0;
                    u += static_cast<u32>(x + offset) * weight;
                }
                s.put(u, bits);
            }
            return;
        }
        default: {
            // Values are stored shifted up by half the range: with code 3, -4 is written as 0 and
            // 3 as 7.
            const int half = 1 << (code - 1);
            for (; r < rows; ++r) s.put(static_cast<u32>(at(r) + half), code);
        }
    }
}

bool sampleFits(i64 v) { return v >= INT16_MIN && v <= INT16_MAX; }

// The decoder's stage, inverted: from a stage's outputs back to its
// inputs, in the same wrapping arithmetic, with the same state.
template <class State>
void inverseStage(i32* band, int h, int m, State* state) {
    // Each of the h interleaved columns is solved on its own, two rows at a time, so m must be
    // even. r0 and r1 are the last two recovered inputs. From a zero state, outputs 5, 3 give xe =
    // 5 and xo = 2*5 - 0 - 3 = 7; the same pair again gives 5 - 5 - 14 = -14 and -28 - 7 - 3 =
    // -38, which shows how fast values can grow. The unsigned arithmetic wraps where signed
    // overflow would be undefined.
    for (int p = 0; p < h; ++p) {
        u32 r0 = static_cast<u32>(static_cast<i32>(state[2 * p]));
        u32 r1 = static_cast<u32>(static_cast<i32>(state[2 * p + 1]));
        for (int j = 0; j < m; j += 2) {
            i32& even = band[size_t(j) * size_t(h) + size_t(p)];
            i32& odd = band[size_t(j + 1) * size_t(h) + size_t(p)];
            const u32 xe = static_cast<u32>(even) - r0 - 2u * r1;
            const u32 xo = 2u * xe - r1 - static_cast<u32>(odd);
            even = static_cast<i32>(xe);
            odd = static_cast<i32>(xo);
            r0 = xe;
            r1 = xo;
        }
        // With a 16-bit State the upper bits are dropped. Those values are also left in the block
        // as final results, so encode's range check refuses any that lost bits here.
        state[2 * p] = static_cast<State>(static_cast<i32>(r0));
        state[2 * p + 1] = static_cast<State>(static_cast<i32>(r1));
    }
}

}  // namespace

void BitWriter::put(u32 value, int bits) {
    for (int i = 0; i < bits; ++i) {
        // Bits fill each byte from bit 0 up: put(1, 1) followed by put(2, 2) leaves 101 in binary,
        // which is 5. bits may be at most 32, the width of the value being shifted.
        acc_ |= ((value >> i) & 1u) << count_;
        if (++count_ == 8) {
            out_.push_back(static_cast<u8>(acc_));
            acc_ = 0;
            count_ = 0;
        }
    }
}

std::vector<u8> BitWriter::bytes() const {
    // Works on a copy, so the unfinished byte stays in acc_ and later put calls continue it.
    std::vector<u8> b = out_;
    if (count_) b.push_back(static_cast<u8>(acc_));
    return b;
}

void writeHeader(BitWriter& w, const Header& h) {
    w.put(kMagic, 24);
    w.put(1, 8);
    w.put(h.samples & 0xFFFF, 16);
    w.put(h.samples >> 16, 16);
    w.put(static_cast<u32>(h.channels), 16);
    w.put(static_cast<u32>(h.rate), 16);
    // Level and rows share two bytes, level in the low four bits: level 2 with 256 rows gives
    // 0x1002, stored as 02 10.
    w.put(static_cast<u32>(h.level), 4);
    w.put(static_cast<u32>(h.rows), 12);
}

// Leaves out the 5-bit code number that packColumn writes first; it is the same for every code and
// cannot change which is cheapest.
long columnCost(int code, const int* values, int rows, int stride) {
    if (!fits(code, values, rows, stride)) return -1;
    Sink s{nullptr};
    emit(s, code, values, rows, stride);
    return s.bits;
}

bool packColumn(BitWriter& w, int code, const int* values, int rows, int stride) {
    if (!fits(code, values, rows, stride)) return false;
    Sink s{&w};
    s.put(static_cast<u32>(code), 5);
    emit(s, code, values, rows, stride);
    return true;
}

int cheapestCode(const int* values, int rows, int stride) {
    // Code 16 is the fallback and holds any 16-bit value. Only a strictly lower cost replaces the
    // best, so ties go to the lower code: for the rows 1, 0, -1 codes 18 and 19 both cost 5 bits
    // and 18 is kept. A column of zeros takes code 0 at no cost.
    int best = 16;
    long bestCost = LONG_MAX;
    for (int code = 0; code <= 29; ++code) {
        const long cost = columnCost(code, values, rows, stride);
        if (cost >= 0 && cost < bestCost) {
            best = code;
            bestCost = cost;
        }
    }
    return best;
}

// When a column cannot be packed, the power, scale and earlier columns are already in the writer,
// so the caller must give up the whole stream, as encode does.
bool writeBlock(BitWriter& w, const Header& h, const Block& b, std::string* error) {
    const int columns = 1 << h.level;
    if (b.codes.size() != size_t(columns) || b.indices.size() != size_t(columns) * size_t(h.rows)) {
        if (error) *error = "a block needs one code per column and rows x columns values";
        return false;
    }
    w.put(static_cast<u32>(b.power), 4);
    w.put(static_cast<u32>(b.scale) & 0xFFFF, 16);
    for (int c = 0; c < columns; ++c) {
        // Values lie row by row, so column c starts at index c and its rows are columns apart.
        if (!packColumn(w, b.codes[size_t(c)], b.indices.data() + c, h.rows, columns)) {
            if (error)
                *error = "code " + std::to_string(b.codes[size_t(c)]) + " cannot hold column " +
                         std::to_string(c);
            return false;
        }
    }
    return true;
}

std::vector<u8> encode(const std::vector<i16>& samples, const EncodeOptions& o,
                       std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return std::vector<u8>{};
    };
    if (o.level < 0 || o.level > 15) return fail("the level must be 0 to 15");
    const int columns = 1 << o.level;
    // Level 3 defaults to 128 rows; from level 11 on the shift gives 0 and one row is used.
    const int rows = o.rows > 0 ? o.rows : std::max(1, 1024 >> o.level);
    if (rows > 4095) return fail("at most 4095 rows");
    // At level 15 this leaves room for at most 32 rows.
    if (u64(rows) * columns > kMaxBlockValues) return fail("a block holds at most 1048576 values");
    if (o.channels < 1 || o.channels > 0xFFFF || o.rate < 1 || o.rate > 0xFFFF)
        return fail("channels and rate must be 1 to 65535");
    if (samples.size() > 0x3FFFFFFF) return fail("too many samples");
    if (o.code != -1 && !(o.code == 0 || (o.code >= 3 && o.code <= 24) || o.code == 26 ||
                          o.code == 27 || o.code == 29))
        return fail("not a valid packing code");

    Header h;
    h.samples = static_cast<u32>(samples.size());
    h.channels = o.channels;
    h.rate = o.rate;
    h.level = o.level;
    h.rows = rows;
    BitWriter w;
    writeHeader(w, h);

    const size_t blockSize = size_t(rows) * size_t(columns);
    // Rows go through the stages in bands of this many, 254 at level 3 and one from level 10 up;
    // the last band of a block may be shorter.
    const int step = std::max(2048 / columns - 2, 1);
    // Both states live outside the block loop because each block continues from the one before. A
    // stage keeps two values per column: the first has columns / 2 of them, the later ones
    // together need columns - 2. With 8 columns, the stages of width 2 and 1 use offsets 0 and 4,
    // six values in all.
    std::vector<i16> firstState(o.level ? size_t(columns) : 0, 0);
    std::vector<i32> laterState(o.level ? size_t(columns - 2) : 0, 0);
    // Where each later stage's state starts, in the decoder's order.
    std::vector<int> laterOffsets;
    for (int hh = columns / 4, at = 0; hh >= 1; at += 2 * hh, hh /= 2) laterOffsets.push_back(at);

    std::vector<i32> block(blockSize);
    // No samples means no blocks, yet the header alone keeps the result from being empty, which
    // would mean failure. A short last block is filled with zeros, and the header's sample count
    // tells where the real ones end.
    for (size_t start = 0; start < samples.size(); start += blockSize) {
        for (size_t i = 0; i < blockSize; ++i) {
            const i32 s = start + i < samples.size() ? samples[start + i] : 0;
            block[i] = static_cast<i32>(static_cast<u32>(s) << o.level);
        }
        if (o.level > 0) {
            for (int b = 0; b < rows; b += step) {
                const int n = std::min(step, rows - b);
                i32* band = block.data() + size_t(b) * size_t(columns);
                const int half = columns / 2;
                // The later stages last to first, h = 1 up to C / 4.
                for (int k = static_cast<int>(laterOffsets.size()) - 1; k >= 0; --k) {
                    const int hh = (columns / 4) >> k;
                    inverseStage(band, hh, 2 * n * (half / hh),
                                 laterState.data() + laterOffsets[size_t(k)]);
                }
                // Takes 1 off the first value of each half-width row. This belongs between the
                // later stages and the first one, because each inverse expects the values as they
                // stood at that point.
                for (int j = 0; j < 2 * n; ++j) {
                    i32& first = band[size_t(j) * size_t(half)];
                    first = static_cast<i32>(static_cast<u32>(first) - 1u);
                }
                inverseStage(band, half, 2 * n, firstState.data());
            }
        }
        Block out;
        // Starting from 0 keeps zero in the range. For -3 to 4, power 2 reaches only 3, so power 3
        // is chosen; a block of zeros keeps power 0.
        int lo = 0, hi = 0;
        out.indices.resize(blockSize);
        for (size_t i = 0; i < blockSize; ++i) {
            // Checked once all stages are undone. Passing means power 15 and code 16 are always
            // enough, so only a code forced by the options can still fail in writeBlock.
            if (!sampleFits(block[i]))
                return fail("the signal does not fit level " + std::to_string(o.level) +
                            " (a value leaves 16 bits); use level 0");
            out.indices[i] = block[i];
            lo = std::min(lo, block[i]);
            hi = std::max(hi, block[i]);
        }
        // The smallest table that holds every index: -2^p .. 2^p - 1.
        out.power = 0;
        while (out.power < 15 && (lo < -(1 << out.power) || hi > (1 << out.power) - 1)) ++out.power;
        // With scale 1 each table entry equals its index, so the indices are the values
        // themselves.
        out.scale = 1;
        for (int c = 0; c < columns; ++c) {
            const int* column = out.indices.data() + c;
            out.codes.push_back(o.code >= 0 ? o.code : cheapestCode(column, rows, columns));
        }
        if (!writeBlock(w, h, out, error)) return {};
    }
    return w.bytes();
}

std::vector<u8> wrap(const std::vector<u8>& prefix, const std::vector<u8>& stream) {
    std::vector<u8> out = {'Z', 'O', 'R', 'D'};
    // The length goes highest byte first, unlike the stream's own fields: 300 is written as 00 00
    // 01 2C.
    const u32 n = static_cast<u32>(prefix.size());
    out.push_back(static_cast<u8>(n >> 24));
    out.push_back(static_cast<u8>(n >> 16));
    out.push_back(static_cast<u8>(n >> 8));
    out.push_back(static_cast<u8>(n));
    out.insert(out.end(), prefix.begin(), prefix.end());
    out.insert(out.end(), stream.begin(), stream.end());
    return out;
}

}  // namespace audiowriter
