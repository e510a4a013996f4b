// A vector check for the AI tests: within a distance of the expected
// point, with both vectors in the message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "aimath/vector3d.h"

namespace aitest {

inline std::string vectorText(const Vector3d& v) {
    return "(" + std::to_string(v.x) + ", " + std::to_string(v.y) + ", " + std::to_string(v.z) +
           ")";
}

// |got - want| within the tolerance.
inline void expectNear(const Vector3d& got, const Vector3d& want, double tolerance,
                       const std::string& what) {
    EXPECT_NEAR((got - want).Length(), 0.0, tolerance)
        << what << ": " << vectorText(got) << " against " << vectorText(want);
}

}  // namespace aitest
