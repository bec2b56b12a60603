// Firework launches: each due launch of the moments' list becomes one firework bursting inside
// the picture, a model firework of the client (played once, its bang at 2.1 s, gone at 5.5 s) or,
// with VAKLE_DRAWN_FIREWORKS, a drawn rocket.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <glm/glm.hpp>

#include "atmosphere/board_audio.hpp"
#include "atmosphere/look.hpp"
#include "atmosphere/moments.hpp"
#include "atmosphere/view.hpp"
#include "engine/ecs.hpp"
#include "engine/render/plugin.hpp"
#include "engine/window.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/camera.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/terrain.hpp"

namespace vakle::atmosphere {

struct WowRocket {
    bool started = false;
    float age = 0.0f;
    std::uint64_t seed = 0;
    bool banged = false;
};

inline constexpr std::uint16_t FIREWORK_ANIMATION = 157;
inline constexpr float BANG_AT = 2.1f;
inline constexpr float MODEL_LIFE = 5.5f;

struct PaletteRow {
    std::array<std::uint8_t, 3> colour;
    std::uint32_t shape0 = 0;  // model file of shape 0
    std::uint32_t other = 0;   // model file of shapes 1 and 2
};
inline constexpr std::array<PaletteRow, 6> PALETTE{
    PaletteRow{{80, 140, 255}, 200982, 200988}, PaletteRow{{90, 230, 110}, 200983, 200989},
    PaletteRow{{190, 100, 255}, 200984, 200990}, PaletteRow{{255, 70, 70}, 200985, 200991},
    PaletteRow{{255, 255, 255}, 200986, 200992}, PaletteRow{{255, 215, 80}, 200987, 200993}};

// The palette row nearest to a colour (squared distance; the lower index on a tie).
std::size_t nearest_palette_row(std::array<std::uint8_t, 3> colour);
// The model file of a colour and shape.
std::uint32_t firework_file(std::array<std::uint8_t, 3> colour, std::uint8_t shape);

// A burst point in the picture and the firework's size.
struct BurstSpot {
    glm::vec3 point{0.0f};
    float size = 1.0f;
};
using GroundProbe = std::function<std::optional<float>(glm::vec3)>;

// A burst of size s fits a height h above its ground from 1.4 s + 2.5 up to 50.
bool fits_height(float h, float s);

// The best of the five screen spots (x mirrored for an odd rocket), two draws per spot, all five
// always tried; distances from 80 yards down while at least `reach`.
std::optional<BurstSpot> search_spots(const View& view, float reach, std::uint64_t rocket,
                                      std::optional<float> ground_override, const GroundProbe& ground,
                                      std::uint64_t& state);
// The four ground spots around the orbit target for a drawn firework: the first in view.
std::optional<BurstSpot> ground_fallback(const View& view, glm::vec3 target, glm::vec3 forward, std::uint64_t rocket,
                                         const GroundProbe& terrain, std::uint64_t& state);
// The first and second colour index and the shape, three draws.
struct FireworkPick {
    std::size_t first = 0;
    std::size_t second = 0;
    std::uint8_t shape = 0;
};
FireworkPick draw_colours(std::size_t colours, std::uint64_t& state);

using LaunchCameras = engine::Query<const engine::render::Camera, const engine::GlobalTransform,
                                    const quorvex_render::camera::OrbitCamera>;
using PrimaryWindows = engine::Query<const engine::Window, engine::With<engine::PrimaryWindow>>;

void launch_fireworks(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
                      std::optional<engine::Res<minigame::Minigame>> minigame,
                      std::optional<engine::Res<world::SetUpState>> progress,
                      std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                      std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                      LaunchCameras cameras, PrimaryWindows windows, engine::Res<jail::Cut> cut,
                      engine::Res<podium::Podium> podium, engine::ResMut<Moments> moments_mut,
                      std::optional<engine::ResMut<FireworkLook>> look,
                      std::optional<engine::Res<engine::render::RenderContext>> render, engine::Commands commands);

using ModelFireworks = engine::Query<engine::Entity, WowRocket, engine::Opt<const quorvex_render::loading::ModelSpawned>,
                                     engine::Opt<const quorvex_render::loading::ModelFailed>>;
using Animators = engine::Query<quorvex_render::anim::M2Animator>;

void firework_models(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::ResMut<BoardSound> sound,
                     ModelFireworks rockets, Animators animators, engine::Commands commands);

}  // namespace vakle::atmosphere
