/*
 * Keeps a seller figure for each moon stand in play, with a stall beside it where one fits.
 * stand_vendors spawns the figures and, for at most one stand per run, calls choose_stall and then
 * find_vendor_spot; their results stay in the figure's StandVendor and steer its position, facing
 * and animations on later runs. show_vendors reads the same state to show or hide the figure and
 * its stall parts, and moon_over_vendors moves the moon spot above a seller that has a stall. A
 * seller without a spot is parked.
 */
#include "show/vendors.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <glm/gtc/quaternion.hpp>
#include <glm/gtx/quaternion.hpp>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "menu/exit.hpp"
#include "minigame/arcade/timed.hpp"
#include "quorvex_data/items.hpp"
#include "quorvex_render/model/request.hpp"
#include "show/figures.hpp"
#include "show/stand_scan.hpp"
#include "world/models_near.hpp"
#include "world/probes.hpp"
#include "world/queries.hpp"
#include "world/statics.hpp"
#include "common/numbers.hpp"

namespace vakle::show {

namespace units = quorvex_render::units;
namespace collision = quorvex_render::collision;

namespace {


// A world point in board-file axes (x north, y west, height), each rounded.
glm::vec3 board_axes(glm::vec3 p) { return {std::round(-p.z), std::round(-p.x), std::round(p.y)}; }

// The integer cast also turns a rounded -0 into a plain 0: the world point {0.3, 2, -10.4} prints
// as [10, 0, 2].
std::string whole_list(glm::vec3 p) {
    const glm::vec3 b = board_axes(p);
    return fmt::format("[{}, {}, {}]", static_cast<long long>(b.x), static_cast<long long>(b.y),
                       static_cast<long long>(b.z));
}

// The unit ground direction of `v`, with the height dropped: {3, 9, 4} gives {0.6, 0, 0.8}. None
// when nothing is left on the ground plane or a part is not finite; the negated comparison catches
// NaN as well.
std::optional<glm::vec3> flat_direction(glm::vec3 v) {
    const glm::vec3 flat{v.x, 0.0f, v.z};
    const float len = glm::length(flat);
    if (!(len > 1e-6f) || !std::isfinite(len)) return std::nullopt;
    return flat / len;
}

// The turn about the vertical that brings a model's forward, -z, onto `facing`: {0, 0, -1} gives 0
// and {-1, 0, 0} gives a quarter turn.
glm::quat yaw_of(glm::vec3 facing) { return glm::angleAxis(std::atan2(-facing.x, -facing.z), UP); }

// The shortest turn of the vertical onto `up`.
glm::quat tilt_to(glm::vec3 up) {
    const float len = glm::length(up);
    // A zero or NaN normal has no direction to tilt to, so the stall stays upright.
    if (!(len > 1e-6f)) return glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
    const glm::vec3 u = up / len;
    if (glm::dot(u, UP) > 1.0f - 1e-6f) return glm::quat{1.0f, 0.0f, 0.0f, 0.0f};
    return glm::rotation(UP, u);
}

// Compares on a grid, 0.05 for the centre and 0.02 for the facing, so small float differences
// between two scans do not rebuild the stall: centre parts 1.00 and 1.02 both round to 20, while
// 1.04 rounds to 21.
bool same_stall(const PlacedStall& a, const PlacedStall& b) {
    if (a.kind != b.kind) return false;
    for (int k = 0; k < 3; ++k) {
        if (std::round(a.centre[k] * 20.0f) != std::round(b.centre[k] * 20.0f)) return false;
        if (std::round(a.facing[k] * 50.0f) != std::round(b.facing[k] * 50.0f)) return false;
    }
    return true;
}

// Emptying the list matters as much as the despawns, since build_stall appends to it and
// show_vendors walks it. The published boxes are left to the caller.
void take_down_parts(StandVendor& vendor, engine::Commands& commands) {
    for (const engine::Entity part : vendor.parts) commands.entity(part).despawn();
    vendor.parts.clear();
}

// Appends to vendor.parts, so the old parts must be taken down first, and reads
// vendor.ground_normal, which choose_stall stores from the scan that found the stall.
void build_stall(StandVendor& vendor, const PlacementPass& pass, const PlacedStall& stall, engine::Commands& commands) {
    const files::Stall& kind = pass.context.stalls[stall.kind];
    const glm::vec3 f = stall.facing;
    const glm::vec3 side{-f.z, 0.0f, f.x};
    const float yaw = std::atan2(-f.x, -f.z);
    const glm::quat tilt = tilt_to(vendor.ground_normal);
    for (const files::StallPart& part : kind.parts) {
        // at[0] runs along the facing and at[1] along the side, a level quarter turn from it. With
        // facing {0, 0, 1} the side is {-1, 0, 0}, so at = {0.5, 2} gives the offset {-2, 0, 0.5}.
        const glm::vec3 offset = part.at[0] * f + part.at[1] * side;
        engine::Transform t;
        t.translation = stall.centre + tilt * offset;
        // The product applies right to left: the part first turns about the vertical by its own
        // degrees plus the stall's yaw, then leans with the ground. Swapping the factors would
        // turn the lean along with the part.
        t.rotation = tilt * glm::angleAxis(part.turn * std::numbers::pi_v<float> / 180.0f + yaw, UP);
        t.scale = glm::vec3(part.scale);
        // New parts take the seller's present visibility, so a stall built beside a hidden seller
        // does not show before its seller does.
        vendor.parts.push_back(commands
                                   .spawn(StallModel{}, quorvex_render::loading::ModelRequest::m2(part.model),
                                          collision::NoCollision{}, quorvex_render::sight::CrownKnown{}, t,
                                          vendor.visible ? engine::Visibility::Inherited : engine::Visibility::Hidden)
                                   .id());
    }
    world::StallShape shape;
    shape.size = kind.size;
    shape.position = stall.centre;
    shape.facing = stall.facing;
    shape.height = vendor::STALL_HEIGHT;
    // A kind without parts publishes model 0 rather than reading a first part that is not there.
    world::publish_stall_boxes(pass.board_id, vendor.stand, shape, kind.parts.empty() ? 0u : kind.parts[0].model);
}

void scan_log(const PlacementPass& pass, const StallFit& fit) {
    if (!pass.scan || !*pass.scan) return;
    StallScan& scan = **pass.scan;
    // Set for a fit and for a failure alike: stand_vendors moves the scan to the next space only
    // once this is true.
    scan.scanned = true;
    const glm::vec3 at = pass.space;
    const std::string where = fmt::format("scan: space {} ({:.0f}/{:.0f})", scan.space, -at.z, -at.x);
    if (fit.fits)
        spdlog::info("{}: stall {} cost {:.1f}", where, fit.kind, fit.cost);
    else
        spdlog::info("{}: none {}", where, tally_text(fit.notes));
}

}  // namespace

// The map is ordered by text, so equal tallies print alike, for example {"a": 2, "b": 5}. The
// doubled braces in the format stand for single printed ones.
std::string tally_text(const std::map<std::string, std::size_t>& tally) {
    std::vector<std::string> items;
    for (const auto& [text, n] : tally) items.push_back(fmt::format("\"{}\": {}", text, n));
    return fmt::format("{{{}}}", fmt::join(items, ", "));
}

// Decides between keeping the stall, scanning for another and having none, then brings the parts
// and boxes in line. `changed` forces a scan. The returned choice carries the fixed point or the
// point behind the stall to find_vendor_spot, which must run afterwards.
StallChoice choose_stall(StandVendor& vendor, const PlacementPass& pass, bool changed, engine::Commands& commands) {
    const PlacementContext& context = pass.context;
    StallChoice out;
    out.changed = changed;
    if (pass.stand.vendor) {
        // The board gives north first and west second, both negated against the world's axes: {10,
        // 4} becomes x = -4, z = -10. Without ground at that point `fixed` stays none and the
        // stall search below goes ahead.
        const glm::vec3 at{-(*pass.stand.vendor)[1], pass.space.y, -(*pass.stand.vendor)[0]};
        if (const auto g = world::ground_at(context.terrain, context.collision, at)) out.fixed = glm::vec3{at.x, *g, at.z};
    }
    // A setting on the stand itself wins; the water level at the space is the fallback.
    const bool by_water = pass.stand.by_water.value_or(stall_water_level(context.water, pass.space));
    std::optional<PlacedStall> next;
    if (!context.stalls.empty() && !out.fixed) {
        bool scan = changed;
        if (!scan && vendor.stall) {
            const PlacedStall& s = *vendor.stall;
            // The bounds test comes first because a stored kind may lie past the end of the
            // present list. A kind that says nothing about water suits both cases.
            const bool kind_ok = s.kind < context.stalls.size() &&
                                 (!context.stalls[s.kind].by_water || *context.stalls[s.kind].by_water == by_water);
            // A stall whose kind still suits is tested again where it stands, as the ground or
            // models around it may have changed; any problem leads to a new scan. The || also
            // keeps an invalid kind from being used as an index.
            scan = !kind_ok || stall_spot_problem(context,
                                                  {context.stalls[s.kind].size[0], context.stalls[s.kind].size[1],
                                                   s.centre, s.facing},
                                                  pass.space, vendor.stand)
                                   .has_value();
            if (!scan) next = s;
        } else if (!scan) {
            // With no stall, a scan is repeated only if none has failed yet, if the board settled
            // after the last failure, or if NO_FIT_WAIT has passed since. Otherwise `next` stays
            // none without the cost of a scan.
            scan = !vendor.last_no_fit || pass.settled_at > *vendor.last_no_fit ||
                   pass.now - *vendor.last_no_fit > vendor::NO_FIT_WAIT;
        }
        if (scan) {
            const std::size_t space_ix = pass.stand.space;
            const glm::vec3 heading = space_ix < context.board.positions.size()
                                          ? world::space_heading(context.board, static_cast<world::SpaceIx>(space_ix))
                                          : glm::vec3{1.0f, 0.0f, 0.0f};
            const StallFit fit = stand_scan(context, pass.space, heading, vendor.stand, by_water);
            if (fit.fits) {
                next = PlacedStall{fit.kind, fit.centre, fit.facing};
                // Stored before build_stall runs below, which tilts the parts by it.
                vendor.ground_normal = fit.up;
                vendor.last_no_fit.reset();
            } else {
                spdlog::debug("seller {}: no stall fits - {}", vendor.stand, tally_text(fit.notes));
                // The later of the two times is kept: if settled_at lay ahead of `now`, storing
                // `now` would make the next pass see a newer settling and scan again at once.
                vendor.last_no_fit = std::max(pass.settled_at, pass.now);
            }
            scan_log(pass, fit);
        }
    }
    if (next) {
        const files::Stall& kind = context.stalls[next->kind];
        const glm::vec3 f = next->facing;
        // The seller's place uses the same facing and side axes as the stall's parts, but without
        // the tilt; the floor lookup that follows supplies its height. A stall with no floor for
        // its seller is given up.
        const glm::vec3 p = next->centre + kind.vendor[0] * f + kind.vendor[1] * glm::vec3{-f.z, 0.0f, f.x};
        if (const auto h = world::floor_near_height(context.terrain, context.collision, p, pass.space.y))
            out.vendor_point = glm::vec3{p.x, *h, p.z};
        else
            next.reset();
    }
    // An equal stall keeps its entities and boxes. The choice still carries the seller's point
    // worked out above.
    if (vendor.stall && next && same_stall(*vendor.stall, *next)) return out;
    if (!vendor.stall && !next) return out;
    // Old parts go before new ones are built, because build_stall adds to the same list.
    take_down_parts(vendor, commands);
    if (next) {
        build_stall(vendor, pass, *next, commands);
        const glm::vec3 b = board_axes(next->centre);
        spdlog::debug("seller {}: stall {} at ({:.1f}, {:.1f}, {:.1f})", vendor.stand, next->kind, b.x, b.y, b.z);
        // Keeps find_vendor_spot from holding on to a spot chosen before this stall stood there.
        out.changed = true;
    } else {
        // With no stall left, the boxes published for the old one are withdrawn.
        world::publish_stall_boxes(pass.board_id, vendor.stand, std::nullopt, 0);
    }
    vendor.stall = next;
    return out;
}

// Picks the seller's spot in falling order: the board's fixed point, the stall's point, the old
// spot if it still passes, the best ring point around the space, then a point close to the banner.
// With none of these the spot becomes none and stand_vendors parks the figure.
void find_vendor_spot(StandVendor& vendor, const PlacementPass& pass, const StallChoice& choice) {
    const PlacementContext& context = pass.context;
    const glm::vec3 space = pass.space;
    // Puts a point on the floor near the space's height; none where there is no such floor.
    const auto floor_near = [&](glm::vec3 p) -> std::optional<glm::vec3> {
        const auto h = world::floor_near_height(context.terrain, context.collision, p, space.y);
        if (!h) return std::nullopt;
        return glm::vec3{p.x, *h, p.z};
    };
    // Sixteen directions 22.5 degrees apart: k = 0 lies on +x and k = 4 on +z from the space.
    const auto ring = [&](float r, int k) {
        const float a = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 16.0f;
        return glm::vec3{space.x + r * std::cos(a), space.y, space.z + r * std::sin(a)};
    };
    std::optional<glm::vec3> found;
    if (!choice.changed && !choice.fixed && vendor.spot && !vendor_spot_problem(context, space, *vendor.spot))
        found = vendor.spot;
    if (!found && !choice.vendor_point) {
        float best = std::numeric_limits<float>::infinity();
        for (const float r : {2.2f, 2.6f, 3.0f}) {
            for (int k = 0; k < 16; ++k) {
                const auto c = floor_near(ring(r, k));
                if (!c) continue;
                const float walk = world::walk_distance(context.board, *c);
                // The spot must be 1.3 to 2.3 from the walking path and at least 1.2 from the
                // banner.
                if (walk < 1.3f || walk > 2.3f || world::ground_distance(*c, pass.banner) < 1.2f) continue;
                // Low is good: near the banner and on a small ring. A point on ring 2.2 at 2.9
                // from the banner scores 5.1 and beats one on ring 2.6 at 2.7, which scores 5.3.
                const float score = world::ground_distance(*c, pass.banner) + r;
                // The score is compared first, so the spot check runs only for a candidate that
                // would win. On a tie the earlier one stays.
                if (!(score < best) || vendor_spot_problem(context, space, *c)) continue;
                best = score;
                found = c;
            }
        }
        // Second try, on a circle of radius 1 around the banner in steps of 30 degrees, preferring
        // the point nearest the space. `best` is still infinite here, since the rings found
        // nothing.
        if (!found) {
            for (int k = 0; k < 12; ++k) {
                const float a = static_cast<float>(k) * 2.0f * std::numbers::pi_v<float> / 12.0f;
                const auto c = floor_near({pass.banner.x + std::cos(a), space.y, pass.banner.z + std::sin(a)});
                if (!c || world::walk_distance(context.board, *c) < 1.0f) continue;
                const float score = world::ground_distance(*c, space);
                if (!(score < best) || vendor_spot_problem(context, space, *c)) continue;
                best = score;
                found = c;
            }
        }
    }
    const std::optional<glm::vec3> spot = choice.fixed ? choice.fixed : choice.vendor_point ? choice.vendor_point : found;
    // Runs only on the pass that loses a spot, as vendor.spot is none afterwards. The tally is for
    // the log and has no effect on the choice.
    if (!spot && vendor.spot) {
        std::map<std::string, std::size_t> tally;
        for (const float r : {1.0f, 2.2f, 2.6f, 3.0f}) {
            for (int k = 0; k < 16; ++k) {
                const auto c = floor_near(ring(r, k));
                if (!c) continue;
                ++tally[vendor_spot_problem(context, space, *c).value_or("fits")];
            }
        }
        spdlog::debug("seller {}: no spot left - {}", vendor.stand, tally_text(tally));
    }
    // An unchanged spot, none included, ends here, so the lines below log only real moves.
    if (spot == vendor.spot) return;
    if (spot && env_text("VAKLE_DEV_DRESS")) {
        std::vector<std::string> notes = world::too_close_notes(context.models, *spot, 3.0f);
        for (std::string& n : notes) n = fmt::format("\"{}\"", n);
        const bool wall_up = collision::segment_blocked(context.walls.walls.get(), *spot + glm::vec3{0.0f, 0.3f, 0.0f},
                                                        *spot + glm::vec3{0.0f, 1.9f, 0.0f})
                                 .has_value();
        spdlog::debug("seller {} near: [{}] wall-up {}", vendor.stand, fmt::join(notes, ", "), wall_up);
    }
    spdlog::debug("seller {}: at {} (space {}, banner {})", vendor.stand,
                  spot ? "Some(" + whole_list(*spot) + ")" : std::string("None"), whole_list(space),
                  whole_list(pass.banner));
    vendor.spot = spot;
}

units::Unit vendor_unit() {
    constexpr float UNBOUNDED = std::numeric_limits<float>::infinity();
    units::Unit u;
    u.mode = units::UnitMode::idle();
    u.walk_speed = 2.5f;
    u.run_speed = 7.0f;
    u.fly_speed = 21.0f;
    u.back_speed = UNBOUNDED;
    u.acceleration = UNBOUNDED;
    u.air_control = 1.0f;
    u.step_height = 0.5f;
    u.probe_height = 1.8f;
    u.head_height = UNBOUNDED;
    u.max_fall_speed = 7.96f;
    u.jump_speed = 4.5f;
    u.turn_rate = 2.0f * std::numbers::pi_v<float>;
    return u;
}

namespace {

// Needs a vendor section with at least one look, as the remainder below divides by their number;
// stand_vendors checks both before calling. Items without display info are left out of the outfit.
void spawn_vendors(engine::Commands& commands, const quorvex_data::GameData& data, const BoardGame& game) {
    const files::Vendor& section = *game.rules.board.vendor;
    std::vector<std::pair<quorvex_render::character::ItemSlot, std::uint32_t>> worn;
    for (const std::uint32_t item : section.items)
        if (const auto w = quorvex_data::item_display_info_id(data, item))
            worn.emplace_back(static_cast<quorvex_render::character::ItemSlot>(w->first), w->second);
    for (std::size_t i = 0; i < game.rules.board.in_play.size(); ++i) {
        // Looks are dealt out in turn: with three looks, stand 4 gets look 1.
        const auto& look = section.looks[i % section.looks.size()];
        quorvex_render::character::CharacterKey key;
        key.race = look[0];
        key.sex = look[1];
        key.items = worn;
        StandVendor v;
        v.stand = i;
        v.board = game.rules.board.id;
        // Staggered so that neighbours do not start idling together: stands 0, 1 and 2 begin at
        // 2.0, 3.7 and 5.4 seconds.
        v.idle_timer = 2.0f + 1.7f * static_cast<float>(i);
        v.greet_timer = 3.0f;
        // Spawned parked: a figure that has never stood on the board must not arrive with the
        // effect at the world's origin before its first pose.
        commands.spawn(std::move(v), quorvex_render::loading::ModelRequest::character(std::move(key)), vendor_unit(),
                       units::Puppet{}, collision::NoCollision{},
                       engine::Transform::from_translation(glm::vec3(vendor::PARKED)), engine::Visibility::Hidden);
    }
}

// No earlier point counts as moved, which makes a new seller due for placement at once.
bool near_point(const std::optional<glm::vec3>& last, glm::vec3 now) {
    return last && glm::distance(*last, now) <= vendor::MOVED;
}

// Zero, negative and NaN values give 0; converting a negative value of -1 or less to an unsigned
// type would be undefined.
std::uint64_t cut_whole(double v) { return v > 0.0 ? static_cast<std::uint64_t>(v) : 0u; }

}  // namespace

// Works in a fixed order: advance the development scan, remove sellers that no longer match the
// board, spawn a set if none was kept, then place, turn and animate each seller. Placement is
// rationed, while turning and animation run for each seller that has a spot.
void stand_vendors(engine::Commands commands, engine::Res<engine::Time> time,
                   std::optional<engine::Res<quorvex_render::loading::OpenedInstall>> install, engine::Res<BoardGame> game,
                   engine::Res<Stage> stage, engine::Res<world::Board> board,
                   engine::Res<quorvex_render::terrain::TerrainHeights> terrain,
                   engine::Res<quorvex_render::collision::WorldCollision> collision,
                   engine::Res<quorvex_render::sight::ViewWalls> walls,
                   engine::Res<quorvex_render::water::WaterLevels> water, world::PlacedModels models,
                   world::ModelParents parents, world::PawnEntities pawn_entities, StallParts stall_parts,
                   VendorBodies vendors, PawnSpots pawns, engine::Local<std::optional<StallScan>> scan,
                   engine::Local<bool> moon_was_on, engine::MessageWriter<engine::AppExit> exit) {
    const ProfileScope profile{"stand_vendors"};
    const float now = static_cast<float>(time->elapsed_secs());
    const double elapsed = time->elapsed_secs();
    const float dt = time->delta_secs();
    const world::Board& b = board.get();
    const rules::board::BoardModel& model = game->rules.board;
    const bool scan_mode = env_set("VAKLE_STALL_SCAN");
    if (scan_mode) {
        std::optional<StallScan>& s = *scan;
        if (!s) {
            s = StallScan{0, now, false};
        } else if (s->scanned && now - s->since > vendor::SCAN_SECONDS) {
            // Goes on only after the current space was reported and SCAN_SECONDS have passed since
            // it was taken up. The new record starts unscanned, so a space whose ground is not
            // there yet is waited for.
            s = StallScan{s->space + 1, now, false};
            if (s->space >= b.positions.size()) {
                spdlog::info("scan: done");
                menu::request_exit(exit, 0);
                return print_profile(profile);
            }
        }
    }
    bool kept = false;
    for (auto [entity, v, transform, unit] : vendors) {
        const StandVendor& seen = v.get();
        // A seller stays only if it was made for this board and its stand index still exists. The
        // parts are entities of their own and must be despawned separately.
        if (seen.board == model.id && seen.stand < model.in_play.size()) {
            kept = true;
            continue;
        }
        for (const engine::Entity part : seen.parts) commands.entity(part).despawn();
        world::publish_stall_boxes(model.id, seen.stand, std::nullopt, 0);
        commands.entity(entity).despawn();
    }
    // Spawning waits until the install's data is open and the board has a space for each stand in
    // play. The run ends either way, so new sellers are first placed on a later one.
    if (!kept) {
        if (model.vendor && !model.vendor->looks.empty() && install && install->get().game_data &&
            b.stand_spaces.size() == model.in_play.size())
            spawn_vendors(commands, *install->get().game_data, game.get());
        return print_profile(profile);
    }
    const bool moon_on = stage->moon_cheer.has_value() || stage->moon_hidden.has_value();
    // True only on the run where the moon's cheer or hiding begins, so the bow below is played
    // once.
    const bool edge = moon_on && !*moon_was_on;
    *moon_was_on = moon_on;
    const ShownState& shown = game->shown;
    const bool bench = env_set("VAKLE_BENCH");
    // The placed models are listed only for a frame that places a stand (a copy of every model).
    std::optional<std::vector<world::SpawnedModel>> placed;
    const world::ModelTree tree{[&parents](engine::Entity e) -> std::optional<engine::Entity> {
                                    if (const auto p = parents.get(e)) return std::get<0>(*p).parent;
                                    return std::nullopt;
                                },
                                [&](engine::Entity e) { return pawn_entities.contains(e) || stall_parts.contains(e); }};
    std::vector<glm::vec3> pawn_points;
    for (auto [t] : pawns) pawn_points.push_back(t.translation);
    // One placement per run spreads the cost. A seller passed over keeps its old last_banner,
    // last_space and run-down timer, so it is still due next time.
    int budget = 1;
    for (auto [entity, v, transform, unit] : vendors) {
        if (v.get().board != model.id || v.get().stand >= model.in_play.size()) continue;
        const std::size_t stand = v.get().stand;
        if (stand >= b.stand_spaces.size()) continue;
        const bool scanned = scan_mode && scan->has_value() && stand == 0;
        const std::size_t space_ix = scanned ? (*scan)->space : model.in_play[stand].space;
        if (space_ix >= b.positions.size()) continue;
        const glm::vec3 space = b.positions[space_ix];
        // During a scan, or without a known banner, the space stands in for it. The difference
        // below is then zero and the fallback direction becomes +x.
        const glm::vec3 banner = scanned || stand >= b.stand_spots.size() ? space : b.stand_spots[stand];
        const glm::vec3 fallback = flat_direction(space - banner).value_or(glm::vec3{1.0f, 0.0f, 0.0f});
        // Compared with the points of the last placement, not of the last run, so a slow drift
        // adds up until it exceeds MOVED.
        const bool changed = !(near_point(v->last_banner, banner) && near_point(v->last_space, space));
        v->recheck_timer -= dt;
        const bool ground_known = quorvex_render::terrain::ground_height(*terrain, space.x, space.z).has_value();
        // Only stands that have a moon or are next in line are worth placing; the bench and scan
        // modes admit the rest.
        const bool eligible = shown.moon == stand || shown.second_moon == stand || shown.next_stand == stand || bench ||
                              scan_mode;
        if (eligible && ground_known && budget > 0 && (changed || v->recheck_timer <= 0.0f)) {
            v->recheck_timer = vendor::RECHECK;
            v->last_banner = banner;
            v->last_space = space;
            if (!placed) placed = world::spawned_models(models);
            PlacementContext context{b,
                                     *terrain,
                                     *collision,
                                     *walls,
                                     *water,
                                     world::models_near(*placed, tree, space, vendor::MODELS_RADIUS),
                                     model.vendor ? std::span<const files::Stall>(model.vendor->stalls)
                                                  : std::span<const files::Stall>{},
                                     model.vendor && model.vendor->free};
            // A copy, so the scan can swap in its own space without touching the rules game.
            rules::board::MoonStand record = model.in_play[stand];
            record.space = static_cast<rules::SpaceIx>(space_ix);
            const PlacementPass pass{context, model.id, record, space, banner, now, b.last_run,
                                     scanned ? &*scan : nullptr};
            StandVendor& own = *v;
            // The stall comes first because find_vendor_spot needs its seller point and its word
            // on whether anything changed.
            const StallChoice choice = choose_stall(own, pass, changed, commands);
            find_vendor_spot(own, pass, choice);
            --budget;
        }
        if (!v->spot) {
            transform->translation = glm::vec3(vendor::PARKED);
            continue;
        }
        const glm::vec3 spot = *v->spot;
        transform->translation = spot;
        glm::vec3 look;
        if (v->stall) {
            look = v->stall->facing;
        } else {
            const auto walk = world::nearest_walk_point(b, spot);
            // Without a stall the seller looks at the nearest point of the path, unless that is
            // within 0.3, too close to give a steady direction; then it looks at the space.
            look = walk && world::ground_distance(*walk, spot) > 0.3f ? *walk - spot : space - spot;
        }
        const glm::vec3 faces = flat_direction(look).value_or(fallback);
        v->faces = faces;
        transform->rotation = yaw_of(faces);
        // The bow takes the whole turn: `continue` skips the timers, and the idle timer is set to
        // 4 so that no idle animation cuts in soon after.
        if (edge && (shown.moon == stand || shown.second_moon == stand)) {
            unit->play_anim(vendor::BOW);
            v->idle_timer = 4.0f;
            continue;
        }
        v->idle_timer -= dt;
        v->greet_timer -= dt;
        const bool pawn_near = std::any_of(pawn_points.begin(), pawn_points.end(),
                                           [&](glm::vec3 p) { return world::ground_distance(p, spot) <= 5.0f; });
        // The greeting timer keeps falling while nobody is near, so the first pawn to come within
        // 5 is greeted at once; after that at least 14 seconds pass.
        if (v->greet_timer <= 0.0f && pawn_near) {
            unit->play_anim(vendor::WAVE);
            v->greet_timer = 14.0f;
            v->idle_timer = std::max(v->idle_timer, 4.0f);
        } else if (v->idle_timer <= 0.0f) {
            static constexpr std::uint16_t IDLE[4] = {60, 67, 66, 60};
            // Time and stand index pick the entry: at 10.0 s stand 1 gets (70 + 1) % 4 = 3, the
            // last one.
            unit->play_anim(IDLE[(cut_whole(elapsed * 7.0) + stand) % 4]);
            // The next pause is a whole 6 to 10 seconds; at 10.0 s it is 130 % 5 + 6 = 6.
            v->idle_timer = static_cast<float>(cut_whole(elapsed * 13.0) % 5 + 6);
        }
    }
    print_profile(profile);
}

void show_vendors(engine::Commands commands, engine::Res<BoardGame> game, engine::Res<Stage> stage,
                  ShownVendors vendors, PartLooks parts) {
    const auto shots = env_text("VAKLE_BENCH");
    const bool shots_mode = shots && *shots == "shots";
    const auto& view = stage->moon_view;
    // A moon counts once it is set and the camera's view is absent, is on another stand, or has
    // reached MOON_READY on this one.
    const auto ready = [&](const std::optional<rules::StandIx>& moon) {
        return moon && (!view || view->first != *moon || view->second >= vendor::MOON_READY);
    };
    const std::optional<rules::StandIx> moon = game->shown.moon, second = game->shown.second_moon;
    const bool moon_ready = ready(moon), second_ready = ready(second);
    for (auto [v, transform, visibility] : vendors) {
        const glm::vec3 at = transform.translation;
        // Tells a figure on the board from a parked one far below, so that the arrival effect is
        // not spawned out of sight.
        const bool placed = at.y > -1000.0f;
        const StandVendor& seen = v.get();
        bool show = seen.visible;
        if (shots_mode || (moon_ready && seen.stand == *moon) || (second_ready && seen.stand == *second)) {
            if (!seen.visible && placed) spawn_effect_model(commands, vendor::ARRIVAL_MODEL, at);
            // With no ready moon here and moon_hidden set, neither branch runs and the seller
            // stays as it was; it goes only once moon_hidden is clear.
            show = true;
        } else if (!stage->moon_hidden) {
            if (seen.visible && placed) spawn_effect_model(commands, vendor::ARRIVAL_MODEL, at);
            show = false;
        }
        if (seen.visible != show) v->visible = show;
        const engine::Visibility wanted = show ? engine::Visibility::Inherited : engine::Visibility::Hidden;
        visibility.set_if_neq(wanted);
        // Written in place: a part taken down this frame is simply not found.
        for (const engine::Entity part : seen.parts)
            if (auto look = parts.get(part)) std::get<0>(*look).set_if_neq(wanted);
    }
}

void moon_over_vendors(engine::Res<BoardGame> game, engine::ResMut<world::Board> board, MoonVendors vendors) {
    const std::string& id = game->rules.board.id;
    for (auto [v, transform] : vendors) {
        const world::Board& b = board.get();
        // Sellers without a stall keep the board's own moon spot. Both lists are bounds-checked
        // because both are indexed below.
        if (v.board != id || !v.stall || v.stand >= b.moon_spots.size() || v.stand >= b.stand_flags.size()) continue;
        const glm::vec3 start = transform.translation + glm::vec3{0.0f, 3.4f, 0.0f};
        // The search starts 3.4 above the seller's feet and climbs by 0.5 while the point is
        // inside a wall box. It gives up after 5, so at most ten steps are taken, and the last
        // point is used even if still inside.
        glm::vec3 p = start;
        while (p.y < start.y + 5.0f && world::inside_wall_box(p, 0.9f)) p.y += 0.5f;
        // A spot already set within 0.05 is left alone; the flag is tested first, since an unset
        // spot's distance says nothing.
        if (b.stand_flags[v.stand] && glm::distance(b.moon_spots[v.stand], p) <= 0.05f) continue;
        board->moon_spots[v.stand] = p;
        board->stand_flags[v.stand] = 1;
    }
}

}  // namespace vakle::show
