/*
 * Draws the board map and keeps it in step with the board. draw_map runs the work: it refreshes
 * the stand notes, rebuilds the legs and their marks when needed, submits the lines and sets the
 * marks' visibility. The legs stay in MapState between runs, and the marks are entities that are
 * hidden while the view is closed. The lines are submitted again on each run with the view open,
 * using the groups that configure_map_lines sets up.
 */
#include "boardview/map.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include <glm/gtc/quaternion.hpp>

#include "boardview/overlay.hpp"
#include "common/i18n.hpp"

namespace vakle::boardview {

namespace {

namespace render = engine::render;

constexpr glm::vec3 GOLD{1.0f, 0.776f, 0.227f};
constexpr glm::vec3 DARK{0.08f, 0.06f, 0.12f};
constexpr glm::vec3 CREAM{1.0f, 0.957f, 0.863f};
constexpr glm::vec3 LILAC{0.82f, 0.68f, 1.0f};

// The colours here are written in sRGB, while materials and lines are given linear values.
glm::vec4 linear(glm::vec3 srgb, float alpha) { return engine::ui::Color::srgba(srgb.r, srgb.g, srgb.b, alpha).linear; }

render::Handle<render::Material> mark_material(render::Renderer& renderer, glm::vec3 colour) {
    render::StandardMaterial m;
    m.base_color = linear(colour, 1.0f);
    m.unlit = true;
    return renderer.materials().add(render::Material(std::move(m)));
}

// The shortest turn from +x to a ground direction: about +y.
glm::quat turn_to(glm::vec3 direction) {
    // A positive turn about +y takes +x towards -z, hence the minus sign: direction (0, 0, 1)
    // gives -90 degrees.
    return glm::angleAxis(std::atan2(-direction.z, direction.x), glm::vec3{0.0f, 1.0f, 0.0f});
}

// One flat sheet of a mark: mesh and material index the arrays in spawn_marks, and raise is the
// height above the mark position.
struct Layer {
    std::size_t mesh;
    std::size_t material;
    float raise;
};

void spawn_marks(engine::Commands& commands, render::Renderer& renderer, const std::vector<MapLeg>& legs) {
    // Made once per call and shared by the marks of all legs. The Layer tables refer to these by
    // position, so a change of order must be carried over to them.
    const std::array<render::Handle<render::Mesh>, 5> meshes{
        renderer.meshes().add(arrow_mesh(1.5f)), renderer.meshes().add(arrow_mesh(1.95f)),
        renderer.meshes().add(ride_mark_mesh(3.0f, false)), renderer.meshes().add(ride_mark_mesh(3.7f, false)),
        renderer.meshes().add(ride_mark_mesh(3.0f, true))};
    const std::array<render::Handle<render::Material>, 3> materials{
        mark_material(renderer, GOLD), mark_material(renderer, DARK), mark_material(renderer, CREAM)};
    // Listed from bottom to top, 0.03 apart so that the sheets don't lie in the same plane. The
    // larger dark shape below shows as a rim round the smaller one.
    constexpr std::array<Layer, 3> HULL{Layer{3, 1, 0.0f}, Layer{2, 2, 0.03f}, Layer{4, 1, 0.06f}};
    constexpr std::array<Layer, 2> ARROW{Layer{1, 1, 0.0f}, Layer{0, 0, 0.03f}};
    for (const MapLeg& leg : legs) {
        const glm::quat turn = turn_to(leg.mark_direction);
        const auto spawn = [&](const Layer& layer) {
            engine::Transform t = engine::Transform::from_translation(leg.mark_position + glm::vec3{0.0f, layer.raise, 0.0f});
            t.rotation = turn;
            commands.spawn(MapArrow{}, render::Mesh3d{meshes[layer.mesh]}, render::MeshMaterial3d{materials[layer.material]},
                           t, engine::Visibility::Inherited, render::NotShadowCaster{});
        };
        // Kind 0 gets the hull and other kinds the arrow. This choice is separate from build_leg,
        // which picks straight or curved dashes by comparing with world::WALKED.
        if (leg.kind == 0)
            for (const Layer& layer : HULL) spawn(layer);
        else
            for (const Layer& layer : ARROW) spawn(layer);
    }
}

}  // namespace

void configure_map_lines(engine::ResMut<MapLineGroups> groups) {
    // The group without a bias is hidden behind walls; the biased one shows through them and is
    // drawn thinner.
    groups->lines.width = 5.0f;
    groups->lines.depth_bias = 0.0f;
    groups->through.width = 4.0f;
    groups->through.depth_bias = -1.0f;
}

glm::vec3 leg_colour(std::uint8_t kind) {
    switch (kind) {
        case 0: return {0.38f, 0.76f, 1.0f};
        case 1: return {0.18f, 0.83f, 0.77f};
        case 2: return {0.98f, 0.94f, 0.84f};
        case 3: return {1.0f, 0.36f, 0.28f};
        default: return GOLD;
    }
}

NoteLook stand_note(std::size_t stand, const show::ShownState& shown) {
    switch (stand_role(stand, shown)) {
        case StandRole::Moon: return {"view-moon", GOLD};
        case StandRole::Next: return {"view-next", LILAC};
        case StandRole::Other: break;
    }
    // The empty key makes draw_map clear the label without a translation lookup.
    return {"", CREAM};
}

std::vector<MapLeg> board_legs(const world::Board& board, const MapGround& ground) {
    std::vector<MapLeg> legs;
    for (world::SpaceIx s = 0; s < board.positions.size(); ++s)
        for (const world::LegEnds& ends : world::leg_ends_next(board, s)) legs.push_back(build_leg(ends, ground));
    return legs;
}

void submit_map_lines(render::Gizmos& gizmos, const MapLineGroups& groups, const std::vector<MapLeg>& legs,
                      const std::vector<glm::vec3>& spaces) {
    // A group applies to the lines submitted after it, so it must be chosen before its dashes.
    gizmos.group(groups.lines);
    for (const MapLeg& leg : legs) {
        const glm::vec4 colour = linear(leg_colour(leg.kind), 0.9f);
        for (const auto& [a, b] : leg.dashes) gizmos.line(a, b, colour);
    }
    gizmos.group(groups.through);
    for (const MapLeg& leg : legs) {
        const glm::vec4 colour = linear(leg_colour(leg.kind), 0.7f);
        for (const auto& [a, b] : leg.dashes) gizmos.line(a, b, colour);
    }
    // The rings are submitted with the second group still chosen. They are raised by 0.2 to lie
    // just above the space.
    const glm::vec4 ring = linear(CREAM, 0.75f);
    for (const glm::vec3 p : spaces) gizmos.circle(p + glm::vec3{0.0f, 0.2f, 0.0f}, {0.0f, 1.0f, 0.0f}, 1.0f, ring, 32);
}

void draw_map(engine::Commands commands, engine::Local<MapState> state, engine::Res<show::Stage> stage,
              engine::Res<show::BoardGame> game, engine::Res<world::Board> board,
              std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
              std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
              std::optional<engine::Res<render::RenderContext>> render,
              std::optional<engine::ResMut<render::GizmoBuffer>> gizmos, engine::Res<MapLineGroups> groups,
              MapArrows arrows, StandNotes notes) {
    // This runs with the view closed too, so the notes are already current when it opens.
    notes.each([&](const StandNote& note, engine::Mut<engine::ui::Text> text, engine::Mut<engine::ui::TextColor> colour) {
        const NoteLook look = stand_note(note.index, game->shown);
        // Tests the first character of the key, so a key must be an empty string, never null.
        const std::string wanted = *look.key ? i18n::tr(look.key) : std::string();
        if (text.get().text != wanted) text->text = wanted;
        colour->color = engine::ui::Color::srgba(look.colour.r, look.colour.g, look.colour.b);
    });

    // The flag holds a change that arrives while the view is closed until the next build clears
    // it.
    if (board.is_changed()) state->stale = true;
    const bool open = stage->overview;
    // A board without legs leaves the list empty and so goes through the build on each run while
    // open.
    if (open && (state->legs.empty() || state->stale)) {
        // A missing resource becomes a null pointer, and ground_rule then keeps the points' own
        // heights.
        const MapGround ground{terrain ? &terrain->get() : nullptr, collision ? &collision->get() : nullptr};
        state->legs = board_legs(*board, ground);
        state->stale = false;
        // The old marks must go before new ones are spawned, or both sets would lie on the map.
        for (auto [e, visibility] : arrows) commands.entity(e).despawn();
        if (render && (*render)->renderer) spawn_marks(commands, *(*render)->renderer, state->legs);
    }
    if (open && gizmos) submit_map_lines((*gizmos)->gizmos, *groups, state->legs, board->positions);

    // New marks are spawned as Inherited, which agrees with the open view they are built in. The
    // loop writes only to marks whose value differs.
    const engine::Visibility wanted = open ? engine::Visibility::Inherited : engine::Visibility::Hidden;
    for (auto [e, visibility] : arrows)
        if (visibility.get() != wanted) *visibility = wanted;
}

}  // namespace vakle::boardview
