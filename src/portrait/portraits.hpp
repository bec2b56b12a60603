// Hero portraits: the four seat images that the studio scenes render into, their backdrops, and
// the systems that keep the card nodes and studio entities in order.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <glm/glm.hpp>

#include "engine/app.hpp"
#include "engine/render/assets.hpp"
#include "engine/render/camera.hpp"
#include "engine/render/image.hpp"
#include "engine/render/material.hpp"
#include "engine/render/mesh.hpp"
#include "engine/ui/ui.hpp"

namespace vakle::portrait {

// Seat colours in seat order (sRGB): red, blue, green, gold.
inline constexpr std::array<glm::vec3, 4> SEAT_COLOURS{
    glm::vec3{0.898f, 0.282f, 0.302f}, glm::vec3{0.243f, 0.557f, 0.969f},
    glm::vec3{0.275f, 0.725f, 0.357f}, glm::vec3{0.949f, 0.702f, 0.239f}};

inline constexpr std::uint32_t IMAGE_SIZE = 192;
inline constexpr std::uint32_t BACKDROP_SIZE = 128;

// Render layer of every studio entity: studio cameras and lights see only it.
inline engine::render::RenderLayers studio_layer() { return engine::render::RenderLayers::layer(7); }
inline const engine::render::RenderLayers STUDIO_LAYER = studio_layer();

enum class StudioState : std::uint8_t { Posing, Capturing };

// One seat's studio scene.
struct Studio {
    StudioState state = StudioState::Posing;
    std::uint32_t frames = 0;
    engine::Entity root;
    engine::Entity model;
    engine::Entity camera;
    engine::Entity backdrop;
    std::uint64_t hero = 0;
    float started = 0;
    std::uint32_t settled = 0;
};

struct Portraits {
    std::array<std::optional<std::uint64_t>, 4> rendered_for{};
    std::optional<std::pair<std::array<std::uint64_t, 4>, float>> heroes;
    std::vector<engine::Entity> lights;
    std::array<std::optional<Studio>, 4> studios{};
    std::array<engine::render::Handle<engine::render::Image>, 4> images;
    std::array<engine::render::Handle<engine::render::Material>, 4> backdrops;
    engine::render::Handle<engine::render::Mesh> quad;
    std::array<bool, 4> ready{};
};

// Card nodes, each with its seat 0..3: the portrait image, the badge, the placeholder.
struct Face {
    std::uint32_t seat = 0;
};
struct Badge {
    std::uint32_t seat = 0;
};
struct Stand {
    std::uint32_t seat = 0;
};

// The 128 x 128 RGBA8 backdrop of a seat colour (sRGB), rows from the top.
std::vector<std::uint8_t> backdrop_pixels(glm::vec3 seat_colour);
// The 1 x 1 quad in the XY plane facing +Z, texture (0, 0) at its top-left corner.
engine::render::Mesh backdrop_quad();

// Adds the images, backdrop materials and quad to the stores.
Portraits make_portraits(engine::render::Assets<engine::render::Image>& images,
                         engine::render::Assets<engine::render::Material>& materials,
                         engine::render::Assets<engine::render::Mesh>& meshes);

// Shows Face and Badge nodes of ready seats and the Stand nodes of the others.
void show_portraits(engine::Res<Portraits> portraits,
                    engine::Query<engine::ui::UiVisibility, engine::Opt<const Face>, engine::Opt<const Badge>,
                                  engine::Opt<const Stand>>
                        nodes);
// Puts every studio descendant without render layers on the studio layer.
void layer_studios(engine::World& world);

// Registers the portraits: the resource and the chain of the studio systems.
struct PortraitPlugin : engine::PluginBase<PortraitPlugin> {
    void build(engine::App& app) override;
};

}  // namespace vakle::portrait
