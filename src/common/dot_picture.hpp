// A ground-plan picture for the developer tools: 8-bit pixels over a ground area at a fixed
// number of pixels per unit, with polylines drawn as evenly spaced dots.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/render/screenshot.hpp"

namespace vakle {

using DotColour = std::array<std::uint8_t, 3>;

// A grey level of 0 to 255 from any value: clamped, and 0 for one that is not a number.
inline std::uint8_t grey_level(float v) { return v >= 0.0f ? static_cast<std::uint8_t>(std::min(v, 255.0f)) : 0; }

struct DotPicture {
    engine::render::PixelImage image;
    float origin_x = 0.0f;  // ground x of column 0
    float origin_z = 0.0f;  // ground z of row 0
    float scale = 1.0f;     // pixels per unit

    // A w x h picture filled with one opaque colour.
    static DotPicture filled(std::uint32_t w, std::uint32_t h, DotColour colour, float origin_x, float origin_z,
                             float scale) {
        DotPicture out;
        out.image.width = w;
        out.image.height = h;
        out.image.rgba.resize(std::size_t(w) * h * 4);
        for (std::size_t i = 0; i < out.image.rgba.size(); i += 4) {
            out.image.rgba[i] = colour[0];
            out.image.rgba[i + 1] = colour[1];
            out.image.rgba[i + 2] = colour[2];
            out.image.rgba[i + 3] = 255;
        }
        out.origin_x = origin_x;
        out.origin_z = origin_z;
        out.scale = scale;
        return out;
    }

    void put(std::uint32_t x, std::uint32_t y, DotColour c) {
        std::uint8_t* p = image.rgba.data() + (std::size_t(y) * image.width + x) * 4;
        p[0] = c[0];
        p[1] = c[1];
        p[2] = c[2];
    }
    // Puts the pixel at a signed position; outside the picture nothing happens.
    void put_at(std::int64_t x, std::int64_t y, DotColour c) {
        if (x < 0 || y < 0 || x >= std::int64_t(image.width) || y >= std::int64_t(image.height)) return;
        put(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y), c);
    }

    // The pixel of a ground point (its offsets scaled and cut to whole numbers); none outside.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel(glm::vec3 p) const {
        const float fx = (p.x - origin_x) * scale, fy = (p.z - origin_z) * scale;
        if (!(fx >= 0.0f) || !(fy >= 0.0f) || fx >= static_cast<float>(image.width) ||
            fy >= static_cast<float>(image.height))
            return std::nullopt;
        return std::pair{static_cast<std::uint32_t>(fx), static_cast<std::uint32_t>(fy)};
    }

    // n + 1 dots at the fractions i / n of a..b, n = max(1, ceil(dots per unit x ground length)).
    void segment(glm::vec3 a, glm::vec3 b, DotColour c, float dots_per_unit) {
        const float length = glm::length(glm::vec2(b.x - a.x, b.z - a.z));
        const auto n = static_cast<std::uint64_t>(std::max(1.0f, std::ceil(dots_per_unit * length)));
        for (std::uint64_t i = 0; i <= n; ++i) {
            const glm::vec3 p = a + (b - a) * (static_cast<float>(i) / static_cast<float>(n));
            if (const auto at = pixel(p)) put(at->first, at->second, c);
        }
    }
    void polyline(const std::vector<glm::vec3>& points, DotColour c, float dots_per_unit) {
        for (std::size_t i = 1; i < points.size(); ++i) segment(points[i - 1], points[i], c, dots_per_unit);
    }
};

}  // namespace vakle
