#pragma once

#include <numbers>

#include <glm/vec3.hpp>

namespace vakle {

inline constexpr float PI = std::numbers::pi_v<float>;
inline constexpr float TWO_PI = 2.0f * PI;
// World up (+Y).
inline constexpr glm::vec3 UP{0.0f, 1.0f, 0.0f};

}  // namespace vakle
