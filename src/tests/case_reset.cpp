// The cases of a test program share one process: process-wide state one case leaves behind is
// reset before the next case starts.
#include <gtest/gtest.h>

#include "hud/text.hpp"

namespace {

class GameCaseReset final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // The face-button pictures are handles into the asset store of the application that
        // loaded them first.
        vakle::hud::FACE_PICTURES.clear();
    }
};

const bool game_case_reset_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GameCaseReset);
    return true;
}();

}  // namespace
