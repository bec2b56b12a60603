// Liquid materials (one per LiquidType, kept in LiquidLooks), liquid surface entities, the surface
// mesh of a terrain liquid instance and the animated sparkle frames of a liquid type.
//
//   auto material = liquid::liquid_material(looks, type_info, install, renderer.materials());
//   if (auto mesh = liquid::grid_mesh(instance, chunk, vertex_format))
//       liquid::spawn_liquid(cmds, renderer.meshes(), std::move(*mesh), material, tile_root);
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <glm/glm.hpp>

#include "engine/entity.hpp"
#include "engine/render/plugin.hpp"
#include "engine/system.hpp"
#include "engine/tasks.hpp"
#include "engine/time.hpp"
#include "quorvex_data/game_data.hpp"
#include "quorvex_data/maps.hpp"
#include "quorvex_formats/adt.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/liquid.hpp"
#include "quorvex_render/material/liquid.hpp"
#include "quorvex_render/model/textures.hpp"

namespace quorvex_render::liquid {

// Liquid classes (the LiquidType's sound bank).
inline constexpr uint8_t CLASS_WATER = 0;
inline constexpr uint8_t CLASS_OCEAN = 1;
inline constexpr uint8_t CLASS_MAGMA = 2;
inline constexpr uint8_t CLASS_SLIME = 3;

inline constexpr uint32_t MAX_FRAMES = 60;
inline constexpr double FRAMES_PER_SECOND = 15.0;
inline constexpr float SPARKLE_STRENGTH = 0.35f;
inline constexpr float LIT_TRANSMISSION = 0.001f;

// The colours of one kind of liquid, in sRGB: close, far, sky top, sky middle, sky horizon, sun.
struct LiquidLook {
    std::array<glm::vec4, 6> colours{};
    float shallow_opacity = 0.5f;
    float deep_opacity = 1.0f;
    friend bool operator==(const LiquidLook&, const LiquidLook&) = default;
};

// The default look (the fixed colours of magma and slime, and the start value of both looks).
LiquidLook default_look();
// The default parameters: the default look converted to linear, look (0.5, 1, 300, 0), kind 1.
LiquidParams default_liquid_params();

using Frames = std::vector<model::ModelTexture>;

// The material of one LiquidType and its sparkle frames.
struct LiquidEntry {
    engine::render::Handle<engine::render::Material> material;
    uint8_t liquid_class = 0;
    std::optional<engine::Task<Frames>> frames_task;
    std::vector<engine::render::Handle<engine::render::Image>> frame_images;
    std::optional<std::size_t> last_frame;
};

// Resource: the current water and ocean looks and the materials by LiquidType id.
struct LiquidLooks {
    LiquidLook water = default_look();
    LiquidLook ocean = default_look();
    std::unordered_map<uint32_t, LiquidEntry> materials;

    // Stores both looks and rewrites the water and ocean materials from them (colours in linear,
    // look = (shallow, deep, 300, the kept sparkle strength), kind 0); other kinds and materials
    // whose asset is gone are skipped. False, and nothing written, when both looks are unchanged.
    bool apply_looks(engine::render::Assets<engine::render::Material>& assets, const LiquidLook& water_look,
                     const LiquidLook& ocean_look);
};

// The material of a liquid type, made (and its frames task started) the first time the type is met.
engine::render::Handle<engine::render::Material> liquid_material(LiquidLooks& looks,
                                                                  const quorvex_data::LiquidTypeInfo& type,
                                                                  const loading::OpenedInstall& install,
                                                                  engine::render::Assets<engine::render::Material>& materials);

// Spawns a surface under the parent (no shadow, identity transform, inherited visibility).
engine::Entity spawn_surface(engine::Commands& cmds, engine::render::Handle<engine::render::Mesh> mesh,
                             engine::render::Handle<engine::render::Material> material, engine::Entity parent);
// Adds the mesh and spawns its surface under the parent.
engine::Entity spawn_liquid(engine::Commands& cmds, engine::render::Assets<engine::render::Mesh>& meshes,
                            engine::render::Mesh mesh, engine::render::Handle<engine::render::Material> material,
                            engine::Entity parent);

// The surface of a terrain liquid instance: every vertex of its grid, the triangles of the cells
// whose presence byte is set; none when no cell is present.
std::optional<engine::render::Mesh> grid_mesh(const quorvex_formats::adt::LiquidInstance& instance,
                                              const quorvex_formats::adt::Chunk& chunk, uint8_t vertex_format);

// What the frame loader needs: the path pattern ("%d" stands for the frame number), the game
// data, the decoded-texture cache and whether colours are premultiplied by alpha.
struct FrameLoader {
    std::string pattern;
    std::shared_ptr<quorvex_data::GameData> data;
    model::CacheFolder cache;
    bool premultiply = false;
};

// Frame n of the pattern, or none when its path is not in the listfile (silently) or it does not
// decode (a warning).
std::optional<model::ModelTexture> load_frames(const FrameLoader& loader, uint32_t n);
// Frames 1 to min(frame count, 60) that loaded, in order (the frames task's body).
Frames frames_task(const FrameLoader& loader, uint32_t frame_count);

// UPDATE: takes finished frames tasks and shows frame (elapsed x 15) of each liquid type.
void animate_liquid_frames(std::optional<engine::Res<engine::Time>> time, engine::ResMut<LiquidLooks> looks,
                           std::optional<engine::Res<engine::render::RenderContext>> ctx);

}  // namespace quorvex_render::liquid
