/*
 * Draws the trails that ribbon emitters leave behind moving models. spawn_ribbons makes one child
 * entity with its own mesh per emitter, and update_ribbons then finds each one's model and camera
 * distance every frame. update_ribbon ages the stored edges, lays new ones and rebuilds the mesh
 * as a strip. Edges are kept outside the model's space and converted back on drawing, so they stay
 * where they were laid while the model moves on.
 */
#include "quorvex_render/ribbons.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/matrix.hpp>
#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "quorvex_render/anim/sample.hpp"
#include "quorvex_render/liquid_surfaces.hpp"
#include "quorvex_render/particles.hpp"

namespace quorvex_render::ribbons {

namespace render = engine::render;
namespace rib = quorvex_formats::ribbons;

namespace {

constexpr uint16_t MATERIAL_UNLIT = 0x1;

void store(render::Mesh& mesh, const std::vector<glm::vec3>& positions, const std::vector<glm::vec2>& uvs,
           const std::vector<glm::vec4>& colours, std::vector<uint32_t> indices) {
    mesh.insert_attribute(render::ATTRIBUTE_POSITION, std::span<const glm::vec3>(positions));
    mesh.insert_attribute(render::ATTRIBUTE_UV_0, std::span<const glm::vec2>(uvs));
    mesh.insert_attribute(render::ATTRIBUTE_COLOR, std::span<const glm::vec4>(colours));
    mesh.set_indices(std::move(indices));
}

// A single triangle with all corners at the origin and zero alpha, so the mesh keeps valid
// attributes and indices while there is nothing to show.
void store_placeholder(render::Mesh& mesh) {
    store(mesh, std::vector<glm::vec3>(3, glm::vec3(0.0f)), std::vector<glm::vec2>(3, glm::vec2(0.0f)),
          std::vector<glm::vec4>(3, glm::vec4(0.0f)), {0, 1, 2});
}

}  // namespace

render::Mesh empty_ribbon_mesh() {
    render::Mesh mesh;
    store_placeholder(mesh);
    // The mesh has to stay reachable from the main world because update_ribbon rewrites it later.
    mesh.usage = render::MAIN_AND_RENDER_WORLD;
    return mesh;
}

// Returns the blend mode and whether fog applies. Fog is off for the adding and multiplying modes,
// and a ribbon without a material is drawn as additive.
std::pair<render::AlphaMode, bool> ribbon_blending(std::optional<uint16_t> mode) {
    if (!mode) return {render::AlphaMode::add(), false};
    switch (*mode) {
        case 0: return {render::AlphaMode::opaque(), true};
        case 1: return {render::AlphaMode::mask(0.5f), true};
        case 3:
        case 4: return {render::AlphaMode::add(), false};
        case 5:
        case 6: return {render::AlphaMode::multiply(), false};
        default: return {render::AlphaMode::blend(), true};
    }
}

render::StandardMaterial ribbon_material(const rib::Ribbon& rec, const model::LoadedModel& model,
                                         std::span<const render::Handle<render::Image>> textures) {
    const quorvex_formats::m2::Material* material = nullptr;
    // Only the first material and first texture index are used. An empty list or an index out of
    // range leaves the ribbon without that material or texture.
    if (!rec.material_indices.empty() && rec.material_indices.front() < model.m2.materials.size())
        material = &model.m2.materials[rec.material_indices.front()];
    const auto [mode, fog] = ribbon_blending(material ? std::optional<uint16_t>(material->blend_mode) : std::nullopt);
    render::StandardMaterial base = particles::effect_base();
    if (!rec.texture_indices.empty() && rec.texture_indices.front() < textures.size())
        base.base_color_texture = textures[rec.texture_indices.front()];
    base.unlit = !material || (material->flags & MATERIAL_UNLIT);
    base.fog_enabled = fog;
    base.alpha_mode = mode;
    return base;
}

void spawn_ribbons(engine::Commands& cmds, render::Assets<render::Mesh>& meshes,
                   render::Assets<render::Material>& materials, engine::Entity model, const model::LoadedModel& loaded,
                   std::span<const render::Handle<render::Image>> textures) {
    for (std::size_t i = 0; i < loaded.ribbon_emitters.size(); ++i) {
        const auto mesh = meshes.add(empty_ribbon_mesh());
        const auto material = materials.add(render::Material(ribbon_material(loaded.ribbon_emitters[i], loaded, textures)));
        RibbonState state;
        state.mesh = mesh;
        // The emitter's index links this entity to its record; update_ribbons looks it up again
        // every frame.
        state.ribbon = i;
        // The mesh starts as a point and is stretched later, so frustum culling is off for it.
        cmds.spawn(render::Mesh3d{mesh}, render::MeshMaterial3d{material}, std::move(state), render::NoFrustumCulling{},
                   render::NotShadowCaster{}, engine::Transform{}, engine::Visibility::Inherited)
            .set_parent(model);
    }
}

void update_ribbon(RibbonState& state, const rib::Ribbon& rec, const RibbonFrame& frame,
                   render::Assets<render::Mesh>& meshes) {
    const glm::mat4& P = frame.parent;
    // Beyond the far distance the trail is dropped, so a ribbon that comes back into range starts
    // anew. The written flag makes the placeholder go in once, not on every distant frame.
    if (frame.camera && glm::length(glm::vec3(P[3]) - *frame.camera) > FAR_DISTANCE) {
        state.points.clear();
        if (state.written) {
            state.written = false;
            if (meshes.get(state.mesh)) store_placeholder(*meshes.get_mut(state.mesh));
        }
        return;
    }
    const std::size_t s = particles::track_sequence(frame.model, frame.animator);
    const float t = frame.animator.time, tg = frame.animator.global_time;
    const std::span<const uint32_t> loops = frame.model.m2.global_loops;
    const particles::EmitterMatrix e = particles::emitter_matrix(frame.model, frame.animator, P, rec.bone, rec.position);
    // While paused this is 0: edges neither age nor fall and none are laid, but the mesh is still
    // rebuilt.
    const float dT = frame.animator.paused ? 0.0f : frame.dt * frame.animator.speed;

    const float above = anim::sample_f32_track(rec.height_above, s, t, tg, loops).value_or(0.0f);
    const float below = anim::sample_f32_track(rec.height_below, s, t, tg, loops).value_or(0.0f);
    // The edge at the emitter right now. It is drawn as the head of the ribbon and copied into the
    // trail when a new edge is due.
    const RibbonPoint live{e.origin + e.e1 * above, e.origin - e.e1 * below, 0.0f, 0.0f};
    const auto visible = anim::sample_u8_track(rec.visible, s, t, tg, loops);
    // A track without a value counts as visible.
    const bool hidden = visible && *visible == 0;

    // Gravity is scaled by the length of the model's Y axis, so a model at twice the size has its
    // ribbon fall twice as fast.
    const float k = glm::length(glm::vec3(P[1])) * rec.gravity;
    for (RibbonPoint& p : state.points) {
        p.age += dT;
        // The speed is raised before the edge moves. With k = 10 and steps of 0.1, fall goes 1, 2
        // and the drops are 0.1, 0.2. Top and bottom drop alike, which keeps the edge's width.
        p.fall += k * dT;
        const glm::vec3 drop{0.0f, -p.fall * dT, 0.0f};
        p.top += drop;
        p.bottom += drop;
    }
    // The lower bound keeps the later division by L valid. New edges go in at the front, so the
    // oldest are at the back and expiry can stop at the first one still young enough.
    const float L = std::max(rec.edge_lifetime, MIN_LIFETIME);
    while (!state.points.empty() && state.points.back().age >= L) state.points.pop_back();

    // A hidden emitter lays nothing, but its older edges go on ageing and falling. Clearing the
    // carry makes it start a full interval when shown again.
    if (hidden) {
        state.carry = 0.0f;
    } else if (dT > 0.0f) {
        state.carry += dT * std::max(0.0f, rec.edges_per_second);
        if (state.carry >= 1.0f) {
            // At most one edge is laid per frame, as only one emitter position is known. A carry
            // of 2.3 lays one edge and keeps 0.3; the other whole edges are discarded.
            state.carry -= std::floor(state.carry);
            state.points.push_front(live);
            while (state.points.size() > MAX_POINTS) state.points.pop_back();
        }
    }

    glm::vec3 rgb = anim::sample_vec3_track(rec.color, s, t, tg, loops).value_or(glm::vec3(1.0f));
    const float alpha = std::clamp(anim::sample_f32_track(rec.alpha, s, t, tg, loops).value_or(1.0f), 0.0f, 1.0f);
    const glm::vec4 colour{liquid::srgb_to_linear(rgb.r), liquid::srgb_to_linear(rgb.g), liquid::srgb_to_linear(rgb.b),
                           alpha};

    // At least one column and row, so the divisions below hold. The 64-bit type keeps the product
    // of two 16-bit counts from overflowing.
    const uint64_t columns = std::max<uint16_t>(rec.columns, 1);
    const uint64_t rows = std::max<uint16_t>(rec.rows, 1);
    const uint64_t slot = anim::sample_u16_track(rec.texture_slot, s, t, tg, loops).value_or(0);
    // Slots past the last cell wrap round: with 2 rows of 4 columns, slot 13 becomes cell 5, which
    // is row 1, column 1.
    const uint64_t cell = slot % std::max<uint64_t>(1, rows * columns);
    const uint64_t row = cell / columns, column = cell % columns;

    // Ordered from newest to oldest. The pointers refer to live and state.points, so the points
    // must not change until the mesh is built.
    std::vector<const RibbonPoint*> drawn;
    drawn.reserve(state.points.size() + 1);
    if (!hidden) drawn.push_back(&live);
    for (const RibbonPoint& p : state.points) drawn.push_back(&p);

    render::Mesh* mesh = meshes.get(state.mesh) ? meshes.get_mut(state.mesh) : nullptr;
    // One edge alone spans no area, so the placeholder replaces any earlier strip.
    if (drawn.size() < 2) {
        if (state.written) {
            state.written = false;
            if (mesh) store_placeholder(*mesh);
        }
        return;
    }
    // The ribbon entity is a child of the model with an identity transform, so vertices must be in
    // the model's space or its matrix would be applied twice.
    const glm::mat4 Q = glm::inverse(P);
    std::vector<glm::vec3> positions;
    std::vector<glm::vec2> uvs;
    std::vector<uint32_t> indices;
    positions.reserve(drawn.size() * 2);
    uvs.reserve(drawn.size() * 2);
    indices.reserve((drawn.size() - 1) * 6);
    const float fc = static_cast<float>(columns), fr = static_cast<float>(rows);
    for (std::size_t j = 0; j < drawn.size(); ++j) {
        const RibbonPoint& p = *drawn[j];
        positions.push_back(glm::vec3(Q * glm::vec4(p.top, 1.0f)));
        positions.push_back(glm::vec3(Q * glm::vec4(p.bottom, 1.0f)));
        // Age moves u across a single cell of the texture: column 1 of 4 at half its lifetime
        // gives (1 + 0.5) / 4 = 0.375.
        const float u = (static_cast<float>(column) + std::clamp(p.age / L, 0.0f, 1.0f)) / fc;
        uvs.emplace_back(u, static_cast<float>(row) / fr);
        uvs.emplace_back(u, static_cast<float>(row + 1) / fr);
        if (j == 0) continue;
        const auto b = static_cast<uint32_t>(2 * j);
        // Joins this edge to the previous one; even vertices are tops, odd ones bottoms. Edge 1
        // has b = 2 and gives 0, 1, 2 and 2, 1, 3.
        indices.insert(indices.end(), {b - 2, b - 1, b, b, b - 1, b + 1});
    }
    state.written = true;
    if (mesh) store(*mesh, positions, uvs, std::vector<glm::vec4>(positions.size(), colour), std::move(indices));
}

void update_ribbons(std::optional<engine::Res<engine::Time>> time, RibbonCameras cameras, RibbonParents parents,
                    RibbonEmitters ribbons, std::optional<engine::Res<render::RenderContext>> ctx) {
    if (!ctx || !(*ctx)->renderer) return;
    // Capped so that one long frame does not age a whole trail away.
    const float dt = std::min(time ? (*time)->delta_secs() : 0.0f, particles::MAX_FRAME_TIME);
    // The first camera found is used; with none, the distance test is skipped.
    std::optional<glm::vec3> camera;
    for (auto [transform] : cameras) {
        camera = transform.translation();
        break;
    }
    render::Assets<render::Mesh>& meshes = (*ctx)->renderer->meshes();
    for (auto [state, link] : ribbons) {
        auto parent = parents.get(link.parent);
        if (!parent) continue;
        const auto& [m2model, animator, world] = *parent;
        // The index is checked against the model present now, before it is used to fetch the
        // record.
        if (!m2model.model || state.get().ribbon >= m2model.model->ribbon_emitters.size()) continue;
        const RibbonFrame f{*m2model.model, animator, world.matrix, camera, dt};
        update_ribbon(*state, m2model.model->ribbon_emitters[state.get().ribbon], f, meshes);
    }
}

}  // namespace quorvex_render::ribbons
