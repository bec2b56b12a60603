#include "quorvex_update/start.hpp"

#include "file_io.hpp"
#include "json_reader.hpp"
#include "log.hpp"
#include "platform/os/process.hpp"
#include "platform/utf8.hpp"
#include "quorvex_update/check.hpp"

namespace quorvex_update {

std::string clean_version(std::string_view text) {
    std::string out;
    for (char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '.' || c == '+' || c == '-';
        if (!keep) continue;
        out += c;
        if (out.size() == 24) break;
    }
    return out;
}

StartOutcome check_start(const SideFiles& files, std::uint64_t build_stamp, StartRole role) {
    return check_start(files, build_stamp, role, Clock::system());
}

StartOutcome check_start(const SideFiles& files, std::uint64_t build_stamp, StartRole role,
                         Clock& clock) {
    if (build_stamp == 0 || role == StartRole::Helper) return StartOutcome::Nothing{};

    remove_quietly(files.bad);
    if (!lock_is_fresh(files.lock, clock.now())) remove_quietly(files.download);

    if (auto note = read_file(files.came_back); note && platform::utf8::is_valid(*note)) {
        remove_quietly(files.came_back);
        remove_quietly(files.update);
        return StartOutcome::CameBack{clean_version(*note)};
    }

    auto state = read_state(files.update);
    if (!state) {
        // A record that exists but cannot be read may belong to a swap that was cut
        // short; the replaced program then stays until a confirmation removes it.
        std::error_code ec;
        bool record_left = std::filesystem::exists(files.update, ec) ||
                           std::filesystem::exists(state_temp_path(files), ec);
        if (!record_left) remove_quietly(files.old);
        return StartOutcome::Nothing{};
    }
    if (state->to != build_stamp) {
        remove_quietly(files.update);
        return StartOutcome::Nothing{};
    }

    ++state->tries;
    auto keep_on_trial = [&]() -> StartOutcome {
        (void)write_state(files, *state);
        return StartOutcome::OnTrial{*state};
    };
    if (state->tries < ROLLBACK_AFTER_TRIES) return keep_on_trial();

    std::error_code ec;
    if (!std::filesystem::exists(files.old, ec)) return keep_on_trial();
    logger()->warn("update: {} did not get going in {} starts, back to the old one", state->version,
                   state->tries - 1);
    if (!rename_retry(files.program, files.bad, clock)) return keep_on_trial();
    if (!rename_retry(files.old, files.program, clock)) {
        (void)rename_retry(files.bad, files.program, clock);
        return keep_on_trial();
    }
    (void)write_whole_file(files.skip, std::to_string(state->to), false);
    (void)write_whole_file(files.came_back, state->version, false);
    remove_quietly(files.update);
    if (auto started = start_program(files.program); !started) {
        logger()->warn("update: the old version did not start ({})", io_text(started.error()));
    }
    return StartOutcome::RolledBack{state->version};
}

void confirm_new_version(const SideFiles& files) {
    std::error_code ec;
    if (std::filesystem::exists(files.update, ec)) {
        logger()->info("update: the new version runs, the old one goes");
        remove_quietly(files.update);
    }
    remove_quietly(state_temp_path(files));
    remove_quietly(files.old);
}

platform::Result<void, std::error_code> start_program(const std::filesystem::path& program) {
    return platform::os::start_detached(program, platform::os::own_arguments());
}

}  // namespace quorvex_update
