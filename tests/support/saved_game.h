// Saved games as the game writes them, for the tests that load them: the
// exported variables' records, as many as given (more than the table
// holds too), so a test can write what the game itself never would.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/types.h"
#include "krx/core/bytes.h"
#include "script/intrpret.h"

namespace testsupport {

struct SavedRecord {
    std::string owner;  // the program the variable is kept for
    std::string name;
    std::optional<i32> number;  // an integer; else the text
    std::string text;
};

// The file: the count, then per record its slot (0), tag, value (or
// length-prefixed text), name and owner, little-endian.
inline std::vector<u8> savedGameBytes(const std::vector<SavedRecord>& records) {
    ByteWriter w;
    const auto withLength = [&w](const std::string& text) {
        w.le32(static_cast<u32>(text.size() + 1));
        w.text(text);
        w.u8v(0);
    };
    w.le32(static_cast<u32>(records.size()));
    for (const SavedRecord& r : records) {
        w.le32(0);
        if (r.number) {
            w.le16(kTagInt);
            w.le32(static_cast<u32>(*r.number));
        } else {
            w.le16(kTagHeapString);
            withLength(r.text);
        }
        withLength(r.name);
        withLength(r.owner);
    }
    return std::move(w.data());
}

}  // namespace testsupport
