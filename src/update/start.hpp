// The update check of every start, its outcome kept as a resource, and the log line about it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "common/program_file.hpp"
#include "engine/app.hpp"
#include "engine/system.hpp"
#include "quorvex_update/start.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::update {

// This program's release number: the build stamp the updater compares.
inline constexpr std::uint64_t RELEASE = build::RELEASE;

// Resource: the outcome of this start's check (never `RolledBack`: that start has ended).
struct StartCheck {
    quorvex_update::StartOutcome outcome;
};

// The start check with the side files of the program file taken at start; a helper run
// (VAKLE_SNAP_HELPER) neither counts a start nor consumes a rollback. None when this start must
// end: the previous version has been put back and started. When the program file is unknown the
// outcome is `Nothing`.
std::optional<quorvex_update::StartOutcome> check_at_start(const ProgramFile& program);
std::optional<quorvex_update::StartOutcome> check_at_start(const std::optional<std::filesystem::path>& program,
                                                            quorvex_update::StartRole role);

// Start-up system: one line about a first start of a new version or a start after a rollback.
void report_start_check(std::optional<engine::Res<StartCheck>> check);

}  // namespace vakle::update
