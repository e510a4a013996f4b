// Helpers of the transport tests: the driver log captured, frames built
// byte by byte.
#pragma once

#include <string>
#include <vector>

#include "host/types.h"
#include "net/comm/comm.h"
#include "net/comm/frame.h"
#include "support/reset_all.h"

namespace commtest {

// A static inside an inline function is one string for the whole program, shared by the printer
// and the tests.
inline std::string& logText() {
    static std::string text;
    return text;
}

inline void captureLog(const char* line) { logText() += line; }

inline std::vector<u8> bytesOf(const std::string& text) {
    return std::vector<u8>(text.begin(), text.end());
}

// A frame as the drivers send it; `corrupt` flips a bit of the header
// check (1) or of the data check (2).
inline std::vector<u8> frame(const std::vector<u8>& data, FrameCheck check, u32 sequence = 0,
                             int corrupt = 0, int statedLength = -1) {
    // A stated length of 0 or more replaces the real one in the header. The header check is
    // computed over it, so such a frame has a valid header that disagrees with its data.
    const u16 n =
        static_cast<u16>(statedLength >= 0 ? statedLength : static_cast<int>(data.size()));
    // Sequence and length go low byte first: sequence 0x01020304 is stored as 04 03 02 01.
    std::vector<u8> f = {kFrameSync,
                         static_cast<u8>(sequence),
                         static_cast<u8>(sequence >> 8),
                         static_cast<u8>(sequence >> 16),
                         static_cast<u8>(sequence >> 24),
                         static_cast<u8>(n),
                         static_cast<u8>(n >> 8)};
    u16 header = check(7, 0, f.data());
    u16 body = check(static_cast<int>(data.size()), 0, data.data());
    // Flipped after both checks are computed, so the header and data bytes stay intact and just
    // one check disagrees.
    if (corrupt == 1) header ^= 1;
    if (corrupt == 2) body ^= 1;
    f.push_back(static_cast<u8>(header));
    f.push_back(static_cast<u8>(header >> 8));
    f.push_back(static_cast<u8>(body));
    f.push_back(static_cast<u8>(body >> 8));
    f.insert(f.end(), data.begin(), data.end());
    return f;
}

// Joins frames into one stream. The left side is taken by value, so the caller's frame is
// unchanged.
inline std::vector<u8> operator+(std::vector<u8> a, const std::vector<u8>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class CommTest : public testsupport::ModuleTest {
protected:
    void SetUp() override {
        ModuleTest::SetUp();
        // The text outlives each test, so lines from an earlier one must go before logging starts.
        logText().clear();
        commSetLogFunc(captureLog);
    }
    static bool logged(const std::string& text) {
        return logText().find(text) != std::string::npos;
    }
};

}  // namespace commtest
