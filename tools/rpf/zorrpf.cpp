// zorrpf: ".rpf" movies from a text description.
//
//   zorrpf DESCRIPTION OUT.rpf
//
// One record or command per line ('#' starts a comment):
//   chunk                          a new chunk (the one before gets its
//                                  end-of-chunk record unless it ended)
//   timer RATE SUBDIVISION         the frame timer (period rate x sub + sub/2 us)
//   sound FLAGS RATE MINIMUM [VERSION]   the sound set-up (1 stereo, 2 16-bit, 4 compressed)
//   sync
//   buffers W H [FIELDS [HI]]      the frame buffers, in blocks
//   picture FORM FILE [swap]       a frame from a picture (PGM indices, or PPM
//                                  colours for 16-bit frames) in form 17, 6 or 16,
//                                  against the picture before
//   codes X Y W H [swap] CODE[:HEX]...   explicit block codes (6rN: a skip run)
//   show [FIRST COUNT]
//   pcm TRACKS FILE [compressed [CHANNELS]]   a sound block from 16-bit PCM
//                                  (little-endian), compressed for 1 or 2 channels
//   pcm8 TRACKS FILE               a sound block of 8-bit samples
//   silence TRACKS LENGTH
//   mode N
//   ramps FA RA CA FB RB CB
//   palette FIRST R G B ...        six-bit entries
//   raw OPCODE VERSION HEX
//   end                            the end of the movie
// Numbers are decimal, 0x hexadecimal or octal after a leading 0, each in
// the range of the field it fills; numbers left off the end take their
// defaults.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "common/line_reader.h"
#include "common/tool_io.h"
#include "pcx/pcx_writer.h"
#include "rpf/rpf_writer.h"

namespace {

bool hexBytes(std::string_view text, std::vector<u8>* out) {
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        u8 v = 0;
        if (!toolio::parseInteger(text.substr(i, 2), &v, 0, 255, 16)) return false;
        out->push_back(v);
    }
    return true;
}

struct Builder {
    std::vector<rpfwriter::Chunk> chunks;
    int widthBlocks = 0, heightBlocks = 0, fields = 1;
    bool hi = false;
    std::vector<u8> before;

    void add(rpfwriter::Record r) {
        if (chunks.empty()) chunks.emplace_back();
        chunks.back().records.push_back(std::move(r));
    }
    // 8-bit indices, or RGB 555 words from a colour picture.
    bool picture(const std::string& path, std::vector<u8>* out, std::string* error) {
        std::string bytes;
        if (!toolio::readWholeFile(path.c_str(), &bytes)) {
            *error = "cannot read " + path;
            return false;
        }
        if (!hi) {
            pcxwriter::Picture p;
            if (!pcxwriter::readPnm(bytes, nullptr, &p, error)) return false;
            *out = p.pixels;
        } else {
            // A binary PPM: "P6 w h 255" then RGB bytes.
            std::istringstream in(bytes);
            std::string magic;
            int w = 0, h = 0, max = 0;
            in >> magic >> w >> h >> max;
            in.get();
            if (magic != "P6" || max != 255) {
                *error = path + ": 16-bit frames need a binary PPM";
                return false;
            }
            std::vector<u8> rgb(size_t(w) * size_t(h) * 3);
            in.read(reinterpret_cast<char*>(rgb.data()), static_cast<std::streamsize>(rgb.size()));
            for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
                const u32 v =
                    (u32(rgb[i] >> 3) << 10) | (u32(rgb[i + 1] >> 3) << 5) | (rgb[i + 2] >> 3);
                out->push_back(static_cast<u8>(v));
                out->push_back(static_cast<u8>(v >> 8));
            }
        }
        if (out->size() !=
            size_t(widthBlocks) * 8 * size_t(heightBlocks) * 8 * size_t(fields) * (hi ? 2 : 1)) {
            *error = path + ": the picture is not the frame's size";
            return false;
        }
        return true;
    }
};

