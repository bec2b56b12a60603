// Component-wise closeness of two 3-D vectors, for the camera-flight tests.
#pragma once

#include <gtest/gtest.h>

#include <glm/vec3.hpp>

namespace vec_near {

inline void expect_near(glm::vec3 a, glm::vec3 b, float eps) {
    EXPECT_NEAR(a.x, b.x, eps);
    EXPECT_NEAR(a.y, b.y, eps);
    EXPECT_NEAR(a.z, b.z, eps);
}

}  // namespace vec_near
