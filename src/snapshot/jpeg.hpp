// JPEG pictures decoded to RGBA8.
#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "engine/render/image.hpp"

namespace vakle::snapshot {

// Whether the bytes begin with a JPEG start-of-image marker.
bool looks_like_jpeg(std::span<const std::uint8_t> bytes);

// The largest side of a JPEG picture the store takes: 4096 pixels (64 MiB decoded at most); its
// pictures are shown at most the size of the window. The size is read before anything is decoded.
inline constexpr std::uint32_t MAX_JPEG_SIDE = 4096;

// The most scans a progressive JPEG may have: an encoder's progression has about ten, while a
// file of a few kilobytes can hold thousands of refinement scans that each go over the whole
// picture again.
inline constexpr std::uint32_t MAX_JPEG_SCANS = 100;

// The JPEG as one RGBA8 sRGB level (opaque), decoded straight into the level's buffer; none when it
// does not decode, is damaged, is larger than MAX_JPEG_SIDE on a side or has more than
// MAX_JPEG_SCANS scans (the decode ends at the first scan past them).
std::optional<engine::render::Image> decode_jpeg(std::span<const std::uint8_t> bytes);

}  // namespace vakle::snapshot
