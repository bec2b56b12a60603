/*
 * Pairs a shader name with its source text and declares their list.
 */
#pragma once
#include <string>
#include <vector>

namespace engine::render::detail {
struct EmbeddedShader {
    const char* name;
    const char* source;
};
const std::vector<EmbeddedShader>& embedded_shaders();
}  // namespace engine::render::detail
