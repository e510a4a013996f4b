/*
 * Encodes 8-bit indexed pictures as run-length coded PCX, and builds such pictures from binary PGM
 * or PPM data. The encoder checks the sizes first, because the header holds them in 16-bit fields,
 * then appends header, coded rows and optional palette to one buffer. The PNM reader parses its
 * header token by token through a shared position, which must end exactly where the pixel bytes
 * begin.
 */
#include "pcx/pcx_writer.h"

#include <cstring>
#include <map>

#include "common/line_reader.h"
#include "krx/core/bytes.h"

namespace pcxwriter {

// A count byte has its top two bits set and the length in the low six, hence the limit of 63.
// Seventy bytes of 5 become FF 05 C7 05: a run of 63, then one of 7.
void encodeRuns(const u8* data, size_t n, std::vector<u8>* out) {
    size_t i = 0;
    while (i < n) {
        u8 value = data[i];
        size_t run = 1;
        while (i + run < n && run < 63 && data[i + run] == value) ++run;
        // A lone value of 0xC0 or more would read as a count byte, so it is written as a run of
        // one: C5 becomes C1 C5.
        if (run == 1 && (value & 0xC0) != 0xC0) {
            out->push_back(value);
        } else {
            out->push_back(static_cast<u8>(0xC0 | run));
            out->push_back(value);
        }
        i += run;
    }
}

std::vector<u8> encode(const Picture& picture, const Options& options, std::string* error) {
    if (picture.width < 1 || picture.width > 65535 || picture.height < 1 ||
        picture.height > 65535) {
        *error = "picture size out of range";
        return {};
    }
    if (picture.pixels.size() != static_cast<size_t>(picture.width) * picture.height) {
        *error = "pixel count does not match the size";
        return {};
    }
    // An odd width gains one padding byte with evenLines: 5 becomes 6. Width 65535 would become
    // 65536, which the 16-bit header field cannot hold, so the sum is checked again.
    int bytesPerLine = picture.width + (options.evenLines ? picture.width & 1 : 0);
    if (bytesPerLine > 65535) {
        *error = "picture too wide";
        return {};
    }
    ByteWriter w;
    w.u8v(10);  // manufacturer
    w.u8v(static_cast<u8>(options.version));
    w.u8v(1);  // run-length encoding
    w.u8v(8);  // bits per pixel
    w.le16(0);
    w.le16(0);
    // The header stores the last column and row, not the size: a width of 320 is written as 319.
    w.le16(static_cast<u16>(picture.width - 1));
    w.le16(static_cast<u16>(picture.height - 1));
    w.le16(72);
    w.le16(72);
    for (int i = 0; i < 48; ++i) w.u8v(0);
    w.u8v(0);  // reserved
    w.u8v(1);  // planes
    w.le16(static_cast<u16>(bytesPerLine));
    w.le16(1);  // colour palette
    w.le16(0);
    w.le16(0);
    // This filler brings the header to its fixed 128 bytes; the pixel data must start right after
    // it.
    for (int i = 0; i < 54; ++i) w.u8v(0);

    std::vector<u8> lines;
    lines.reserve(static_cast<size_t>(bytesPerLine) * picture.height);
    // Refers to the writer's own buffer, so the runs land directly behind the header and the
    // palette behind them.
    std::vector<u8>& out = w.data();
    for (int y = 0; y < picture.height; ++y) {
        const u8* row = picture.pixels.data() + static_cast<size_t>(y) * picture.width;
        size_t start = lines.size();
        lines.insert(lines.end(), row, row + picture.width);
        lines.resize(start + static_cast<size_t>(bytesPerLine), options.padValue);
        // Coding each padded row alone ends every run at the row's end. With crossLines the rows
        // are only gathered here and coded together below, so a run may continue into the next
        // row.
        if (!options.crossLines) {
            encodeRuns(lines.data() + start, static_cast<size_t>(bytesPerLine), &out);
        }
    }
    if (options.crossLines) encodeRuns(lines.data(), lines.size(), &out);
    if (options.palette) {
        // Readers look for this marker 769 bytes before the end of the file, so nothing may follow
        // the palette.
        w.u8v(12);
        w.bytes(picture.palette, 768);
    }
    return std::move(w.data());
}

namespace {

// The next header token of a PNM file, skipping blanks and comments.
bool pnmToken(std::string_view bytes, size_t* pos, std::string* token) {
    token->clear();
    while (*pos < bytes.size()) {
        char c = bytes[*pos];
        if (c == '#') {
            while (*pos < bytes.size() && bytes[*pos] != '\n') ++*pos;
        } else if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++*pos;
        } else {
            break;
        }
    }
    // The blank that ends the token is left unread, which readPnm relies on after the last number.
    // A '#' inside a token does not start a comment; it becomes part of the token.
    while (*pos < bytes.size()) {
        char c = bytes[*pos];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') break;
        token->push_back(c);
        ++*pos;
    }
    return !token->empty();
}

bool pnmNumber(std::string_view bytes, size_t* pos, int* out) {
    std::string t;
    // Six digits at most keeps the value at 999999 or less, so the sum below cannot overflow.
    if (!pnmToken(bytes, pos, &t) || t.size() > 6) return false;
    int v = 0;
    for (char c : t) {
        if (c < '0' || c > '9') return false;
        v = v * 10 + (c - '0');
    }
    *out = v;
    return true;
}

}  // namespace

