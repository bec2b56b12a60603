/*
 * Builds, steps and removes the small scenes that render each seat's hero into its portrait image.
 * set_up_studios waits until the hero list is at rest, then build_studios spawns a scene for each
 * seat whose hero changed. step_studios_at frames each scene anew every frame while it poses,
 * starts the capture once loading has been quiet long enough or the time limit has passed, and
 * finally removes the scene and marks the seat ready. Both halves share the Portraits resource,
 * whose slots hold the running studios and whose light list serves all of them together.
 */
#include "portrait/studios.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <numbers>
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "engine/name.hpp"
#include "engine/render/light.hpp"
#include "engine/render/plugin.hpp"
#include "engine/render/renderer.hpp"
#include "engine/time.hpp"
#include "engine/transform.hpp"
#include "quorvex_render/install.hpp"
#include "quorvex_render/model/attach.hpp"
#include "quorvex_render/model/request.hpp"
#include "quorvex_render/spawn/model.hpp"
#include "show/match.hpp"
#include "world/heroes.hpp"
#include "world/pieces.hpp"

namespace vakle::portrait {

namespace {

namespace render = engine::render;
namespace loading = quorvex_render::loading;

// direction is the way the light travels, not where it stands. The cameras look along +Z, so the
// first row lights the hero's front, and the other two, with negative z, come from behind.
struct LightRow {
    glm::vec3 direction;
    glm::vec3 colour;
    float lux;
};
constexpr std::array<LightRow, 3> LIGHTS{LightRow{{-0.75f, -0.85f, 1.0f}, {1.0f, 0.94f, 0.86f}, 8500.0f},
                                         LightRow{{0.9f, -0.7f, -1.1f}, {0.7f, 0.82f, 1.0f}, 11000.0f},
                                         LightRow{{-1.0f, -0.3f, -0.9f}, {1.0f, 0.86f, 0.62f}, 3000.0f}};
// In radians, about 24 degrees.
constexpr float HERO_TURN = 0.42f;
// Compared with the helm's world height, which is its height over the studio's origin because
// studios stand at y = 0.
constexpr float HEAD_MINIMUM = 0.4f;
// Attachment ids looked up in the hero's model. Framing needs HELM, while frame_hero has fallbacks
// for the other two.
constexpr std::uint32_t HELM = 11;
constexpr std::uint32_t HEAD_TOP = 55;
constexpr std::uint32_t CHEST = 34;

glm::vec3 linear(glm::vec3 srgb) { return glm::vec3(engine::ui::Color::srgba(srgb.r, srgb.g, srgb.b).linear); }

// The lights belong to no single studio. Their entities are kept in portraits.lights, and that
// list being empty is what tells build_studios to call this.
void spawn_lights(engine::World& world, Portraits& portraits) {
    for (const LightRow& row : LIGHTS) {
        render::DirectionalLight light;
        light.color = linear(row.colour);
        light.illuminance = row.lux;
        light.shadows_enabled = false;
        engine::Transform place;
        place.look_at(glm::normalize(row.direction));
        portraits.lights.push_back(world.spawn(light, place, engine::Name{"portrait light"}, STUDIO_LAYER));
    }
}

// The model is not listed because it is a child of root. An entity that is already gone is
// skipped.
void remove_studio(engine::World& world, const Studio& studio) {
    for (const engine::Entity e : {studio.root, studio.camera, studio.backdrop})
        if (world.contains(e)) world.despawn(e);
}

// Takes the first match. The pointer leads into the model's own list, so it must not outlive the
// model.
const quorvex_formats::m2::Attachment* find_attachment(const quorvex_render::model::LoadedModel& model,
                                                       std::uint32_t id) {
    const auto found = std::find_if(model.attachments.begin(), model.attachments.end(),
                                    [&](const auto& a) { return a.id == id; });
    return found == model.attachments.end() ? nullptr : &*found;
}

// Frames the studio's camera and backdrop on the hero; false while the hero cannot be framed.
bool frame_studio(engine::World& world, const Studio& studio) {
    // The model's components turn up some time after the request, so a missing one means "try
    // again next frame". The helm attachment is required as well, since the whole framing is built
    // on it.
    const auto* spawned = world.get<loading::ModelSpawned>(studio.model);
    if (!spawned) return false;
    const auto* m2 = world.get<quorvex_render::spawn::M2Model>(spawned->root);
    const auto* animator = world.get<quorvex_render::anim::M2Animator>(spawned->root);
    const auto* global = world.get<engine::GlobalTransform>(spawned->root);
    if (!m2 || !m2->model || !animator || !global) return false;
    const auto& model = *m2->model;
    const auto* helm = find_attachment(model, HELM);
    if (!helm) return false;
    const auto at = [&](std::uint32_t id) -> std::optional<float> {
        const auto* a = find_attachment(model, id);
        if (!a) return std::nullopt;
        return attachment_position(model, *animator, global->matrix, *a).y;
    };
    const auto framing = frame_hero(attachment_position(model, *animator, global->matrix, *helm), at(HEAD_TOP), at(CHEST));
    if (!framing) return false;
    if (auto camera = world.get_mut<engine::Transform>(studio.camera)) {
        engine::Transform t = engine::Transform::from_translation(framing->camera);
        t.look_at(framing->look_at);
        *camera = t;
    }
    if (auto backdrop = world.get_mut<engine::Transform>(studio.backdrop)) {
        engine::Transform t = engine::Transform::from_translation(framing->backdrop);
        // The quad faces +Z but the camera looks along +Z at it, so half a turn about Y brings its
        // front round and keeps the texture unmirrored.
        t.rotation = glm::angleAxis(std::numbers::pi_v<float>, glm::vec3{0.0f, 1.0f, 0.0f});
        // The quad is 1 x 1, so its scale is its size in world units.
        t.scale = {framing->backdrop_size, framing->backdrop_size, 1.0f};
        *backdrop = t;
    }
    return true;
}

std::string_view hero_name(std::uint64_t hero) {
    return hero < world::HEROES.size() ? world::HEROES[hero].name : std::string_view{};
}

}  // namespace

// Seats stand 40 units apart along x: seat 2 is at x = 30080.
glm::vec3 studio_position(std::uint32_t seat) { return {30000.0f + 40.0f * static_cast<float>(seat), 0.0f, 30000.0f}; }

std::array<std::uint32_t, 4> hero_list(std::array<std::uint32_t, 4> seats, std::optional<std::string_view> override_text) {
    if (!override_text) return seats;
    std::size_t seat = 0;
    for (const std::uint64_t n : numbers_in(*override_text, ',')) {
        if (seat >= 4) break;
        // A number that names no hero leaves the seat as it was but still uses it up: "3,99,5"
        // over {0, 1, 2, 4} gives {3, 1, 5, 4}.
        if (n < world::HEROES.size()) seats[seat] = static_cast<std::uint32_t>(n);
        ++seat;
    }
    return seats;
}

bool studios_due(Portraits& portraits, const std::array<std::uint32_t, 4>& list, float now, bool data_open,
                 bool pawns) {
    std::array<std::uint64_t, 4> wide{};
    std::copy(list.begin(), list.end(), wide.begin());
    // The list is noted even while data or pawns are missing, so its rest time runs during that
    // wait. A changed list restarts the clock: one first seen at 10.0 s is due from about 10.3 s.
    if (!portraits.heroes || portraits.heroes->first != wide) portraits.heroes = std::pair{wide, now};
    return data_open && pawns && now - portraits.heroes->second >= STUDIO_REST;
}

// May be called on every frame once studios are due, because a seat whose hero is already noted is
// skipped. A studio still running for an earlier hero is removed first.
void build_studios(engine::World& world, Portraits& portraits, const std::array<std::uint32_t, 4>& list, float now,
                   const HeroModel& hero_model) {
    for (std::uint32_t s = 0; s < 4; ++s) {
        if (portraits.rendered_for[s] == std::optional<std::uint64_t>(list[s])) continue;
        if (portraits.studios[s]) remove_studio(world, *portraits.studios[s]);
        portraits.studios[s].reset();
        portraits.ready[s] = false;
        // Noted at the start of the work, not at its end. Otherwise the studio would be torn down
        // and rebuilt on each call, and a hero that failed to load would be tried again and again.
        portraits.rendered_for[s] = list[s];
        if (portraits.lights.empty()) spawn_lights(world, portraits);

        const glm::vec3 at = studio_position(s);
        Studio studio;
        studio.root = world.spawn(engine::Name{"portrait studio " + std::to_string(s)}, engine::Transform::from_translation(at),
                                  engine::Visibility::Visible, STUDIO_LAYER);
        // Even and odd seats turn their heroes to opposite sides.
        const float turn = s % 2 == 0 ? HERO_TURN : -HERO_TURN;
        studio.model = world.spawn(
            engine::Transform{}.with_rotation(glm::angleAxis(turn, glm::vec3{0.0f, 1.0f, 0.0f})), STUDIO_LAYER);
        world.insert(studio.model, engine::ChildOf{studio.root});
        hero_model(world, studio.model, list[s]);
        studio.backdrop = world.spawn(engine::Name{"portrait backdrop " + std::to_string(s)},
                                      render::Mesh3d{portraits.quad}, render::MeshMaterial3d{portraits.backdrops[s]},
                                      engine::Transform::from_translation(at), STUDIO_LAYER, render::NotShadowCaster{});

        render::Camera camera;
        camera.order = -20 - static_cast<std::int32_t>(s);
        camera.clear_color = engine::ui::Color::srgb_u8(14, 24, 56).linear;
        camera.target = portraits.images[s];
        // The view angle is 0.3 radians, and TAN_HALF_VIEW is the tangent of half of it, so the
        // two must change together or frame_hero's distances no longer fit the picture.
        camera.projection = render::PerspectiveProjection{0.3f, 0.05f, 60.0f};
        // No tone mapping or dithering, so neither alters the backdrop's colours in the picture.
        camera.tonemapping = render::Tonemapping::None;
        camera.deband_dither = false;
        camera.ambient = render::AmbientLight{linear({0.42f, 0.46f, 0.62f}), 2400.0f};
        camera.layers = STUDIO_LAYER;
        // A provisional place 8 units in front of the hero, which frame_studio replaces once the
        // model can be framed.
        engine::Transform place = engine::Transform::from_xyz(at.x, 1.6f, 29992.0f);
        place.look_at({at.x, 1.6f, 30000.0f});
        studio.camera = world.spawn(engine::Name{"portrait camera " + std::to_string(s)}, camera, place, STUDIO_LAYER);

        studio.hero = list[s];
        studio.started = now;
        portraits.studios[s] = studio;
    }
}

platform::Result<void, engine::Error> set_up_studios(engine::World& world) {
    auto* portraits = world.resource_ptr<Portraits>();
    const auto* time = world.resource_ptr<engine::Time>();
    const auto* game = world.resource_ptr<show::BoardGame>();
    // Clock and game are checked before portraits, so their absence is an error even when there
    // are no portraits to make.
    if (!time) return platform::err(engine::Error("no game time"));
    if (!game) return platform::err(engine::Error("no rules game"));
    if (!portraits) return {};
    const auto* install = world.resource_ptr<quorvex_render::loading::OpenedInstall>();
    const auto data = install ? install->game_data : nullptr;
    bool pawns = false;
    if (const auto* s = world.storage<world::Pawn>()) pawns = s->size() > 0;
    const auto override_text = env_text("VAKLE_DEV_PORTRAITS_OF");
    const auto list = hero_list(game->heroes, override_text ? std::optional<std::string_view>(*override_text) : std::nullopt);
    const float now = static_cast<float>(time->elapsed_secs());
    // Returns here while data is null, so the callback below can dereference it.
    if (!studios_due(*portraits, list, now, data != nullptr, pawns)) return {};
    build_studios(world, *portraits, list, now, [&](engine::World& w, engine::Entity e, std::uint32_t hero) {
        w.insert(e, world::hero_gear(world::hero_row(hero), *data));
    });
    return {};
}

// Maps the file's axes (x, y, z) to (-y, z, -x), so a file position of (0, 0, 2) becomes (0, 2,
// 0). If the bone index is outside either bone list, the unanimated position is used.
glm::vec3 attachment_position(const quorvex_render::model::LoadedModel& model,
                              const quorvex_render::anim::M2Animator& animator, const glm::mat4& model_to_world,
                              const quorvex_formats::m2::Attachment& attachment) {
    const auto [x, y, z] = attachment.position;
    glm::vec3 local{-y, z, -x};
    const std::size_t b = attachment.bone;
    if (b < model.bones.size() && b < animator.bone_matrices.size()) {
        const auto [qx, qy, qz] = model.bones[b].pivot;
        // The bone matrix expects an offset from the bone's pivot, in the mapped axes. With the
        // position above and a pivot of (0, 0, 1.5), the offset is (0, 0.5, 0).
        const glm::vec3 o{-(y - qy), z - qz, -(x - qx)};
        local = animator.bone_matrices[b] * glm::vec4(o, 1.0f);
    }
    return glm::vec3(model_to_world * glm::vec4(local, 1.0f));
}

// Worked example without head top and chest, for a helm at height 2: top 2.16, bottom 1.56, span
// 0.6, upper edge 2.38, half 0.435, centre 1.945, distance about 2.88, and a backdrop of about
// 2.80 placed 3.3 behind the hero.
std::optional<Framing> frame_hero(glm::vec3 helm, std::optional<float> top_y, std::optional<float> chest_y) {
    // Written as a negation so that a NaN height is rejected too.
    if (!(helm.y > HEAD_MINIMUM)) return std::nullopt;
    const float h = helm.y;
    // Holding the top at or above the helm, and the bottom at or below it, keeps the span from
    // turning negative when an attachment lies on the wrong side.
    const float top = top_y ? std::max(*top_y, h) : h + 0.08f * h;
    const float bottom = chest_y ? std::min(*chest_y, h) : h - 0.22f * h;
    Framing f;
    f.span = std::max({top - bottom, 0.3f * h, 0.2f});
    const float upper = std::max(top + 0.22f * f.span, h + 0.19f * h);
    const float half = 0.725f * f.span;
    const float centre = upper - half;
    // At this distance half the view height, measured at the helm's depth, equals half.
    f.distance = half / TAN_HALF_VIEW;
    // The camera sits slightly above the point it looks at, which tilts the view down by about 2.3
    // degrees.
    f.camera = {helm.x, centre + 0.04f * f.distance, helm.z - f.distance};
    f.look_at = {helm.x, centre, helm.z};
    const float back = 0.4f * h + 2.5f;
    f.backdrop = {helm.x, centre, helm.z + back};
    // The view's height at the backdrop's depth, times 1.5, so the quad's edges stay out of the
    // picture despite the tilt.
    f.backdrop_size = (f.distance + back) * 2.0f * TAN_HALF_VIEW * 1.5f;
    return f;
}

// Searches depth-first and stops at the first pending part. The model entity itself is not tested;
// step_studios_at checks it through its failure test and frame_studio.
bool still_loading(const engine::World& world, engine::Entity model) {
    std::vector<engine::Entity> stack;
    const auto push_children = [&](engine::Entity e) {
        if (const auto* children = world.get<engine::Children>(e))
            stack.insert(stack.end(), children->list.begin(), children->list.end());
    };
    push_children(model);
    while (!stack.empty()) {
        const engine::Entity e = stack.back();
        stack.pop_back();
        // A failed part counts as finished, so one missing piece does not hold up the picture.
        if (world.has<loading::ModelRequest>(e) && !world.has<loading::ModelSpawned>(e) &&
            !world.has<loading::ModelFailed>(e))
            return true;
        if (world.has<loading::AttachedTo>(e) && !world.has<loading::Attached>(e)) return true;
        push_children(e);
    }
    return false;
}

std::string portrait_file(std::uint32_t seat, std::string_view name) {
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "portrait-" + std::to_string(seat) + "-" + lower + ".png";
}

void step_studios_at(engine::World& world, Portraits& portraits, float now, std::uint32_t pending_pipelines,
                     const PictureRequest& picture) {
    for (std::uint32_t seat = 0; seat < 4; ++seat) {
        auto& slot = portraits.studios[seat];
        if (!slot) continue;
        Studio& studio = *slot;
        if (studio.state == StudioState::Capturing) {
            // The scene stays up for three more steps after the decision, with the camera held
            // still because frame_studio is no longer called for it.
            if (++studio.frames >= CAPTURE_FRAMES) {
                // slot.reset() ends the object that studio refers to, so a copy is kept for the
                // removal and the log line.
                const Studio done = studio;
                slot.reset();
                remove_studio(world, done);
                portraits.ready[seat] = true;
                spdlog::info("portrait: seat {}, {} done after {:.1f} s", seat, hero_name(done.hero), now - done.started);
            }
            continue;
        }
        // ready stays false after a failure, so the seat keeps its placeholder until a different
        // hero is listed.
        if (world.has<loading::ModelFailed>(studio.model)) {
            spdlog::warn("portrait: seat {}: the hero could not be loaded", seat);
            const Studio failed = studio;
            slot.reset();
            remove_studio(world, failed);
            continue;
        }
        // A hero still loading (or not yet framed) keeps posing: on a slow install its picture is
        // taken in the first framed frame past the limit.
        if (!frame_studio(world, studio)) continue;
        const float elapsed = now - studio.started;
        const bool quiet = pending_pipelines == 0 && !still_loading(world, studio.model);
        // Only consecutive quiet frames count: one late part or pending pipeline sets the count
        // back to 0, and the picture is taken on the eighth quiet frame in a row.
        studio.settled = quiet ? studio.settled + 1 : 0;
        bool take = false;
        if (elapsed > TIME_LIMIT) {
            spdlog::warn("portrait: seat {}: taken while still loading", seat);
            take = true;
        } else {
            take = studio.settled >= SETTLED_FRAMES;
        }
        if (!take) continue;
        studio.state = StudioState::Capturing;
        studio.frames = 0;
        if (picture) picture(seat, portrait_file(seat, hero_name(studio.hero)));
    }
    // Clearing the list along with the entities lets the next build spawn the lights afresh.
    if (std::none_of(portraits.studios.begin(), portraits.studios.end(), [](const auto& s) { return s.has_value(); })) {
        for (const engine::Entity light : portraits.lights)
            if (world.contains(light)) world.despawn(light);
        portraits.lights.clear();
    }
}

void step_studios(engine::World& world) {
    auto* portraits = world.resource_ptr<Portraits>();
    const auto* time = world.resource_ptr<engine::Time>();
    if (!portraits || !time) return;
    // A missing resource counts as no pending pipelines.
    const auto* pending = world.resource_ptr<render::PendingPipelines>();
    const auto folder = env_text("VAKLE_DEV_PORTRAITS");
    const auto* context = world.resource_ptr<render::RenderContext>();
    // Stays empty unless the folder is set and there is a renderer, and step_studios_at then skips
    // the file. The callback refers to locals of this function, so it must not be kept beyond the
    // call below.
    PictureRequest picture;
    if (folder && context && context->renderer) {
        picture = [&](std::uint32_t seat, const std::string& file) {
            const std::filesystem::path path = std::filesystem::path(*folder) / file;
            // The renderer reports a failed write itself.
            context->renderer->request_screenshot(portraits->images[seat], path, nullptr);
        };
    }
    step_studios_at(world, *portraits, static_cast<float>(time->elapsed_secs()), pending ? pending->count : 0, picture);
}

}  // namespace vakle::portrait
