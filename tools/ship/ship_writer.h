// Writers of the ship model's data files. ".dmg" damage-area files: per
// area a line of resource names and a line of system names, then per model
// part (by its index in the model's part order) the area number of each of
// its polygons.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace shipwriter {

struct DmgArea {
    std::vector<std::string> resources;
    std::vector<std::string> systems;
};

struct DmgPart {
    int index;                      // in the model's part order
    std::vector<int> polygonAreas;  // one per polygon, 0 for none
};

struct DmgFile {
    std::vector<DmgArea> areas;
    std::vector<DmgPart> parts;
};

// The file's text.
std::string writeDmg(const DmgFile& file);

// Checks the parts against a model: part indices inside the part list and
// one area per polygon. Empty when they match, else what is wrong.
std::string checkDmgAgainstModel(const DmgFile& file, const std::vector<int>& polygonCounts);

// The short description, one entry a line ('#' starts a comment):
//   area RESOURCE, RESOURCE | SYSTEM, SYSTEM
//   part INDEX AREA AREA ...     (COUNT*AREA stands for COUNT polygons of AREA)
// Empty error text on success.
DmgFile parseDmgDescription(std::string_view text, std::string* error);

}  // namespace shipwriter