// A command's arguments: numbers in C notation (decimal, 0x hexadecimal,
// octal after a leading 0), each in the range of the field it fills; a
// missing one takes its default.
struct Args {
    std::vector<std::string_view> words;  // after the command
    std::string bad;                      // the first bad number's message

    i64 num(size_t i, i64 lo, i64 hi, i64 fallback = 0) {
        if (i >= words.size()) return fallback;
        i64 value = fallback;
        if (!toolio::parseInteger(words[i], lo, hi, &value, 0) && bad.empty())
            bad = toolio::badNumber(words[i], lo, hi);
        return value;
    }
    u8 byte(size_t i, i64 fallback = 0) { return static_cast<u8>(num(i, 0, 0xFF, fallback)); }
    u16 word(size_t i, i64 fallback = 0) { return static_cast<u16>(num(i, 0, 0xFFFF, fallback)); }
    u32 dword(size_t i) { return static_cast<u32>(num(i, 0, 0xFFFFFFFF)); }
    std::string text(size_t i) const { return i < words.size() ? std::string(words[i]) : ""; }
};

// A block "CODE", "6rRUN" (a skip run) or "CODE:HEX" (its operands).
bool blockOf(std::string_view text, rpfwriter::Block* block) {
    const size_t colon = text.find(':');
    const std::string_view head = text.substr(0, colon);
    const size_t r = head.find('r');
    if (!toolio::parseInteger(head.substr(0, r), &block->code, 0, 15)) return false;
    if (r != std::string_view::npos &&
        !toolio::parseInteger(head.substr(r + 1), &block->run, 0, 15))
        return false;
    return colon == std::string_view::npos || hexBytes(text.substr(colon + 1), &block->operands);
}