bool readPnm(std::string_view bytes, const u8* fixed, Picture* out, std::string* error) {
    size_t pos = 0;
    std::string magic;
    int width = 0, height = 0, maxValue = 0;
    if (!pnmToken(bytes, &pos, &magic) || (magic != "P5" && magic != "P6")) {
        *error = "not a binary PGM or PPM";
        return false;
    }
    if (!pnmNumber(bytes, &pos, &width) || !pnmNumber(bytes, &pos, &height) ||
        !pnmNumber(bytes, &pos, &maxValue) || width < 1 || height < 1 || width > 65535 ||
        height > 65535 || maxValue != 255) {
        *error = "bad PNM header (sizes 1-65535, maximum value 255)";
        return false;
    }
    // Just one byte is skipped, since the first pixel may itself have the value of a blank. If the
    // file ends with the header, pos is now one past the size, and the test below must catch that
    // before the subtraction wraps.
    ++pos;  // the single blank after the maximum value
    int channels = magic == "P6" ? 3 : 1;
    size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    if (pos > bytes.size() || bytes.size() - pos < count * channels) {
        *error = "PNM pixel data is short";
        return false;
    }
    const u8* data = reinterpret_cast<const u8*>(bytes.data()) + pos;
    Picture p;
    p.width = width;
    p.height = height;
    p.pixels.resize(count);
    if (channels == 1) {
        // Grey bytes are taken as palette indices unchanged, with or without a fixed palette.
        std::memcpy(p.pixels.data(), data, count);
        if (fixed) {
            std::memcpy(p.palette, fixed, 768);
        } else {
            for (int i = 0; i < 256; ++i)
                p.palette[i * 3] = p.palette[i * 3 + 1] = p.palette[i * 3 + 2] = u8(i);
        }
    } else {
        std::map<u32, int> index;
        if (fixed) {
            // Going downwards lets the lowest index win when a colour occurs twice: black at 0 and
            // 7 maps to 0.
            for (int i = 255; i >= 0; --i)
                index[(u32(fixed[i * 3]) << 16) | (u32(fixed[i * 3 + 1]) << 8) | fixed[i * 3 + 2]] =
                    i;
            std::memcpy(p.palette, fixed, 768);
        }
        for (size_t i = 0; i < count; ++i) {
            const u8* rgb = data + i * 3;
            u32 key = (u32(rgb[0]) << 16) | (u32(rgb[1]) << 8) | rgb[2];
            auto it = index.find(key);
            if (it == index.end()) {
                if (fixed) {
                    *error = "a pixel's colour is not in the palette";
                    return false;
                }
                // Without a fixed palette, entries are numbered in order of first appearance, so
                // the map's size is the next free index.
                int next = static_cast<int>(index.size());
                if (next == 256) {
                    *error = "more than 256 colours";
                    return false;
                }
                it = index.emplace(key, next).first;
                std::memcpy(p.palette + next * 3, rgb, 3);
            }
            p.pixels[i] = static_cast<u8>(it->second);
        }
    }
    *out = std::move(p);
    return true;
}

bool parsePalette(std::string_view text, u8 palette[768], std::string* error) {
    // Entries the text does not give stay black. Lines are stored as they are read, so a failure
    // leaves the earlier ones in the caller's array.
    std::memset(palette, 0, 768);
    int entry = 0;
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::vector<std::string_view> words = toolio::splitWords(lines.line());
        u8 rgb[3];
        if (words.size() != 3 || !toolio::parseInteger(words[0], &rgb[0]) ||
            !toolio::parseInteger(words[1], &rgb[1]) || !toolio::parseInteger(words[2], &rgb[2]))
            return lines.fail(error, "expected \"r g b\" (0-255)");
        if (entry == 256) return lines.fail(error, "more than 256 entries");
        std::memcpy(palette + entry * 3, rgb, 3);
        ++entry;
    }
    return true;
}

}  // namespace pcxwriter
