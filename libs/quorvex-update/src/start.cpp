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

namespace {

// The step's operation, unless the step hook fails it first.
template <class Op>
bool step_done(std::string_view name, Op&& op) {
    if (step_fault(name)) return false;
    return static_cast<bool>(op());
}

// Files of loads and lock take-overs that a copy cut short: "<download>-<id>", "<lock>.stale-<id>".
void remove_left_over_loads(const SideFiles& files) {
    const std::string load = files.download.filename().string() + "-";
    const std::string aside = files.lock.filename().string() + ".stale-";
    std::error_code ec;
    const std::filesystem::path folder = files.program.parent_path().empty() ? "." : files.program.parent_path();
    for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.rfind(load, 0) == 0 || name.rfind(aside, 0) == 0) remove_quietly(it->path());
    }
}

// Puts ".old" back as the program and keeps the failed one as ".bad". On POSIX ".bad" is a
// second name of the failed program's file and one rename replaces it, so there is always a
// program under its name. On Windows the running program must be renamed first; a failed second
// rename moves it back, and when that fails too both stay where they are (".old", ".bad").
bool put_old_back(const SideFiles& files, Clock& clock) {
#ifndef _WIN32
    if (!step_done("keep-bad", [&] { return link_or_copy(files.program, files.bad); })) return false;
    if (!step_done("old-into-place", [&] { return rename_retry(files.old, files.program, clock); })) {
        remove_quietly(files.bad);
        return false;
    }
#else
    if (!step_done("program-to-bad", [&] { return rename_retry(files.program, files.bad, clock); })) return false;
    if (!step_done("old-into-place", [&] { return rename_retry(files.old, files.program, clock); })) {
        (void)step_done("restore-bad", [&] { return rename_retry(files.bad, files.program, clock); });
        return false;
    }
#endif
    return true;
}

}  // namespace

StartOutcome check_start(const SideFiles& files, std::uint64_t build_stamp, StartRole role) {
    return check_start(files, build_stamp, role, Clock::system());
}

StartOutcome check_start(const SideFiles& files, std::uint64_t build_stamp, StartRole role,
                         Clock& clock) {
    if (build_stamp == 0 || role == StartRole::Helper) return StartOutcome::Nothing{};

    // ".bad" goes only beside a program: it is never the last runnable copy that is removed.
    std::error_code ec;
    if (std::filesystem::exists(files.program, ec)) remove_quietly(files.bad);
    if (!lock_is_fresh(files.lock, clock.now())) {
        remove_quietly(files.download);
        remove_left_over_loads(files);
    }

    if (auto note = read_file(files.came_back); note && platform::utf8::is_valid(*note)) {
        remove_quietly(files.came_back);
        remove_quietly(files.update);
        return StartOutcome::CameBack{clean_version(*note)};
    }

    auto state = read_state(files.update);
    if (!state) {
        // A record that exists but cannot be read may belong to a swap that was cut
        // short; the replaced program then stays until a confirmation removes it.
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

    if (!std::filesystem::exists(files.old, ec)) return keep_on_trial();
    logger()->warn("update: {} did not get going in {} starts, back to the old one", state->version,
                   state->tries - 1);
    // The skip record goes first: a rollback cut after it has put the old program back must not
    // leave the failed release to be offered and put on trial again.
    (void)write_whole_file(files.skip, std::to_string(state->to), true);
    if (!put_old_back(files, clock)) {
        remove_quietly(files.skip);
        return keep_on_trial();
    }
    (void)step_done("note-came-back", [&] { return write_whole_file(files.came_back, state->version, true); });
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
