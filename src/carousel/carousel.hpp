// The minigame carousel: a dimmed overlay whose strip of minigame cards races by and stops on the
// round's chosen minigame. The show builds and removes it; `spin_carousel` animates it.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>

#include "engine/entity.hpp"
#include "engine/system.hpp"
#include "engine/time.hpp"
#include "engine/ui/ui.hpp"
#include "minigame/kinds.hpp"
#include "snapshot/snapshots.hpp"
#include "world/board.hpp"

namespace vakle::carousel {

// Resource: exists exactly while a carousel is on screen.
struct Carousel {
    std::uint32_t last_centre = std::numeric_limits<std::uint32_t>::max();  // card under the middle at the last tick
    engine::Entity root;   // the overlay; despawning it removes the whole carousel
    engine::Entity strip;  // the row of cards whose left offset moves
    engine::Entity title;  // the heading text
    float elapsed = 0.0f;  // seconds spinning
    minigame::MgKind kind = minigame::MgKind::Kloppe;
    bool done = false;     // stopped, final sound played
};

// On each card: its index in the strip; card i shows kind i mod 15.
struct CarouselCard {
    std::uint32_t index = 0;
};

inline constexpr float CARD_WIDTH = 210.0f;
inline constexpr float CARD_GAP = 16.0f;
inline constexpr float CARD_STEP = CARD_WIDTH + CARD_GAP;
inline constexpr float WINDOW_WIDTH = 1130.0f;
inline constexpr float SPIN_START = 0.6f;  // the strip stands still until then
inline constexpr float SPIN_END = 4.0f;    // the strip stops, final sound, gold card
inline constexpr std::uint32_t TICK_KIT = 852;
inline constexpr std::uint32_t STOP_KIT = 888;

// The index of the card that stops under the middle: 45 + kind.
std::uint32_t target_card(minigame::MgKind kind);
// The strip's full travel in px: 226 x target - 457.
float full_distance(minigame::MgKind kind);

// Builds the carousel for the chosen kind through deferred commands, `Carousel` included; the
// cards show the kinds' place pictures from `pictures` when it holds them.
void spawn_carousel(engine::Commands& commands, minigame::MgKind kind, const snapshot::Snapshots* pictures);
// Despawns the overlay with all its children and removes `Carousel`, both deferred.
void despawn_carousel(engine::Commands& commands, const Carousel& carousel);

// Every frame while `Carousel` exists: moves the strip, ticks per card passing the middle, stops at
// 4 s with the final sound, the heading and the pulsing gold card; tears down when the game is not
// begun.
void spin_carousel(engine::Commands commands, engine::Res<engine::Time> time,
                   std::optional<engine::ResMut<Carousel>> carousel,
                   std::optional<engine::Res<world::SetUpState>> board,
                   engine::Query<engine::ui::Node> nodes,
                   engine::Query<const CarouselCard, engine::ui::BorderColor, engine::ui::UiTransform> cards,
                   engine::Query<engine::ui::Text> texts);

}  // namespace vakle::carousel
