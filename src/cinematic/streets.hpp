// Street rails: a fly-over eye rail along the walk map between two points, a fixed height above
// the ground, pushed aside from walls, view walls and wall boxes, smoothed and thinned.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/walkmap.hpp"

namespace vakle::cinematic {

inline constexpr float STREET_SNAP = 4.0f;
inline constexpr float STREET_CLEARANCE_WEIGHT = 1.5f;
inline constexpr float STREET_ROUGHNESS_WEIGHT = 0.5f;
inline constexpr float STREET_WALL_DISTANCE = 1.5f;  // no route node this near a wall box
inline constexpr float STREET_REACH = 3.0f;
inline constexpr float STREET_PROBE_STEP = 0.5f;
inline constexpr float STREET_BOX_CLOSENESS = 0.2f;
inline constexpr int STREET_PUSH_PASSES = 4;
inline constexpr int STREET_SMOOTH_PASSES = 3;
inline constexpr float STREET_SHIFT_REPORTED = 0.1f;

// The board's walk map, read on first use and kept (or its absence) for one flight build.
class WalkMapOnce {
public:
    // The cache file and the board area it must cover.
    WalkMapOnce(std::filesystem::path path, const std::array<float, 4>& area) : path_(std::move(path)), area_(area) {}
    // The map; none (with one warn line per build) when the file does not read or covers
    // another area.
    const quorvex_render::walkmap::WalkMap* get();

private:
    std::filesystem::path path_;
    std::array<float, 4> area_;
    bool tried_ = false;
    std::optional<quorvex_render::walkmap::WalkMap> map_;
};

// What a street is built against.
struct StreetWorld {
    const quorvex_render::collision::CollisionStore* collision = nullptr;  // none: nothing solid
    const quorvex_render::sight::ViewWalls* walls = nullptr;               // none: no view walls
};

// One street in engine axes (ends already offset by the shot's reference point).
struct StreetSpan {
    glm::vec3 from{0.0f};
    glm::vec3 to{0.0f};
    float height = 3.0f;
    float spacing = 6.0f;
};

// The eye rail of shot `shot` along the street; the straight pair at `height` (logged) when the
// walk map is missing or has no route.
std::vector<glm::vec3> street_rail(const StreetSpan& street, std::size_t shot,
                                   const quorvex_render::walkmap::WalkMap* map, const StreetWorld& world);

// The rail split into pieces of at most one yard (the last point kept).
std::vector<glm::vec3> densify(const std::vector<glm::vec3>& rail);
// The nearest obstacle from p along the unit direction d within the reach, by the three probes;
// none when nothing is found. `height` is p's height above the ground.
std::optional<float> obstacle_distance(glm::vec3 p, glm::vec3 d, float height, const StreetWorld& world);
// Points 0, 3, 6, ... and the last.
std::vector<glm::vec3> thin_rail(const std::vector<glm::vec3>& rail);

}  // namespace vakle::cinematic
