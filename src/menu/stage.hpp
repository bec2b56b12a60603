// The hero stage (the spot near the start where the hero models stand, chosen once per ready
// board, and the direction it is seen from) and the waiting marks of the minigame cards.
#pragma once

#include <optional>
#include <span>
#include <string>

#include <glm/vec3.hpp>

#include "engine/system.hpp"
#include "engine/transform.hpp"
#include "menu/state.hpp"
#include "menu/widgets.hpp"
#include "quorvex_render/collision.hpp"
#include "quorvex_render/sight.hpp"
#include "quorvex_render/terrain.hpp"
#include "show/match.hpp"
#include "snapshot/painter.hpp"
#include "world/board.hpp"

namespace vakle::menu {

// The chosen stage: position, the angle it is seen from, its score.
struct HeroStage {
    glm::vec3 spot{0.0f};
    float yaw = 0.0f;
    float score = 0.0f;
    friend bool operator==(const HeroStage&, const HeroStage&) = default;
};

// The best stage around the start position (the start itself, yaw 0, score 0 when no candidate
// survives).
HeroStage find_hero_stage(glm::vec3 start, const quorvex_render::terrain::TerrainHeights* terrain,
                          const quorvex_render::collision::CollisionStore* collision,
                          const quorvex_render::sight::ViewWalls* walls);

// Every frame: chooses the stage once the board world is ready and `stage_turn` is clear.
void place_hero_stage(std::optional<engine::ResMut<TitleMenu>> menu, std::optional<engine::Res<world::SetUpState>> setup,
                      std::optional<engine::Res<world::Board>> board, std::optional<engine::Res<show::BoardGame>> game,
                      std::optional<engine::Res<quorvex_render::terrain::TerrainHeights>> terrain,
                      std::optional<engine::Res<quorvex_render::collision::WorldCollision>> collision,
                      std::optional<engine::Res<quorvex_render::sight::ViewWalls>> walls);

// Every frame: a card's waiting mark shows exactly while the painter paints that card's minigame.
void show_card_waits(std::optional<engine::Res<snapshot::Painter>> painter,
                     engine::Query<const CardWait, engine::ui::UiVisibility> marks);

}  // namespace vakle::menu
