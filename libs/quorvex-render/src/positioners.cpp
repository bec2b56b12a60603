// Positioned kit models: the frame of a source figure and the script of up to four states that
// moves, turns and scales the model.
#include <algorithm>

#include "log.hpp"
#include "quorvex_render/spells.hpp"

namespace quorvex_render::spells {

namespace {

// Marks an entry that names no destination; destination_of turns it into nullopt, and such an
// entry never moves or turns towards anything.
constexpr uint32_t NO_DESTINATION = 0xFFFFFFFF;
constexpr uint32_t VALUE_IS_ATTACHMENT = 1;
// Height added when no attachment point resolves. It is multiplied by the figure's scale, so a
// figure at scale 2 is raised by 2.4.
constexpr float ORIGIN_RAISE = 1.2f;
// Compared with a squared length, so the turn needs a distance above 0.01.
constexpr float MIN_TURN_DISTANCE_SQ = 0.0001f;

// The state points into the Positioned it was found in, so it is usable only while that
// component's states stay unchanged. A null state means there is nothing to play, and t runs from
// 0 to 1 within the state.
struct Progress {
    const sv::PositionerState* state = nullptr;
    float t = 0.0f;
};

// Walks the states that are present, summing durations until elapsed falls inside one. With
// durations 2 and 3 and elapsed 3, the first state is passed and the second gives t = (3 - 2) / 3,
// about 0.33.
Progress current_state(const Positioned& p) {
    std::vector<const sv::PositionerState*> states;
    for (const auto& s : p.positioner.states)
        if (s) states.push_back(&*s);
    if (states.empty()) return {};
    auto duration = [&](const sv::PositionerState& s) {
        // A percentage is taken of the whole lifetime: 25 with a lifetime of 8 lasts 2.
        return s.end_life_percent ? s.end_life / 100.0f * p.lifetime : s.end_life;
    };
    float sum = 0.0f;
    for (std::size_t i = 0; i < states.size(); ++i) {
        const float d = duration(*states[i]);
        const bool last = i + 1 == states.size();
        // A state without duration is skipped, which also keeps the division below from dividing
        // by zero. As the last state it is held at t = 0.
        if (d <= 0.0f) {
            if (last) return {states[i], 0.0f};
            continue;
        }
        // The last state is taken however late it is, and the clamp then holds it at t = 1.
        if (last || p.elapsed < sum + d) return {states[i], std::clamp((p.elapsed - sum) / d, 0.0f, 1.0f)};
        sum += d;
    }
    return {};
}

// f: the curve at t for an entry with a curve, else t.
float along(const sv::PositionerEntry& entry, float t) { return entry.curve ? entry.curve->evaluate(t) : t; }

}  // namespace

EntrySource source_of(const sv::PositionerEntry& entry) {
    return {entry.src_type_kind, entry.src_type_value, entry.src_val_type, entry.src_val};
}

std::optional<EntrySource> destination_of(const sv::PositionerEntry& entry) {
    if (entry.dst_type_kind == NO_DESTINATION) return std::nullopt;
    return EntrySource{entry.dst_type_kind, entry.dst_type_value, entry.dst_val_type, entry.dst_val};
}

// Resolves a source to rotation, position and scale in world space. An unknown kind or an entity
// without a world transform gives a frame that is not found, which callers must test before using
// it.
Frame source_frame(const EntrySource& source, engine::Entity caster, engine::Entity target, const Figures& figures) {
    engine::Entity entity;
    switch (source.kind) {
        case EntrySource::Caster: entity = caster; break;
        case EntrySource::Target: entity = target; break;
        case EntrySource::Other:
            detail::logger("quorvex_render::spells")->debug("positioner: unit kind {} taken as the caster", source.raw);
            entity = caster;
            break;
        default: return {};
    }
    auto world = figures.world.get(entity);
    if (!world) return {};
    const engine::Transform placed = engine::Transform::from_matrix(std::get<0>(*world).matrix);
    Frame frame{true, placed.rotation, placed.translation, 1.0f};
    // The scale comes from the root of the figure's spawned model, not from the entity itself, and
    // stays 1 while there is no such model.
    if (auto spawned = figures.spawned.get(entity))
        if (auto model_world = figures.world.get(std::get<0>(*spawned).root))
            frame.scale = engine::Transform::from_matrix(std::get<0>(*model_world).matrix).scale.x;
    if (source.value_type == VALUE_IS_ATTACHMENT && static_cast<int32_t>(source.value) != -1) {
        const int32_t value = static_cast<int32_t>(source.value);
        // Attachments are tried in order and the first that resolves wins. If none does, the
        // raised origin is used; a value of -1 skips all this and keeps the plain origin.
        const std::vector<int32_t> tries = value == 57 ? std::vector<int32_t>{57, 12, 34} : std::vector<int32_t>{value, 34};
        std::optional<glm::vec3> point;
        for (int32_t id : tries)
            if ((point = attachment_position(entity, id, figures))) break;
        frame.position = point ? *point : frame.position + glm::vec3(0.0f, ORIGIN_RAISE * frame.scale, 0.0f);
    }
    return frame;
}

void place_positioned(std::optional<engine::Res<engine::Time>> time,
                      engine::Query<Positioned, engine::Transform, engine::Visibility> parts, SpawnedModels spawned,
                      WorldTransforms world, Models models) {
    const float dt = time ? (*time)->delta_secs() : 0.0f;
    const Figures figures{spawned, models, world};
    for (auto [positioned, transform, visibility] : parts) {
        // The clock advances each frame, so it is written without flagging the component as
        // changed.
        Positioned& p = positioned.bypass_change_detection();
        p.elapsed += dt;
        const Progress now = current_state(p);
        if (!now.state) continue;
        // The caster's frame is needed even when the entries name only the target. Without it the
        // part keeps its last transform and visibility, though its clock has already advanced.
        const Frame fallback = source_frame(EntrySource{EntrySource::Caster}, p.caster, p.target, figures);
        if (!fallback.found) continue;
        const float t = now.t;

        glm::vec3 position = fallback.position;
        if (const auto& entry = now.state->position) {
            // A missing source leaves the caster's position as the start, and a missing
            // destination leaves the part at the start.
            const Frame from = source_frame(source_of(*entry), p.caster, p.target, figures);
            if (from.found) position = from.position;
            const auto to_source = destination_of(*entry);
            const Frame to = to_source ? source_frame(*to_source, p.caster, p.target, figures) : Frame{};
            if (to.found) {
                const float f = along(*entry, t);
                switch (entry->style) {
                    case 2:
                    case 5:
                    case 7: position = position * (1.0f - f) + to.position * f; break;
                    case 3:
                        // The straight path gets an arc that is zero at both ends and peaks at
                        // param_a when f = 0.5. With param_a = 2 and f = 0.25 the lift is 4 * 2 *
                        // 0.25 * 0.75 = 1.5.
                        position = position * (1.0f - f) + to.position * f +
                                   glm::vec3(0.0f, 4.0f * entry->param_a * f * (1.0f - f), 0.0f);
                        break;
                    default: break;
                }
            }
        }

        glm::quat rotation = fallback.rotation;
        if (const auto& entry = now.state->rotation) {
            // Faces the destination from the position worked out above, so position has to be
            // settled first. When the two nearly coincide there is no usable direction and the
            // caster's rotation stays.
            if (entry->style == 10) {
                const auto to_source = destination_of(*entry);
                const Frame to = to_source ? source_frame(*to_source, p.caster, p.target, figures) : Frame{};
                const glm::vec3 d = to.position - position;
                if (to.found && glm::dot(d, d) > MIN_TURN_DISTANCE_SQ) {
                    engine::Transform look;
                    look.look_at(d);
                    rotation = look.rotation;
                }
            } else {
                const Frame from = source_frame(source_of(*entry), p.caster, p.target, figures);
                if (from.found) {
                    rotation = from.rotation;
                } else {
                    // The caster's rotation is captured the first time the source is missing and
                    // reused from then on, so later turns of the caster do not turn the part.
                    if (!p.held_rotation) p.held_rotation = fallback.rotation;
                    rotation = *p.held_rotation;
                }
            }
        }

        float scale = fallback.scale;
        if (const auto& entry = now.state->scale) {
            if (entry->style == 5 && entry->param_a > 0.0f) {
                // A negative curve value is cut to 0 so the model never turns inside out; without
                // a curve the scale is constant over the state.
                scale = entry->param_a * (entry->curve ? std::max(entry->curve->evaluate(t), 0.0f) : 1.0f);
            } else {
                const Frame from = source_frame(source_of(*entry), p.caster, p.target, figures);
                // A missing source gives 1 here, not the caster's scale.
                scale = from.found ? from.scale : 1.0f;
            }
        }

        engine::Transform placed;
        placed.rotation = rotation * p.base.rotation;
        // The base offset is scaled and turned with the frame: an offset of 1 along X at scale 2
        // ends up 2 away along the turned X axis.
        placed.translation = position + rotation * (scale * p.base.translation);
        placed.scale = scale * p.base.scale;
        transform.set_if_neq(placed);
        // Compared first, so visibility is written only when it differs.
        if (visibility.get() != engine::Visibility::Inherited) *visibility = engine::Visibility::Inherited;
    }
}

}  // namespace quorvex_render::spells
