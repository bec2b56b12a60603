/*
 * Checks what UnitMode's factories build: a fixed numeric tag each, the caller's gait for path and
 * steer but GAIT_WALK for idle and held, and inequality of two steer values that differ only in
 * direction.
 */
#include <gtest/gtest.h>

#include "quorvex_render/units.hpp"

namespace quorvex_render::units {
namespace {

TEST(UnitMode, TagsAreFixedNumbersAndGaitComesFromThePayload) {
    struct Case {
        UnitMode mode;
        uint8_t tag;
        uint8_t gait;
    };
    const Case cases[] = {
        {UnitMode::idle(), 0, GAIT_WALK},
        {UnitMode::path(GAIT_RUN, {1.0f, 2.0f, 3.0f}), 1, GAIT_RUN},
        {UnitMode::path(GAIT_WALK, {}), 1, GAIT_WALK},
        {UnitMode::steer(GAIT_RUN, {0.0f, 0.0f, -1.0f}), 2, GAIT_RUN},
        {UnitMode::held(), 3, GAIT_WALK},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(static_cast<uint8_t>(c.mode.tag()), c.tag);
        // int() prints the tag as a number; a uint8_t streams as a character.
        EXPECT_EQ(c.mode.gait(), c.gait) << int(c.tag);
    }
    EXPECT_NE(UnitMode::steer(GAIT_RUN, {1.0f, 0.0f, 0.0f}), UnitMode::steer(GAIT_RUN, {0.0f, 0.0f, 1.0f}));
}

}  // namespace
}  // namespace quorvex_render::units
