// JPEG pictures decoded to RGBA8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/render/image.hpp"

namespace vakle::snapshot {

// Whether the bytes begin with a JPEG start-of-image marker.
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The JPEG as one RGBA8 sRGB level (opaque); none when it does not decode.
std::optional<engine::render::Image> decode_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace vakle::snapshot
