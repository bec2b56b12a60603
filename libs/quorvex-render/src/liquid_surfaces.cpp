/*
 * Creates and updates liquid materials, builds terrain liquid meshes and plays the animated
 * surface textures. LiquidLooks is the shared state: it holds the current water and ocean looks
 * and one material entry per liquid type. liquid_material fills an entry and starts a background
 * task for its frames, and animate_liquid_frames later collects the result, uploads the images and
 * swaps them over time. apply_looks recolours entries that already exist, while new ones read the
 * stored looks.
 */
#include "quorvex_render/liquid_surfaces.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "engine/transform.hpp"
#include "log.hpp"
#include "quorvex_render/liquid.hpp"
#include "quorvex_render/numeric.hpp"

namespace quorvex_render::liquid {

namespace render = engine::render;

namespace {

std::shared_ptr<spdlog::logger> log() { return detail::logger("quorvex_render::liquid"); }

// Alpha is opacity, not a colour, so it is not converted.
glm::vec4 linear(const glm::vec4& srgb) {
    return {srgb_to_linear(srgb.r), srgb_to_linear(srgb.g), srgb_to_linear(srgb.b), srgb.a};
}

// The array order is fixed and must match default_look: close, far, then sky from top to horizon,
// then sun.
void set_colours(LiquidParams& p, const std::array<glm::vec4, 6>& srgb) {
    p.close = linear(srgb[0]);
    p.far = linear(srgb[1]);
    p.sky_top = linear(srgb[2]);
    p.sky_middle = linear(srgb[3]);
    p.sky_horizon = linear(srgb[4]);
    p.sun = linear(srgb[5]);
}

// Material creation and frame animation both ask this, so a class added here changes blending,
// premultiplying and sparkle strength together.
bool unlit_class(uint8_t liquid_class) { return liquid_class == CLASS_MAGMA || liquid_class == CLASS_SLIME; }

// Replaces each "%d" by plain copying, so other percent signs in the data stay as they are.
// Pattern "a.%d.blp" with 3 gives "a.3.blp".
std::string frame_path(const std::string& pattern, uint32_t n) {
    const std::string number = std::to_string(n);
    std::string out;
    out.reserve(pattern.size() + 8);
    for (std::size_t i = 0; i < pattern.size();) {
        if (pattern.compare(i, 2, "%d") == 0) {
            out += number;
            i += 2;
        } else {
            out += pattern[i++];
        }
    }
    return out;
}

// Expects four bytes per pixel with alpha last; a trailing partial pixel is left alone. A channel
// of 200 at alpha 128 becomes 100, rounded down.
void premultiply(model::ModelTexture& t) {
    for (auto& mip : t.mips) {
        for (std::size_t i = 0; i + 4 <= mip.size(); i += 4) {
            const uint32_t a = mip[i + 3];
            for (std::size_t k = 0; k < 3; ++k) mip[i + k] = static_cast<uint8_t>(uint32_t{mip[i + k]} * a / 255);
        }
    }
}

}  // namespace

LiquidLook default_look() {
    LiquidLook l;
    l.colours = {glm::vec4(0.08f, 0.22f, 0.26f, 1.0f), glm::vec4(0.05f, 0.16f, 0.26f, 1.0f),
                 glm::vec4(0.25f, 0.45f, 0.75f, 1.0f), glm::vec4(0.45f, 0.6f, 0.8f, 1.0f),
                 glm::vec4(0.7f, 0.75f, 0.8f, 1.0f),   glm::vec4(1.0f, 0.95f, 0.85f, 1.0f)};
    l.shallow_opacity = 0.5f;
    l.deep_opacity = 1.0f;
    return l;
}

// Parameters for the unlit classes: kind is 1 here, while lit water and ocean use 0.
LiquidParams default_liquid_params() {
    LiquidParams p;
    set_colours(p, default_look().colours);
    p.look = glm::vec4(0.5f, 1.0f, 300.0f, 0.0f);
    p.kind = 1;
    return p;
}

// Returns false without touching a material when both looks are unchanged, so it is cheap to call
// repeatedly.
bool LiquidLooks::apply_looks(render::Assets<render::Material>& assets, const LiquidLook& water_look,
                              const LiquidLook& ocean_look) {
    if (water == water_look && ocean == ocean_look) return false;
    water = water_look;
    ocean = ocean_look;
    for (const auto& [id, entry] : materials) {
        // Magma, slime and other classes keep the parameters they were created with.
        if (entry.liquid_class != CLASS_WATER && entry.liquid_class != CLASS_OCEAN) continue;
        const LiquidLook& look = entry.liquid_class == CLASS_OCEAN ? ocean : water;
        render::Material* material = assets.get_mut(entry.material);
        if (!material) continue;
        auto* ext = material->extension_as<LiquidExtension>();
        if (!ext) continue;
        set_colours(ext->params, look.colours);
        // The last component is carried over because animate_liquid_frames keeps the sparkle
        // strength there; zeroing it would hide the sparkle until the next frame swap.
        ext->params.look = glm::vec4(look.shallow_opacity, look.deep_opacity, 300.0f, ext->params.look.w);
        ext->params.kind = 0;
        ext->params._pad1 = ext->params._pad2 = ext->params._pad3 = 0;
    }
    return true;
}

// One material is shared by all surfaces of a liquid type. The first call for a type creates it
// and returns at once, before its texture frames are loaded.
render::Handle<render::Material> liquid_material(LiquidLooks& looks, const quorvex_data::LiquidTypeInfo& type,
                                                 const loading::OpenedInstall& install,
                                                 render::Assets<render::Material>& materials) {
    if (auto it = looks.materials.find(type.id); it != looks.materials.end()) return it->second.material;
    const uint8_t liquid_class = type.sound_bank;
    // Every class but ocean takes the water look, though the unlit branch below does not use it.
    const LiquidLook& look = liquid_class == CLASS_OCEAN ? looks.ocean : looks.water;
    render::StandardMaterial base;
    base.cull_mode = render::CullMode::None;
    base.fog_enabled = true;
    auto ext = std::make_shared<LiquidExtension>();
    const bool unlit = unlit_class(liquid_class);
    if (unlit) {
        base.unlit = true;
        base.alpha_mode = render::AlphaMode::opaque();
        base.double_sided = false;
        ext->params = default_liquid_params();
    } else {
        base.alpha_mode = render::AlphaMode::blend();
        base.double_sided = true;
        base.specular_transmission = LIT_TRANSMISSION;
        set_colours(ext->params, look.colours);
        // The sparkle strength starts at 0 and is raised once a frame image is in place.
        ext->params.look = glm::vec4(look.shallow_opacity, look.deep_opacity, 300.0f, 0.0f);
        ext->params.kind = 0;
    }
    auto handle = materials.add(render::Material(base, ext));
    LiquidEntry entry;
    entry.material = handle;
    entry.liquid_class = liquid_class;
    // Without a texture pattern or game data the entry is still stored, just without animation.
    // Frames are premultiplied only for the lit, blended classes.
    if (type.texture && install.game_data) {
        FrameLoader loader{*type.texture, install.game_data, install.texture_cache, !unlit};
        const uint32_t count = type.frame_count;
        entry.frames_task = engine::async_compute_pool().spawn(
            [loader = std::move(loader), count] { return frames_task(loader, count); });
    }
    looks.materials.emplace(type.id, std::move(entry));
    return handle;
}

// The transform is the identity, so mesh positions are read relative to the parent.
engine::Entity spawn_surface(engine::Commands& cmds, render::Handle<render::Mesh> mesh,
                             render::Handle<render::Material> material, engine::Entity parent) {
    auto e = cmds.spawn(render::Mesh3d{std::move(mesh)}, render::MeshMaterial3d{std::move(material)},
                        render::NotShadowCaster{}, engine::Transform{}, engine::Visibility::Inherited);
    e.set_parent(parent);
    return e.id();
}

engine::Entity spawn_liquid(engine::Commands& cmds, render::Assets<render::Mesh>& meshes, render::Mesh mesh,
                            render::Handle<render::Material> material, engine::Entity parent) {
    return spawn_surface(cmds, meshes.add(std::move(mesh)), std::move(material), parent);
}

// Builds triangles for existing tiles only, but emits all (width + 1) * (height + 1) vertices, so
// indices need no remapping around gaps. With no tile present it returns nullopt before reading
// heights.
std::optional<render::Mesh> grid_mesh(const quorvex_formats::adt::LiquidInstance& instance,
                                      const quorvex_formats::adt::Chunk& chunk, uint8_t vertex_format) {
    const uint32_t width = instance.width, height = instance.height;
    std::vector<uint32_t> indices;
    for (uint32_t r = 0; r < height; ++r) {
        for (uint32_t c = 0; c < width; ++c) {
            const std::size_t p = std::size_t{r} * width + c;
            // A tile beyond the end of the list counts as absent.
            if (p >= instance.exists.size() || instance.exists[p] == 0) continue;
            // `a` and `b` are the tile's first corners on this row and the next. At width 8, row
            // 1, column 2 they are 11 and 20, giving triangles 11, 20, 12 and 12, 20, 21.
            const uint32_t a = r * (width + 1) + c;
            const uint32_t b = a + width + 1;
            indices.insert(indices.end(), {a, b, a + 1, a + 1, b, b + 1});
        }
    }
    if (indices.empty()) return std::nullopt;
    const std::vector<float> heights = instance.heights(vertex_format);
    LiquidVertices v;
    const std::size_t count = std::size_t{width + 1} * (height + 1);
    v.positions.reserve(count);
    v.depths.reserve(count);
    for (uint32_t r = 0; r <= height; ++r)
        for (uint32_t c = 0; c <= width; ++c) liquid_vertex(chunk, instance, heights, r, c, v);
    return surface_mesh(v, std::move(indices));
}

// A path the storage does not know is skipped silently, while a texture that fails to load is
// logged. Both give nullopt.
std::optional<model::ModelTexture> load_frames(const FrameLoader& loader, uint32_t n) {
    const std::string path = frame_path(loader.pattern, n);
    const quorvex_casc::casc::Storage& storage = loader.data->storage();
    const auto id = storage.file_data_id(path);
    if (!id) return std::nullopt;
    auto texture = model::cached_texture(storage, loader.cache, *id);
    if (!texture) {
        log()->warn("liquid texture {}: {}", path, texture.error().to_string());
        return std::nullopt;
    }
    if (loader.premultiply) premultiply(*texture);
    // The surface's uv runs on across chunks, so the sparkle repeats.
    texture->wrap_s = texture->wrap_t = true;
    return std::move(*texture);
}

// Frame files are numbered from 1. Missing ones close up: if 3 of 4 is absent, the result holds 1,
// 2 and 4.
Frames frames_task(const FrameLoader& loader, uint32_t frame_count) {
    Frames out;
    const uint32_t n = std::min(frame_count, MAX_FRAMES);
    for (uint32_t i = 1; i <= n; ++i)
        if (auto frame = load_frames(loader, i)) out.push_back(std::move(*frame));
    return out;
}

void animate_liquid_frames(std::optional<engine::Res<engine::Time>> time, engine::ResMut<LiquidLooks> looks_mut,
                           std::optional<engine::Res<engine::render::RenderContext>> ctx) {
    if (!ctx || !(*ctx)->renderer) return;
    render::Renderer& renderer = *(*ctx)->renderer;
    const double t = time ? (*time)->elapsed_secs_f64() : 0.0;
    const uint64_t tick = saturate<uint64_t>(t * FRAMES_PER_SECOND);
    // Change detection is bypassed because this runs even when nothing moves; the resource is
    // marked at the end only if an entry changed.
    LiquidLooks& looks = looks_mut.bypass_change_detection();
    bool changed = false;
    for (auto& [id, entry] : looks.materials) {
        if (entry.frames_task) {
            if (auto done = entry.frames_task->poll()) {
                std::vector<render::Handle<render::Image>> images;
                if (done->ok()) {
                    for (const model::ModelTexture& frame : done->value()) {
                        auto image = model::texture_image(frame);
                        if (!image) {
                            log()->warn("liquid texture {} frame: {}", id, image.error());
                            continue;
                        }
                        images.push_back(renderer.images().add(std::move(*image)));
                    }
                } else {
                    log()->warn("liquid type {}: frames task: {}", id, done->error().text);
                }
                // After a failed task this is empty, so the entry is skipped from then on. The
                // task is dropped either way and not polled again.
                entry.frame_images = std::move(images);
                entry.frames_task.reset();
                changed = true;
            }
        }
        if (entry.frame_images.empty()) continue;
        // All types share one clock: tick 65 with 30 frames shows index 5.
        const std::size_t index = static_cast<std::size_t>(tick % entry.frame_images.size());
        // Several runs can fall in one tick; the material is fetched for writing only when the
        // index moves.
        if (entry.last_frame == index) continue;
        entry.last_frame = index;
        changed = true;
        render::Material* material = renderer.materials().get_mut(entry.material);
        if (!material) continue;
        auto* ext = material->extension_as<LiquidExtension>();
        if (!ext) continue;
        ext->sparkle = entry.frame_images[index];
        if (!unlit_class(entry.liquid_class)) ext->params.look.w = SPARKLE_STRENGTH;
    }
    if (changed) looks_mut.set_changed();
}

}  // namespace quorvex_render::liquid
