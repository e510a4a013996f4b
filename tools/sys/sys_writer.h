// Star-system files (".sys": IFF FORM "ZORS", big-endian) and the galaxy
// grid "quadrant.qad", for tests and the sample data.
//
// Description of a system, one item a line ('#' comments):
//   name TEXT
//   location QX QY QZ SX SY SZ YX YY YZ
//   sun X Y Z KIND CLASS BODYNAME
//   plan|moon|belt X Y Z KIND CLASS BODYNAME A B TILTX TILTZ OFFSET PERIOD
//   chunk ID SIZE            (a chunk of SIZE zero bytes, any four-letter id)
// Bodies are written in the order given. Names and classes are single
// words (use '_' for a blank).
//
// Grid listing: lines "X Y Z VALUE" for the sectors that are not 0.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"

namespace systool {

struct Body {
    std::string chunk;  // "SUN ", "PLAN", "MOON", "BELT"
    float x = 0, y = 0, z = 0;
    u32 kind = 0;
    std::string className, name;
    float a = 0, b = 0, tiltX = 0, tiltZ = 0, offset = 0, period = 0;
};

struct RawChunk {
    std::string id;
    u32 size = 0;
};

struct System {
    std::string name;
    bool hasLocation = false;
    u32 location[9] = {};
    // In file order: bodies and raw chunks, each an index into its list
    // with a tag.
    std::vector<Body> bodies;
    std::vector<RawChunk> raw;
    std::vector<std::pair<char, size_t>> order;  // 'b' body, 'r' raw
};

bool parseSystem(const std::string& text, System* system, std::string* error);
std::vector<u8> writeSystem(const System& system);
bool parseGrid(const std::string& text, std::vector<u8>* grid, std::string* error);
// 4096 bytes: byte 256x + 16y + z is sector (x, y, z).
std::vector<u8> writeGrid(const std::vector<u8>& grid);

}  // namespace systool
