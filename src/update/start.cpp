/*
 * Runs the updater's check for this start and reports its outcome. The player or helper role is
 * settled first, then the path overload asks quorvex_update; an empty result tells the caller to
 * stop, while a filled one is what StartCheck holds for report_start_check and the update screens.
 */
#include "update/start.hpp"

#include <spdlog/spdlog.h>

#include "common/build_id.hpp"
#include "engine/plugins.hpp"
#include "common/env.hpp"
#include "quorvex_update/side_files.hpp"

namespace vakle::update {

std::optional<quorvex_update::StartOutcome> check_at_start(const std::optional<std::filesystem::path>& program,
                                                            quorvex_update::StartRole role) {
    // A filled optional with a default outcome, not nullopt: nullopt would end the start just
    // because the path is unknown.
    if (!program) return std::optional<quorvex_update::StartOutcome>(std::in_place);  // Nothing
    auto outcome = quorvex_update::check_start(quorvex_update::side_files(*program), RELEASE, role);
    if (outcome.is<quorvex_update::StartOutcome::RolledBack>()) return std::nullopt;
    return outcome;
}

std::optional<quorvex_update::StartOutcome> check_at_start(const ProgramFile& program) {
    const auto role = env_set("VAKLE_SNAP_HELPER") ? quorvex_update::StartRole::Helper
                                                   : quorvex_update::StartRole::Player;
    return check_at_start(program.path, role);
}

void report_start_check(std::optional<engine::Res<StartCheck>> check) {
    // Without the resource there is nothing to report. Outcomes other than a trial or a return to
    // the old version are passed over silently.
    if (!check) return;
    const auto& outcome = (*check)->outcome;
    if (const auto* trial = outcome.get<quorvex_update::StartOutcome::OnTrial>()) {
        engine::log_target("vakle::update")
            ->info("update: first starts of {} (release {}, build {})", trial->state.version, RELEASE, build_id());
    } else if (const auto* back = outcome.get<quorvex_update::StartOutcome::CameBack>()) {
        engine::log_target("vakle::update")
            ->warn("update: {} did not get going, the old version (release {}) is back", back->version, RELEASE);
    }
}

}  // namespace vakle::update
