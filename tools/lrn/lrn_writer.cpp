#include "lrn/lrn_writer.h"

#include <cstdlib>
#include <cstring>
#include <sstream>

namespace lrntool {

namespace {

constexpr size_t kMaxWeights = 32767;  // counts are signed 16-bit

bool parseFloats(const std::string& text, std::vector<float>* out) {
    std::istringstream in(text);
    std::string token;
    while (in >> token) {
        char* end = nullptr;
        const float value = std::strtof(token.c_str(), &end);
        if (!end || *end) return false;
        out->push_back(value);
    }
    return out->size() <= kMaxWeights;
}

}  // namespace

Builder& Builder::word(u16 value) {
    bytes_.push_back(static_cast<u8>(value >> 8));
    bytes_.push_back(static_cast<u8>(value));
    return *this;
}

Builder& Builder::dword(u32 value) {
    word(static_cast<u16>(value >> 16));
    return word(static_cast<u16>(value));
}

Builder& Builder::real(float value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof bits);
    return dword(bits);
}

Builder& Builder::record(const Record& r) {
    word(static_cast<u16>(r.planNumber));
    word(static_cast<u16>(r.reward.size()));
    for (float w : r.reward) real(w);
    word(static_cast<u16>(r.harm.size()));
    for (float w : r.harm) real(w);
    return *this;
}

std::vector<u8> writeLearningFile(const std::vector<Record>& records, u16 version) {
    Builder b;
    b.word(version);
    for (const Record& r : records) b.record(r);
    return b.bytes();
}

bool parseListing(std::string_view listing, std::vector<Record>* records, std::string* error) {
    std::istringstream in{std::string(listing)};
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#') continue;
        const size_t colon = line.find(':');
        const size_t bar = line.find('|');
        Record r;
        char* end = nullptr;
        const std::string id = colon == std::string::npos ? "" : line.substr(start, colon - start);
        r.planNumber = static_cast<int>(std::strtol(id.c_str(), &end, 10));
        const bool idOk = !id.empty() && end && (*end == 0 || *end == ' ' || *end == '\t');
        if (!idOk || bar == std::string::npos || bar < colon || r.planNumber < 0 ||
            r.planNumber > 255 ||
            !parseFloats(line.substr(colon + 1, bar - colon - 1), &r.reward) ||
            !parseFloats(line.substr(bar + 1), &r.harm)) {
            *error = "line " + std::to_string(number) + ": expected \"N: weights | weights\"";
            return false;
        }
        records->push_back(std::move(r));
    }
    return true;
}

}  // namespace lrntool
