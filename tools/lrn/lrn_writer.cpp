/*
 * Builds a learned-weight file from a text listing. parseListing() turns the lines into Records,
 * and writeLearningFile() passes them through a Builder, whose larger pieces all come down to
 * word(), so the high byte goes first throughout.
 */
#include "lrn/lrn_writer.h"

#include <cstring>

#include "common/line_reader.h"

namespace lrntool {

namespace {

constexpr size_t kMaxWeights = 32767;  // counts are signed 16-bit

bool parseFloats(std::string_view text, std::vector<float>* out) {
    for (const std::string_view token : toolio::splitWords(text)) {
        float value = 0;
        if (!toolio::parseFloat(token, &value)) return false;
        out->push_back(value);
    }
    // An empty list passes. The limit holds for each list by itself, which keeps parsed records
    // within the 16-bit counts that record() writes.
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
    // Copies the float's bit pattern, so 0.5 goes out as 3F 00 00 00.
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
    toolio::LineReader lines(listing, toolio::Comments::HashLine);
    while (lines.next()) {
        const std::string_view line = lines.line();
        const size_t colon = line.find(':');
        const size_t bar = line.find('|');
        Record r;
        // The order of the tests matters: both separators must be found, colon first, before
        // substr() cuts at them.
        if (colon == std::string_view::npos || bar == std::string_view::npos || bar < colon ||
            !toolio::parseInteger(toolio::trimBlanks(line.substr(0, colon)), &r.planNumber, 0,
                                  255) ||
            !parseFloats(line.substr(colon + 1, bar - colon - 1), &r.reward) ||
            !parseFloats(line.substr(bar + 1), &r.harm))
            return lines.fail(error, "expected \"N: weights | weights\"");
        // Plan numbers are not compared, so a repeated one gives two records. Records read before
        // a bad line stay in `records`.
        records->push_back(std::move(r));
    }
    return true;
}

}  // namespace lrntool
