// Attack-point files (".atk"): a model of the file, its bytes, and a
// readable listing of it both ways, so that tests can make hand-made and
// damaged files and look into the files the game writes.
//
// The file is big-endian: version (u16), record count (i16), then per
// record the offset (three IEEE singles), the hull aim point (four i16:
// resource, sub-resource, area, polygon), four lists (an i16 count and
// that many i16: banks in arc, tubes in arc, banks near arc, tubes near
// arc) and the sub-targets (an i16 count, then seven i16 each: kind, part,
// target id, area, sub-resource, polygon, shield).
//
// The listing holds one statement a line; blank and '#' lines are skipped:
//
//   version 110            the version word (110 when left out)
//   records N              the record count written (the number of
//                          records when left out)
//   record X Y Z           starts a record with its offset
//   hull R S A P           its hull aim point (-1 -1 -1 -1 when left out)
//   banks I ...            its lists, each written in the file's order
//   tubes I ...            whatever the listing's order (empty when left
//   nearbanks I ...        out)
//   neartubes I ...
//   sub K P ID A S POLY SHIELD   a sub-target, values in the file's order
//   count LIST N           the count written for a list of the record
//                          (banks, tubes, nearbanks, neartubes or subs)
//                          instead of its length
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace atktool {

constexpr u16 kVersion = 110;

// The lists of a record in the file's order, and the sub-targets after
// them.
enum List { kBanks, kTubes, kNearBanks, kNearTubes, kSubs, kListCount };

struct Record {
    float offset[3] = {0, 0, 0};
    std::array<i16, 4> hull = {-1, -1, -1, -1};
    std::array<std::vector<i16>, 4> lists;
    std::vector<std::array<i16, 7>> subs;
    // Counts written instead of the lists' lengths.
    std::array<std::optional<i16>, kListCount> counts;
};

struct File {
    u16 version = kVersion;
    std::optional<i16> recordCount;
    std::vector<Record> records;
};

std::vector<u8> encode(const File& file);
// Reads a file's bytes. On a short file or a negative count, false with
// "byte N: WHAT" and the records read whole so far.
bool decode(const std::vector<u8>& bytes, File* file, std::string* error);

bool parseListing(std::string_view listing, File* file, std::string* error);
// The listing of a file (without overridden counts: the decoded counts are
// the lists' lengths).
std::string listing(const File& file);

}  // namespace atktool
