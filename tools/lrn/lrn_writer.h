// Writes learned-weight files (.lrn): a big-endian version word (101),
// then one record per plan number: the plan number, the reward weight
// count and that many 32-bit floats, the harm weight count and its floats.
//
// The text listing it is built from holds one record per line:
//
//   # comment
//   12: 0.5 -1.25 3 | 0.1 0.2
//
// The plan number, a colon, the reward weights, a bar, the harm weights
// (either list may be empty). Blank and '#' lines are skipped.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "host/types.h"

namespace lrntool {

constexpr u16 kVersion = 101;

struct Record {
    int planNumber = 0;
    std::vector<float> reward;
    std::vector<float> harm;
};

// Big-endian pieces, for files built word by word (damaged ones too).
class Builder {
public:
    Builder& word(u16 value);
    Builder& dword(u32 value);
    Builder& real(float value);
    Builder& record(const Record& r);
    const std::vector<u8>& bytes() const { return bytes_; }

private:
    std::vector<u8> bytes_;
};

// A whole file: the version, then the records in the order given.
std::vector<u8> writeLearningFile(const std::vector<Record>& records, u16 version = kVersion);

// Parses a listing; false with a message on a malformed line, a plan
// number outside 0..255 or more than 32767 weights.
bool parseListing(std::string_view listing, std::vector<Record>* records, std::string* error);

}  // namespace lrntool
