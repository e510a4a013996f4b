/*
 * Converts the text listings into the binary bytes of a system file or a sector grid. For a
 * system, parsing collects bodies and raw chunks in separate lists plus an order list, and writing
 * walks that order to rebuild the sequence of the text. Chunk contents are built in a buffer of
 * their own first, because the size stands before the data. The grid has no header: parsing
 * already produces the bytes in file order.
 */
#include "sys/sys_writer.h"

#include <cstring>

#include "common/line_reader.h"
#include "krx/core/bytes.h"

namespace systool {

namespace {

void putU32(std::vector<u8>& out, u32 v) {
    u8 b[4];
    storeBe32(b, v);
    out.insert(out.end(), b, b + 4);
}

// Copies the bit pattern instead of converting the value, so 1.0 is stored as 3F 80 00 00.
void putFloat(std::vector<u8>& out, float f) {
    u32 bits = 0;
    std::memcpy(&bits, &f, 4);
    putU32(out, bits);
}

// Forces exactly four characters: shorter ids are padded with blanks, longer ones cut.
void putId(std::vector<u8>& out, const std::string& id) {
    std::string padded = id;
    padded.resize(4, ' ');
    out.insert(out.end(), padded.begin(), padded.end());
}

// The length excludes the padding: "Sol" gives 00 00 00 03, its three letters and one zero.
// Padding is counted from the start of `out`, so the buffer must begin on a four-byte boundary in
// the chunk.
void putString(std::vector<u8>& out, const std::string& text) {
    putU32(out, static_cast<u32>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
    while (out.size() % 4) out.push_back(0);
}

std::string spaced(const std::string& word) {
    std::string s = word;
    for (char& c : s)
        if (c == '_') c = ' ';
    return s;
}

// The size covers the data only, not the eight bytes of id and size.
void chunk(std::vector<u8>& out, const std::string& id, const std::vector<u8>& data) {
    putId(out, id);
    putU32(out, static_cast<u32>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
}

}  // namespace

// Appends to `system` without clearing it, so pass a fresh one. After a failure it may hold the
// items read so far.
bool parseSystem(const std::string& text, System* system, std::string* error) {
    toolio::LineReader lines(text, toolio::Comments::HashColumn1);
    while (lines.next()) {
        toolio::WordReader in(lines.line());
        const std::string_view word = in.keyword();
        bool ok = true;
        if (word == "name") {
            system->name = std::string(toolio::afterFirstWord(lines.line()));
        } else if (word == "location") {
            for (u32& v : system->location) ok = in.read(&v);
            system->hasLocation = true;
        } else if (word == "sun" || word == "plan" || word == "moon" || word == "belt") {
            Body b;
            b.chunk = word == "sun"    ? "SUN "
                      : word == "plan" ? "PLAN"
                      : word == "moon" ? "MOON"
                                       : "BELT";
            ok = in.read(&b.x, &b.y, &b.z, &b.kind, &b.className, &b.name);
            // A sun line ends after the name; its remaining fields stay zero and are not written
            // either.
            if (ok && word != "sun")
                ok = in.read(&b.a, &b.b, &b.tiltX, &b.tiltZ, &b.offset, &b.period);
            b.className = spaced(b.className);
            b.name = spaced(b.name);
            // The index is taken before the push, so it is the position the new body is about to
            // get.
            system->order.push_back({'b', system->bodies.size()});
            system->bodies.push_back(b);
        } else if (word == "chunk") {
            RawChunk r;
            ok = in.read(&r.id, &r.size);
            system->order.push_back({'r', system->raw.size()});
            system->raw.push_back(r);
        } else {
            ok = false;
        }
        if (!ok) return lines.fail(error, "cannot read \"" + std::string(lines.line()) + "\"");
    }
    return true;
}

std::vector<u8> writeSystem(const System& system) {
    std::vector<u8> body;
    putId(body, "ZORS");
    if (!system.name.empty()) {
        std::vector<u8> data;
        putString(data, system.name);
        chunk(body, "NAME", data);
    }
    if (system.hasLocation) {
        std::vector<u8> data;
        for (u32 v : system.location) putU32(data, v);
        chunk(body, "QSS ", data);
    }
    for (const auto& [tag, index] : system.order) {
        std::vector<u8> data;
        if (tag == 'r') {
            // Only the size was described, so the content is that many zero bytes.
            data.assign(system.raw[index].size, 0);
            chunk(body, system.raw[index].id, data);
            continue;
        }
        const Body& b = system.bodies[index];
        putFloat(data, b.x);
        putFloat(data, b.y);
        putFloat(data, b.z);
        putU32(data, b.kind);
        putString(data, b.className);
        putString(data, b.name);
        // Must match the parser's id including its trailing blank, or suns would gain 24 extra
        // bytes.
        if (b.chunk != "SUN ") {
            for (float f : {b.a, b.b, b.tiltX, b.tiltZ, b.offset, b.period}) putFloat(data, f);
        }
        chunk(body, b.chunk, data);
    }
    std::vector<u8> out;
    putId(out, "FORM");
    // Counts "ZORS" and all chunks but not this eight-byte header: a system with no items has size
    // 4 and makes a 12-byte file.
    putU32(out, static_cast<u32>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Sectors not listed stay 0, and a repeated sector keeps its last value. Words after the fourth
// are ignored.
bool parseGrid(const std::string& text, std::vector<u8>* grid, std::string* error) {
    grid->assign(4096, 0);
    toolio::LineReader lines(text, toolio::Comments::HashColumn1);
    while (lines.next()) {
        const std::vector<std::string_view> w = toolio::splitWords(lines.line());
        int x = 0, y = 0, z = 0, value = 0;
        // The 0-15 limits keep the index below inside the 4096 cells: 1 2 3 gives 256 + 32 + 3 =
        // 291, and 15 15 15 gives 4095.
        if (w.size() < 4 || !toolio::parseInteger(w[0], &x, 0, 15) ||
            !toolio::parseInteger(w[1], &y, 0, 15) || !toolio::parseInteger(w[2], &z, 0, 15) ||
            !toolio::parseInteger(w[3], &value, 0, 255))
            return lines.fail(error, "expected \"X Y Z VALUE\"");
        (*grid)[static_cast<size_t>(256 * x + 16 * y + z)] = static_cast<u8>(value);
    }
    return true;
}

std::vector<u8> writeGrid(const std::vector<u8>& grid) { return grid; }

}  // namespace systool
