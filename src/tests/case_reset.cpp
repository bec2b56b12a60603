// The cases of a test program share one process: process-wide state one case leaves behind is
// reset before the next case starts.
#include <gtest/gtest.h>

#include "crashreport/report.hpp"
#include "hud/text.hpp"

namespace {

class GameCaseReset final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        // The face-button pictures are handles into the asset store of the application that
        // loaded them first.
        vakle::hud::FACE_PICTURES.clear();
        // The signed-in names a case's session noted for the crash report.
        vakle::crashreport::forget_player_names();
    }
};

const bool game_case_reset_listening = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new GameCaseReset);
    return true;
}();

}  // namespace
