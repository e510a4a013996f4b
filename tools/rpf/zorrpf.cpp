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
//   pcm TRACKS FILE [compressed]   a sound block from 16-bit PCM (little-endian)
//   pcm8 TRACKS FILE               a sound block of 8-bit samples
//   silence TRACKS LENGTH
//   mode N
//   ramps FA RA CA FB RB CB
//   palette FIRST R G B ...        six-bit entries
//   raw OPCODE VERSION HEX
//   end                            the end of the movie
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "common/tool_io.h"
#include "pcx/pcx_writer.h"
#include "rpf/rpf_writer.h"

namespace {

bool hexBytes(const std::string& text, std::vector<u8>* out) {
    if (text.size() % 2) return false;
    for (size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        out->push_back(static_cast<u8>(v));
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

bool line(Builder& b, const std::string& text, std::string* error) {
    std::istringstream in(text);
    std::string word;
    if (!(in >> word) || word[0] == '#') return true;
    std::vector<std::string> args;
    for (std::string a; in >> a;) args.push_back(a);
    auto num = [&](size_t i, long fallback = 0) {
        return i < args.size() ? std::strtol(args[i].c_str(), nullptr, 0) : fallback;
    };
    if (word == "chunk") {
        if (!b.chunks.empty()) {
            const auto& last = b.chunks.back().records;
            if (last.empty() || (last.back().opcode != 0 && last.back().opcode != 1))
                b.add(rpfwriter::endChunk());
        }
        b.chunks.emplace_back();
    } else if (word == "timer") {
        b.add(rpfwriter::timer(static_cast<u32>(num(0)), static_cast<u16>(num(1))));
    } else if (word == "sound") {
        b.add(rpfwriter::soundSetup(static_cast<u16>(num(0)), static_cast<u16>(num(1)),
                                    static_cast<u32>(num(2)), static_cast<u8>(num(3, 1))));
    } else if (word == "sync") {
        b.add(rpfwriter::sync());
    } else if (word == "buffers") {
        b.widthBlocks = static_cast<int>(num(0));
        b.heightBlocks = static_cast<int>(num(1));
        b.fields = static_cast<int>(num(2, 1));
        b.hi = num(3) != 0;
        b.before.clear();
        b.add(rpfwriter::buffers(static_cast<u16>(b.widthBlocks), static_cast<u16>(b.heightBlocks),
                                 static_cast<u16>(b.fields), b.hi));
    } else if (word == "picture") {
        const long form = num(0);
        std::vector<u8> pic;
        if (args.size() < 2 || !b.picture(args[1], &pic, error)) return false;
        const bool swap = args.size() > 2 && args[2] == "swap";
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
        if (args.size() < 4) return false;
        size_t i = 4;
        const bool swap = i < args.size() && args[i] == "swap";
        if (swap) ++i;
        std::vector<rpfwriter::Block> blocks;
        for (; i < args.size(); ++i) {
            rpfwriter::Block block;
            const std::string& a = args[i];
            const size_t colon = a.find(':');
            const size_t r = a.find('r');
            block.code = std::atoi(a.c_str());
            if (r != std::string::npos) block.run = std::atoi(a.c_str() + r + 1);
            if (colon != std::string::npos && !hexBytes(a.substr(colon + 1), &block.operands)) {
                *error = "bad operands " + a;
                return false;
            }
            blocks.push_back(block);
        }
        const auto f = rpfwriter::blockCodes(blocks, b.hi);
        b.add(rpfwriter::blockMap(f.map));
        b.add(rpfwriter::frame(17, static_cast<int>(num(0)), static_cast<int>(num(1)),
                               static_cast<int>(num(2)), static_cast<int>(num(3)), swap, f.data));
    } else if (word == "show") {
        b.add(rpfwriter::show(static_cast<u16>(num(0)), static_cast<u16>(num(1))));
    } else if (word == "pcm" || word == "pcm8") {
        std::string bytes;
        if (args.size() < 2 || !toolio::readWholeFile(args[1].c_str(), &bytes)) {
            *error = "cannot read the sound";
            return false;
        }
        std::vector<u8> data(bytes.begin(), bytes.end());
        const u16 length = static_cast<u16>(data.size());
        if (word == "pcm" && args.size() > 2 && args[2] == "compressed") {
            std::vector<i16> samples(data.size() / 2);
            for (size_t k = 0; k < samples.size(); ++k)
                samples[k] = static_cast<i16>(data[2 * k] | (data[2 * k + 1] << 8));
            data = rpfwriter::compressSound(samples, static_cast<int>(num(3, 1)));
        }
        b.add(rpfwriter::soundData(static_cast<u16>(num(0)), length, data));
    } else if (word == "silence") {
        b.add(rpfwriter::silence(static_cast<u16>(num(0)), static_cast<u16>(num(1))));
    } else if (word == "mode") {
        b.add(rpfwriter::mode(static_cast<u16>(num(0))));
    } else if (word == "ramps") {
        b.add(rpfwriter::ramps(static_cast<u8>(num(0)), static_cast<u8>(num(1)),
                               static_cast<u8>(num(2)), static_cast<u8>(num(3)),
                               static_cast<u8>(num(4)), static_cast<u8>(num(5))));
    } else if (word == "palette") {
        std::vector<u8> rgb;
        for (size_t k = 1; k < args.size(); ++k) rgb.push_back(static_cast<u8>(num(k)));
        b.add(rpfwriter::paletteEntries(static_cast<u16>(num(0)), rgb));
    } else if (word == "raw") {
        std::vector<u8> payload;
        if (args.size() > 2 && !hexBytes(args[2], &payload)) {
            *error = "bad payload";
            return false;
        }
        b.add(rpfwriter::raw(static_cast<u8>(num(0)), static_cast<u8>(num(1)), payload));
    } else if (word == "end") {
        b.add(rpfwriter::endMovie());
    } else {
        *error = "unknown command " + word;
        return false;
    }
    return true;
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
    std::istringstream in(text);
    int number = 0;
    for (std::string l; std::getline(in, l);) {
        ++number;
        std::string error;
        if (!line(b, l, &error)) {
            std::fprintf(stderr, "zorrpf: %s:%d: %s\n", argv[1], number,
                         error.empty() ? "bad line" : error.c_str());
            return 1;
        }
    }
    return toolio::writeOutput("zorrpf", argv[2], rpfwriter::build(b.chunks)) ? 0 : 1;
}