// One command; a bad number fails the whole description, so records added
// before it are never written.
bool command(Builder& b, std::string_view word, Args& a, std::string* error) {
    const size_t count = a.words.size();
    if (word == "chunk") {
        if (!b.chunks.empty()) {
            const auto& last = b.chunks.back().records;
            if (last.empty() || (last.back().opcode != 0 && last.back().opcode != 1))
                b.add(rpfwriter::endChunk());
        }
        b.chunks.emplace_back();
    } else if (word == "timer") {
        b.add(rpfwriter::timer(a.dword(0), a.word(1)));
    } else if (word == "sound") {
        b.add(rpfwriter::soundSetup(a.word(0), a.word(1), a.dword(2), a.byte(3, 1)));
    } else if (word == "sync") {
        b.add(rpfwriter::sync());
    } else if (word == "buffers") {
        b.widthBlocks = a.word(0);
        b.heightBlocks = a.word(1);
        b.fields = a.word(2, 1);
        b.hi = a.num(3, 0, 1) != 0;
        b.before.clear();
        b.add(rpfwriter::buffers(static_cast<u16>(b.widthBlocks), static_cast<u16>(b.heightBlocks),
                                 static_cast<u16>(b.fields), b.hi));
    } else if (word == "picture") {
        const u8 form = a.byte(0);
        std::vector<u8> pic;
        if (!a.bad.empty()) {
            *error = a.bad;
            return false;
        }
        if (count < 2 || !b.picture(a.text(1), &pic, error)) return false;
        const bool swap = count > 2 && a.words[2] == "swap";
        if (form == 17) {
            const auto f = rpfwriter::blockCodesFromPicture(pic, b.before, b.widthBlocks,
                                                            b.heightBlocks, b.hi);
            b.add(rpfwriter::blockMap(f.map));
            b.add(rpfwriter::frame(17, 0, 0, b.widthBlocks, b.heightBlocks, false, f.data));
        } else if (form == 6) {
            b.add(rpfwriter::frame(6, 0, 0, b.widthBlocks, b.heightBlocks, true,
                                   rpfwriter::mapFirstFromPicture(pic, b.before, b.widthBlocks,
                                                                  b.heightBlocks, b.fields, b.hi)));
        } else if (form == 16) {
            const auto f = rpfwriter::changeBitsFromPicture(pic, b.before, b.widthBlocks,
                                                            b.heightBlocks, b.fields, b.hi);
            b.add(rpfwriter::changeBits(f.bits));
            b.add(rpfwriter::blockMap(f.map));
            b.add(rpfwriter::frame(16, 0, 0, b.widthBlocks, b.heightBlocks, swap, f.data));
        } else {
            *error = "picture forms are 17, 6 and 16";
            return false;
        }
        b.before = pic;
    } else if (word == "codes") {
        if (count < 4) return false;
        size_t i = 4;
        const bool swap = i < count && a.words[i] == "swap";
        if (swap) ++i;
        std::vector<rpfwriter::Block> blocks;
        for (; i < count; ++i) {
            rpfwriter::Block block;
            if (!blockOf(a.words[i], &block)) {
                *error = "bad block " + a.text(i);
                return false;
            }
            blocks.push_back(block);
        }
        const auto f = rpfwriter::blockCodes(blocks, b.hi);
        b.add(rpfwriter::blockMap(f.map));
        b.add(rpfwriter::frame(17, a.word(0), a.word(1), a.word(2), a.word(3), swap, f.data));
    } else if (word == "show") {
        b.add(rpfwriter::show(a.word(0), a.word(1)));
    } else if (word == "pcm" || word == "pcm8") {
        std::string bytes;
        if (count < 2 || !toolio::readWholeFile(a.text(1).c_str(), &bytes)) {
            *error = "cannot read the sound";
            return false;
        }
        std::vector<u8> data(bytes.begin(), bytes.end());
        const u16 length = static_cast<u16>(data.size());
        if (word == "pcm" && count > 2 && a.words[2] == "compressed") {
            const int channels = static_cast<int>(a.num(3, 1, 2, 1));
            std::vector<i16> samples(data.size() / 2);
            for (size_t k = 0; k < samples.size(); ++k)
                samples[k] = static_cast<i16>(data[2 * k] | (data[2 * k + 1] << 8));
            data = rpfwriter::compressSound(samples, channels);
        }
        b.add(rpfwriter::soundData(a.word(0), length, data));
    } else if (word == "silence") {
        b.add(rpfwriter::silence(a.word(0), a.word(1)));
    } else if (word == "mode") {
        b.add(rpfwriter::mode(a.word(0)));
    } else if (word == "ramps") {
        b.add(rpfwriter::ramps(a.byte(0), a.byte(1), a.byte(2), a.byte(3), a.byte(4), a.byte(5)));
    } else if (word == "palette") {
        std::vector<u8> rgb;
        for (size_t k = 1; k < count; ++k) rgb.push_back(a.byte(k));
        b.add(rpfwriter::paletteEntries(a.word(0), rgb));
    } else if (word == "raw") {
        std::vector<u8> payload;
        if (count > 2 && !hexBytes(a.words[2], &payload)) {
            *error = "bad payload";
            return false;
        }
        b.add(rpfwriter::raw(a.byte(0), a.byte(1), payload));
    } else if (word == "end") {
        b.add(rpfwriter::endMovie());
    } else {
        *error = "unknown command " + std::string(word);
        return false;
    }
    if (a.bad.empty()) return true;
    *error = a.bad;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zorrpf DESCRIPTION OUT.rpf\n");
        return 2;
    }
    std::string text;
    if (!toolio::readInput("zorrpf", argv[1], &text)) return 1;
    Builder b;
    toolio::LineReader lines(text, toolio::Comments::HashLine);
    while (lines.next()) {
        Args args{toolio::splitWords(lines.line()), {}};
        const std::string_view word = args.words[0];
        args.words.erase(args.words.begin());
        std::string error;
        if (!command(b, word, args, &error)) {
            toolio::fileError("zorrpf", argv[1], lines.message(error.empty() ? "bad line" : error));
            return 1;
        }
    }
    return toolio::writeOutput("zorrpf", argv[2], rpfwriter::build(b.chunks)) ? 0 : 1;
}
