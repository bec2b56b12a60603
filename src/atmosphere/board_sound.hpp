// The board's own audio state: the sounds it keeps playing or fading, its music schedule and the
// quiet the podium asks for. The atmosphere's board audio system owns and drives it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/entity.hpp"

namespace vakle::atmosphere {

enum class SinkKind : std::uint8_t { Music = 0, Bed = 1, Once = 2 };

// One board sound that is playing or fading.
struct BoardSink {
    std::optional<engine::Entity> measured_player;  // the player whose loudness was measured last
    float own_volume = 1.0f;                        // the sound's own loudness measured from it
    engine::Entity sound;                           // carries the PlaySound request
    float base_volume = 1.0f;                       // the tune's volume
    float level = 0.0f;                             // current fade level, 0..1
    float target = 0.0f;                            // 1 on, 0 off
    float age = 0.0f;                               // seconds since created
    SinkKind kind = SinkKind::Music;
    std::uint8_t channel = 0;  // 0 effects, 1 music, 2 ambience
};

// Resource: the board audio.
struct BoardSound {
    std::string board;
    std::vector<BoardSink> sinks;
    std::optional<float> swell;  // seconds since the music swell began
    std::uint64_t next_tune = 0;
    std::uint64_t random_state = 0x5EA51DE5;
    float next_music_at = 0.0f;
    float next_sound_at = 0.0f;
    float hush = 0.0f;  // seconds of quiet left, set by the podium ceremony
    float duck = 1.0f;  // current duck level of music and beds
    bool sounding = false;
};

}  // namespace vakle::atmosphere
