// The frame step the minigame tests advance their clocks by.
#pragma once

namespace vakle::minigame {

inline constexpr float DT = 1.0f / 60.0f;

}  // namespace vakle::minigame
