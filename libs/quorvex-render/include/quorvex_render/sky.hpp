// The clock of the world's day.
#pragma once

namespace quorvex_render::sky {

// Hour of the day (0 to 24) and how many hours pass per second of frame time.
struct TimeOfDay {
    float hour = 12.0f;
    float speed = 0.0f;
};

}  // namespace quorvex_render::sky
