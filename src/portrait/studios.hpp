// The portrait studios: one small scene per seat far outside the map, with the seat's hero, a
// backdrop and a camera that renders into the seat's portrait image; the hero is framed from
// its attachment points, and the picture is kept once everything of the model has arrived.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <glm/glm.hpp>

#include "engine/app.hpp"
#include "portrait/portraits.hpp"
#include "quorvex_formats/m2.hpp"
#include "quorvex_render/anim/animator.hpp"
#include "quorvex_render/model/loaded.hpp"

namespace vakle::portrait {

inline constexpr float STUDIO_REST = 0.3f;        // seconds the hero list must rest
inline constexpr std::uint32_t SETTLED_FRAMES = 8;
inline constexpr float TIME_LIMIT = 20.0f;        // seconds from set-up
inline constexpr std::uint32_t CAPTURE_FRAMES = 3;
inline constexpr float TAN_HALF_VIEW = 0.15113522f;

// Where seat s's studio stands.
glm::vec3 studio_position(std::uint32_t seat);

// The seat heroes with the VAKLE_DEV_PORTRAITS_OF override: each number piece takes the next
// seat; below 16 it becomes that seat's hero, 16 or more uses the seat up; beyond four ignored.
std::array<std::uint32_t, 4> hero_list(std::array<std::uint32_t, 4> seats, std::optional<std::string_view> override_text);

// Notes a changed list with its time; true when studios may be built now (game data open, a
// pawn present, the list at rest for 0.3 s).
bool studios_due(Portraits& portraits, const std::array<std::uint32_t, 4>& list, float now, bool data_open,
                 bool pawns);

// Puts a hero's model request on the model entity.
using HeroModel = std::function<void(engine::World&, engine::Entity, std::uint32_t hero)>;

// Rebuilds the studio of every seat whose hero is not the one its portrait was made for.
void build_studios(engine::World& world, Portraits& portraits, const std::array<std::uint32_t, 4>& list, float now,
                   const HeroModel& hero_model);

// System (first of the portrait chain); a missing clock or rules game is an error.
platform::Result<void, engine::Error> set_up_studios(engine::World& world);

// The engine-space world position of an attachment point of a spawned model.
glm::vec3 attachment_position(const quorvex_render::model::LoadedModel& model,
                              const quorvex_render::anim::M2Animator& animator, const glm::mat4& model_to_world,
                              const quorvex_formats::m2::Attachment& attachment);

// Camera and backdrop placement for a helm point H, with the heights of the head top and chest.
struct Framing {
    glm::vec3 camera{0.0f};
    glm::vec3 look_at{0.0f};
    glm::vec3 backdrop{0.0f};
    float backdrop_size = 0.0f;
    float distance = 0.0f;
    float span = 0.0f;
};
// None while the helm point is not above 0.4.
std::optional<Framing> frame_hero(glm::vec3 helm, std::optional<float> top, std::optional<float> chest);

// Whether a descendant of the model entity is a model request not yet spawned or failed, or an
// attachment not yet attached.
bool still_loading(const engine::World& world, engine::Entity model);

// "portrait-<seat>-<name in lower case>.png".
std::string portrait_file(std::uint32_t seat, std::string_view name);

// The picture writer of VAKLE_DEV_PORTRAITS: asked for seat and file path when a picture is taken.
using PictureRequest = std::function<void(std::uint32_t seat, const std::string& file)>;

// One frame of every studio: frame, decide, capture and remove; the lights go with the last studio.
void step_studios_at(engine::World& world, Portraits& portraits, float now, std::uint32_t pending_pipelines,
                     const PictureRequest& picture);

// System (third of the portrait chain).
void step_studios(engine::World& world);

}  // namespace vakle::portrait
