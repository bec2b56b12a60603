/*
 * Ages, places and removes the vendors' speech bubbles, then decides whether one vendor may start
 * a new cry. The per-frame function cries does both in that order, because a bubble kept this
 * frame blocks a new one. A chosen line goes into the recent list, its vendor into the resting
 * list, and its bubble is spawned hidden. Later frames find that bubble through the query, scale
 * it by its age and show it once it has a measured size.
 */
#include "atmosphere/cries.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <variant>

#include <spdlog/spdlog.h>

#include "atmosphere/moments.hpp"
#include "atmosphere/random.hpp"
#include "common/env.hpp"
#include "hud/text.hpp"

namespace vakle::atmosphere {

namespace ui = engine::ui;

namespace {

const ui::Color BUBBLE_FILL = ui::Color::srgba(1.0f, 0.957f, 0.863f);
const ui::Color BUBBLE_BORDER = ui::Color::srgba(1.0f, 0.776f, 0.227f);

// An entity without the visibility component counts as shown.
bool shown(const engine::InheritedVisibility* visibility) { return !visibility || visibility->visible; }

// Compares first, so a mode that already holds is not written again every frame.
void set_mode(engine::Mut<ui::UiVisibility>& visibility, ui::UiVisibility::Mode mode) {
    if (visibility.get().mode != mode) visibility->mode = mode;
}

}  // namespace

float head_height(std::uint32_t race) {
    switch (race) {
        case 7: case 37: return 1.4f;
        case 9: case 35: return 1.55f;
        case 3: case 34: return 1.7f;
        case 2: case 24: case 25: case 26: return 2.35f;
        case 4: case 8: case 11: case 22: case 31: case 32: return 2.6f;
        case 6: return 2.85f;
        default: return 2.2f;
    }
}

float vendor_head_height(const std::optional<files::Vendor>& vendor, std::uint64_t stand) {
    if (!vendor || vendor->looks.empty()) return 2.2f;
    // The modulo maps every stand number to a look: with 3 looks, stand 7 uses look 1, whose first
    // value is the race. The empty check above also keeps it from dividing by zero.
    return head_height(vendor->looks[stand % vendor->looks.size()][0]);
}

bool stage_calm(const show::Stage& stage) {
    return !stage.begin_wait.first && !stage.card && !stage.final_ranking && !stage.ride && !stage.swap &&
           !stage.theft && !event_staged(stage) && !(stage.close_up > 0.0f);
}

// An open moon prompt silences the vendors even when the stage itself is calm.
bool cries_quiet(const world::SetUpState* progress, bool minigame, const show::Stage& stage, const rules::Game& game,
                 bool dev_fireworks) {
    return !atmosphere_allowed(progress, minigame, dev_fireworks) || !stage_calm(stage) ||
           std::holds_alternative<rules::prompt::Moon>(game.prompt);
}

bool bubble_on_screen(const std::optional<glm::vec3>& ndc) {
    return ndc && std::fabs(ndc->x) < 0.85f && -0.85f < ndc->y && ndc->y <= 0.6f;
}

float bubble_scale(float age) {
    const float t = std::min(age / 0.16f, 1.0f);
    // The sine lifts the middle of the growth: age 0 gives 0.6, 0.08 s gives 0.88 and 0.16 s gives
    // 1. The second factor stays 1 until 2.55 s, then falls to 0.85 at the end of life.
    const float s = 0.6f + 0.4f * t + 0.08f * std::sin(std::numbers::pi_v<float> * t);
    const float f = std::clamp((CRY_LIFE - age) / 0.35f, 0.0f, 1.0f);
    return s * (0.85f + 0.15f * f);
}

glm::vec2 bubble_place(glm::vec2 viewport, glm::vec2 logical_size, float ui_scale) {
    // Centres the bubble on the anchor with its lower edge 10 logical units above it. At scale 2,
    // a point (800, 400) and a size of (100, 40) give (350, 150).
    return {viewport.x / ui_scale - 0.5f * logical_size.x, viewport.y / ui_scale - logical_size.y - 10.0f};
}

std::vector<std::string> cry_candidates(const std::vector<std::string>& texts, const std::vector<std::string>& recent) {
    std::vector<std::string> out;
    for (const std::string& t : texts)
        if (std::find(recent.begin(), recent.end(), t) == recent.end()) out.push_back(t);
    return out.empty() ? texts : out;
}

void remember_cry(std::vector<std::string>& recent, std::string text, std::size_t list_size) {
    recent.push_back(std::move(text));
    // Remembering at most n - 1 lines leaves a list of n different texts at least one unused line:
    // 3 texts keep 2, 10 texts keep 5. The zero case is separate because the unsigned subtraction
    // would wrap.
    const std::size_t keep = std::min<std::size_t>(list_size == 0 ? 0 : list_size - 1, 5);
    if (recent.size() > keep) recent.erase(recent.begin(), recent.begin() + std::ptrdiff_t(recent.size() - keep));
}

engine::Entity spawn_cry_bubble(engine::Commands& commands, engine::Entity vendor, std::string text) {
    ui::Node root;
    root.position_type = ui::PositionType::Absolute;
    root.max_width = ui::Val::px(420.0f);
    root.padding = ui::UiRect{ui::Val::px(14.0f), ui::Val::px(14.0f), ui::Val::px(8.0f), ui::Val::px(9.0f)};
    root.border = ui::UiRect::all(ui::Val::px(2.0f));
    ui::BoxShadow shadow;
    shadow.color = ui::Color::srgba(0.031f, 0.059f, 0.149f, 0.45f);
    shadow.offset = {0.0f, 4.0f};
    shadow.blur = 8.0f;
    shadow.spread = 0.0f;
    // A 14 px square turned by 45 degrees, so its right and bottom borders meet in a tip that
    // points down. The margin of -7 is half its width and centres it; the negative bottom lets it
    // stick out below the bubble.
    ui::Node pointer;
    pointer.position_type = ui::PositionType::Absolute;
    pointer.width = ui::Val::px(14.0f);
    pointer.height = ui::Val::px(14.0f);
    pointer.left = ui::Val::percent(50.0f);
    pointer.margin.left = ui::Val::px(-7.0f);
    pointer.bottom = ui::Val::px(-9.0f);
    pointer.border.right = ui::Val::px(2.0f);
    pointer.border.bottom = ui::Val::px(2.0f);
    // Starts hidden because its size, which the placement needs, is not known yet; cries shows it
    // later.
    auto bubble = commands.spawn(CryBubble{vendor, 0.0f}, root, ui::BackgroundColor{BUBBLE_FILL},
                                 ui::BorderColor::all(BUBBLE_BORDER), ui::BorderRadius::all(14.0f), shadow,
                                 ui::UiTransform{}, ui::GlobalZIndex{4}, ui::UiVisibility{ui::UiVisibility::Mode::Hidden});
    bubble.with_children([&](engine::ChildSpawner& parent) {
        hud::spawn_text(parent, std::move(text), 19.0f, ui::Color::srgba(0.055f, 0.094f, 0.22f), hud::FontRole::Body);
        parent.spawn(pointer, ui::BackgroundColor{BUBBLE_FILL}, ui::BorderColor::all(BUBBLE_BORDER),
                     ui::UiTransform{glm::vec2(1.0f), std::numbers::pi_v<float> / 4.0f});
    });
    return bubble.id();
}

void cries(engine::Res<engine::Time> time, engine::Res<show::BoardGame> game, engine::Res<show::Stage> stage,
           std::optional<engine::Res<minigame::Minigame>> minigame,
           std::optional<engine::Res<world::SetUpState>> progress,
           std::optional<engine::Res<engine::ui::UiScale>> scale, CryCameras cameras, CryWindows windows,
           Vendors vendors, CryPawns pawns, Bubbles bubbles, engine::ResMut<Cries> cries_mut, engine::Commands commands) {
    const float now = time->elapsed_secs();
    const float dt = time->delta_secs();
    const rules::Game& rules = game->rules;
    const bool quiet = cries_quiet(progress ? &progress->get() : nullptr, minigame.has_value(), *stage, rules,
                                   env_set("VAKLE_DEV_FIREWORKS"));
    auto camera = cameras.begin();
    // Without a camera nothing below runs, so existing bubbles neither age nor vanish in that
    // frame.
    if (camera == cameras.end()) return;
    const auto [cam, place] = *camera;
    const engine::Window* window = nullptr;
    for (auto [w] : windows) {
        window = &w;
        break;
    }
    const std::optional<View> view = camera_view(cam, place, window);
    // Sizes and positions are divided by this scale, so a missing, zero or negative one becomes 1.
    const float ui_scale = scale && (*scale)->value > 0.0f ? (*scale)->value : 1.0f;
    const auto& vendor_record = rules.board.vendor;
    auto anchor_of = [&](const show::StandVendor& vendor, const engine::GlobalTransform& at) {
        return at.translation() + glm::vec3(0.0f, vendor_head_height(vendor_record, vendor.stand), 0.0f);
    };
    // Empty without a view as well as outside the bubble range; it serves both to place bubbles
    // and to choose a crier.
    auto screen_point = [&](glm::vec3 anchor) -> std::optional<glm::vec2> {
        if (!view) return std::nullopt;
        const std::optional<glm::vec3> ndc = to_ndc(*view, anchor);
        if (!bubble_on_screen(ndc)) return std::nullopt;
        return ndc_to_viewport(*view, glm::vec2(*ndc));
    };

    std::size_t kept = 0;
    for (auto [entity, bubble, node, computed, transform, visibility] : bubbles) {
        bubble->age += dt;
        const auto crier = vendors.get(bubble.get().crier);
        // A bubble ends early when its vendor is gone or hidden, or when the cries fall quiet.
        if (!crier || quiet || bubble.get().age > CRY_LIFE || !shown(std::get<3>(*crier))) {
            commands.entity(entity).despawn();
            continue;
        }
        // Counted before the screen test, so a bubble that is out of the picture still holds back
        // the next cry.
        ++kept;
        const auto& [vendor_entity, vendor, at, vendor_visibility] = *crier;
        const std::optional<glm::vec2> point = screen_point(anchor_of(vendor, at));
        if (!point) {
            set_mode(visibility, ui::UiVisibility::Mode::Hidden);
            continue;
        }
        const glm::vec2 size = computed ? computed->size / ui_scale : glm::vec2(0.0f);
        const glm::vec2 top_left = bubble_place(*point, size, ui_scale);
        // Edits a copy and stores it only when it differs, so a bubble that stays put leaves its
        // node unchanged.
        ui::Node placed = node.get();
        placed.left = ui::Val::px(top_left.x);
        placed.top = ui::Val::px(top_left.y);
        node.set_if_neq(std::move(placed));
        const float age = bubble.get().age;
        const float s = bubble_scale(age);
        if (transform.get().scale != glm::vec2(s)) transform->scale = glm::vec2(s);
        const float f = std::clamp((CRY_LIFE - age) / 0.35f, 0.0f, 1.0f);
        // Hidden while the size is still zero, and again for the last 0.0175 s, when the fade is
        // at 0.05 or less.
        set_mode(visibility, f > 0.05f && size.x > 0.0f ? ui::UiVisibility::Mode::Inherited : ui::UiVisibility::Mode::Hidden);
    }

    Cries& c = *cries_mut;
    if (quiet || kept > 0 || now < c.next_cry_at) return;
    std::erase_if(c.resting, [&](const RestingCrier& r) { return !(r.until > now); });
    // The switch lifts only the need for a walking pawn nearby; rest, gap, visibility and screen
    // tests still hold.
    const bool dev = env_set("VAKLE_DEV_CRY");
    const auto& atmosphere = rules.board.atmosphere;
    for (auto [entity, vendor, at, visibility] : vendors) {
        if (!shown(visibility) || at.translation().y < -5000.0f) continue;
        if (std::any_of(c.resting.begin(), c.resting.end(),
                        [entity = entity](const RestingCrier& r) { return r.vendor == entity; }))
            continue;
        if (!dev) {
            if (!stage->walk) continue;
            bool near = false;
            for (auto [pawn, pawn_at] : pawns) {
                // The walking seat's first pawn decides, and height is ignored: 3 yards along x
                // and 4 along z make 5, within reach. Without such a pawn the vendor stays silent.
                if (pawn.seat != stage->walk->seat) continue;
                const glm::vec3 d = pawn_at.translation() - at.translation();
                near = std::sqrt(d.x * d.x + d.z * d.z) <= CRY_REACH;
                break;
            }
            if (!near) continue;
        }
        // Tested before a line is drawn, so no line or rest is spent on a vendor whose bubble
        // could not be seen.
        if (!screen_point(anchor_of(vendor, at))) continue;
        const bool moon_stand =
            vendor.stand == rules.moon || (rules.second_moon && vendor.stand == *rules.second_moon);
        // A moon stand without lines of its own falls back to the ordinary ones.
        const std::vector<std::string>& texts =
            moon_stand && !atmosphere.cries_moon.empty() ? atmosphere.cries_moon : atmosphere.cries;
        if (texts.empty()) continue;
        const std::vector<std::string> candidates = cry_candidates(texts, c.recent);
        std::string text = candidates[pick_index(c.random_state, candidates.size())];
        spdlog::debug("atmosphere: seller at stand {} calls {}", vendor.stand, text);
        // Takes a copy, since the text itself is moved into the bubble below.
        remember_cry(c.recent, text, texts.size());
        // With a cry at 100 s this vendor rests until 124 s, while another may call from 107.9 s.
        // The break below allows one cry per frame.
        c.resting.push_back({entity, now + CRY_REST});
        c.next_cry_at = now + CRY_GAP;
        spawn_cry_bubble(commands, entity, std::move(text));
        break;
    }
}

}  // namespace vakle::atmosphere
