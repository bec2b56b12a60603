// Component-wise closeness of two points in a test.
#pragma once

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

namespace vakle::testing {

inline void expect_near(glm::vec3 a, glm::vec3 b, float tolerance = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

}  // namespace vakle::testing
