/*
 * Carries what the check reports and leans on: errors with their German texts, a status shared
 * between threads, the system clock and two file helpers. The status lives behind a mutex;
 * set_status swaps a new value in and read_status hands out a copy, so a reader holds no reference
 * into the shared state.
 */
#include "quorvex_update/status.hpp"

#include <thread>

#include "quorvex_update/check.hpp"

namespace quorvex_update {

UpdateError UpdateError::network(std::string message) {
    return {Kind::Network, std::move(message), {}};
}
UpdateError UpdateError::bad_signature() { return {Kind::BadSignature, {}, {}}; }
UpdateError UpdateError::invalid(std::string detail) {
    return {Kind::Invalid, std::move(detail), {}};
}
UpdateError UpdateError::wrong_size() { return {Kind::WrongSize, {}, {}}; }
UpdateError UpdateError::wrong_checksum() { return {Kind::WrongChecksum, {}, {}}; }
// Text and code are both kept: to_string shows the text, and a caller can still compare the code.
UpdateError UpdateError::read_only(std::error_code ec) { return {Kind::ReadOnly, io_text(ec), ec}; }
UpdateError UpdateError::io_error(std::error_code ec) { return {Kind::Io, io_text(ec), ec}; }
UpdateError UpdateError::io_error(std::error_code ec, std::string message) {
    return {Kind::Io, std::move(message), ec};
}

std::string UpdateError::to_string() const {
    switch (kind) {
        case Kind::Network: return "Netzwerk: " + text;
        case Kind::BadSignature: return "Die Update-Datei ist nicht richtig signiert";
        case Kind::Invalid: return "Die Update-Datei ist ungültig: " + text;
        case Kind::WrongSize: return "Die geladene Datei hat nicht die angekündigte Größe";
        case Kind::WrongChecksum:
            return "Die geladene Datei stimmt nicht mit der signierten Prüfsumme überein";
        case Kind::ReadOnly: return "Der Spielordner ist schreibgeschützt (" + text + ")";
        case Kind::Io: return text;
    }
    // Reached only when `kind` holds a value that no case above names.
    return text;
}

// The number is added for the two operating-system categories only: ENOENT on Linux reads "No such
// file or directory (os error 2)". For another category the number would not be an OS error.
std::string io_text(const std::error_code& ec) {
    std::string m = ec.message();
    if (ec.category() == std::generic_category() || ec.category() == std::system_category())
        m += " (os error " + std::to_string(ec.value()) + ")";
    return m;
}

Status status(const Updater& updater) {
    if (!updater.shared) return Status::NotStarted{};
    return read_status(*updater.shared);
}

// After the swap `next` holds the old value. As a parameter it outlives the lock, so its strings
// and notes are freed without the mutex held.
void set_status(SharedStatus& shared, Status next) {
    std::lock_guard lock(shared.mutex);
    if (shared.poisoned) return;  // `next` is dropped on return
    std::swap(shared.value, next);
}

// Copying the value can throw, for instance when memory runs out. The state is then marked as
// poisoned, after which reads give NotStarted and set_status drops what it is given.
Status read_status(const SharedStatus& shared) {
    std::lock_guard lock(shared.mutex);
    if (shared.poisoned) return Status::NotStarted{};
    try {
        return shared.value;
    } catch (...) {
        shared.poisoned = true;
        return Status::NotStarted{};
    }
}

std::chrono::system_clock::time_point Clock::now() { return std::chrono::system_clock::now(); }

// A duration of zero or less gives other threads a turn instead of sleeping.
bool Clock::sleep(std::chrono::milliseconds duration) {
    if (duration.count() <= 0) {
        std::this_thread::yield();
    } else {
        std::this_thread::sleep_for(duration);
    }
    return true;
}

Clock& Clock::system() {
    static Clock clock;
    return clock;
}

platform::Result<void, std::error_code> rename_retry(const std::filesystem::path& from,
                                                     const std::filesystem::path& to) {
    return rename_retry(from, to, Clock::system());
}

// Makes up to 15 tries with a 200 ms pause after a failure, so a lasting error costs about 3 s
// before the last code comes back. A missing file or folder ends it at once, since waiting would
// not bring it. The pause goes through `clock`, which lets a test run without real sleeping.
platform::Result<void, std::error_code> rename_retry(const std::filesystem::path& from,
                                                     const std::filesystem::path& to,
                                                     Clock& clock) {
    constexpr int ATTEMPTS = 15;
    std::error_code last;
    for (int attempt = 0; attempt < ATTEMPTS; ++attempt) {
        std::error_code ec;
        std::filesystem::rename(from, to, ec);
        if (!ec) return {};
        if (ec == std::errc::no_such_file_or_directory) return platform::err(ec);
        last = ec;
        clock.sleep(std::chrono::milliseconds(200));
    }
    return platform::err(last);
}

// The caller cannot tell success, a missing file and a failure apart. A folder with something in
// it stays, because remove does not descend.
void remove_quietly(const std::filesystem::path& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace quorvex_update
