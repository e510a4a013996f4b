#pragma once

#include <gtest/gtest.h>

#include <string>

#include "aimath/vector3d.h"

namespace aimathtest {

inline constexpr double kPi = 3.14159265358979323846;

// Each component within the tolerance; a failure names the case and the
// component.
inline void expectNear(const Vector3d& got, const Vector3d& want, double tolerance,
                       const std::string& what) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], tolerance) << what << " [" << i << "]";
}

inline void expectNear(const Matrix3d& got, const Matrix3d& want, double tolerance,
                       const std::string& what) {
    for (int i = 0; i < 3; ++i)
        expectNear(got[i], want[i], tolerance, what + " row " + std::to_string(i));
}

}  // namespace aimathtest
