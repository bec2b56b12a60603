#include "common/logfile.hpp"

#include <algorithm>
#include <chrono>
#include <deque>
#include <mutex>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <spdlog/details/file_helper.h>
#include <spdlog/details/log_msg_buffer.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

#include "common/env.hpp"
#include "quorvex_casc/config.hpp"
#include "common/settings.hpp"

namespace vakle::logfile {

namespace fs = std::filesystem;

namespace {

// Keeps copies of the lines it is given until they are taken; takes none after that.
class EarlySink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    std::vector<spdlog::details::log_msg_buffer> take() {
        std::lock_guard<std::mutex> lock(mutex_);
        open_ = false;
        return std::move(lines_);
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (open_) lines_.emplace_back(msg);
    }
    void flush_() override {}

private:
    bool open_ = true;
    std::vector<spdlog::details::log_msg_buffer> lines_;
};

std::mutex early_mutex;
std::shared_ptr<EarlySink> early_sink;

// Whether a message holds a byte that may begin a control character.
bool may_hold_controls(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto b = static_cast<unsigned char>(c);
        return b < 0x20 || b == 0x7F || b == 0xC2 || b == 0xE2;
    });
}

// The run's log file: every message with its control characters escaped, and no more than
// `cap` bytes of lines; the first line that does not fit is replaced by a note. The newest lines
// past the cap are kept, and when the file closes or the run crashes (write_kept_tail) they follow
// a note of how many were dropped, so that the file's end is what came last.
class RunLogSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    RunLogSink(const fs::path& path, std::size_t cap) : cap_(cap) { file_.open(path.string(), true); }
    ~RunLogSink() override {
        std::lock_guard<std::mutex> lock(mutex_);
        write_tail();
    }

    // The kept lines, unless a thread that holds the lock is the one that crashed.
    void write_tail_now() {
        std::unique_lock<std::mutex> lock(mutex_, std::try_to_lock);
        if (lock.owns_lock()) write_tail();
    }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        const std::string_view payload(msg.payload.data(), msg.payload.size());
        spdlog::memory_buf_t formatted;
        if (may_hold_controls(payload)) {
            const std::string escaped = escape_controls(payload);
            spdlog::details::log_msg copy = msg;
            copy.payload = escaped;
            formatter_->format(copy, formatted);
        } else {
            formatter_->format(msg, formatted);
        }
        if (written_ + formatted.size() > cap_) {
            if (dropped_++ == 0) write_note(fmt::format("log: the file reached {} bytes, later lines are dropped", cap_));
            keep(std::string(formatted.data(), formatted.size()));
            return;
        }
        file_.write(formatted);
        written_ += formatted.size();
    }
    void flush_() override { file_.flush(); }

private:
    // A line of the log's own, beyond the cap.
    void write_note(const std::string& text) {
        spdlog::details::log_msg note("log", spdlog::level::warn, text);
        spdlog::memory_buf_t formatted;
        formatter_->format(note, formatted);
        file_.write(formatted);
        file_.flush();
    }

    // The newest dropped lines, no more than TAIL_LINES of them in TAIL_BYTES.
    void keep(std::string line) {
        if (line.size() > TAIL_BYTES) return;
        kept_bytes_ += line.size();
        kept_.push_back(std::move(line));
        while (kept_.size() > TAIL_LINES || kept_bytes_ > TAIL_BYTES) {
            kept_bytes_ -= kept_.front().size();
            kept_.pop_front();
        }
    }

    void write_tail() {
        if (dropped_ == 0 || dropped_ == noted_) return;
        write_note(fmt::format("log: {} lines were dropped, the file reached {} bytes; the last {} follow", dropped_,
                               cap_, kept_.size()));
        for (const std::string& line : kept_) {
            spdlog::memory_buf_t text;
            text.append(line.data(), line.data() + line.size());
            file_.write(text);
        }
        file_.flush();
        kept_.clear();
        kept_bytes_ = 0;
        noted_ = dropped_;
    }

    spdlog::details::file_helper file_;
    std::size_t cap_;
    std::size_t written_ = 0;
    std::size_t dropped_ = 0;
    std::size_t noted_ = 0;  // dropped lines the file already has a note of
    std::deque<std::string> kept_;
    std::size_t kept_bytes_ = 0;
};

// The run's own log file, for the crash hook.
std::mutex run_sink_mutex;
std::weak_ptr<RunLogSink> run_sink;

}  // namespace

std::string escape_controls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size(); ++at) {
        const auto b = static_cast<unsigned char>(text[at]);
        if (b == '\n') {
            out += "\\n";
        } else if (b == '\r') {
            out += "\\r";
        } else if (b == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7F) {
            out += fmt::format("\\x{:02x}", b);
        } else if (b == 0xC2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[at + 1]) <= 0x9F) {
            out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[at + 1]));  // U+0080 to U+009F
            ++at;
        } else if (b == 0xE2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[at + 2]) == 0xA8 || static_cast<unsigned char>(text[at + 2]) == 0xA9)) {
            out += static_cast<unsigned char>(text[at + 2]) == 0xA8 ? "\\u{2028}" : "\\u{2029}";
            at += 2;
        } else {
            out += text[at];
        }
    }
    return out;
}

void keep_early_lines() {
    auto sink = std::make_shared<EarlySink>();
    {
        std::lock_guard<std::mutex> lock(early_mutex);
        early_sink = sink;
    }
    spdlog::apply_all([&](const std::shared_ptr<spdlog::logger>& l) { l->sinks().push_back(sink); });
    if (auto l = spdlog::default_logger(); l && spdlog::get(l->name()) != l) l->sinks().push_back(sink);
}

std::size_t write_early_lines(const std::shared_ptr<spdlog::sinks::sink>& sink) {
    std::shared_ptr<EarlySink> early;
    {
        std::lock_guard<std::mutex> lock(early_mutex);
        early = std::move(early_sink);
    }
    if (!early) return 0;
    const auto lines = early->take();
    if (!sink) return 0;
    for (const auto& line : lines) sink->log(line);
    sink->flush();
    return lines.size();
}

void flush_all() {
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    if (auto l = spdlog::default_logger()) l->flush();
}

void flush_every_second() { spdlog::flush_every(std::chrono::seconds(1)); }

void write_kept_tail() {
    std::shared_ptr<RunLogSink> sink;
    {
        std::unique_lock<std::mutex> lock(run_sink_mutex, std::try_to_lock);
        if (!lock.owns_lock()) return;
        sink = run_sink.lock();
    }
    if (sink) sink->write_tail_now();
}

std::string_view log_name() { return env_set("VAKLE_SNAP_HELPER") ? "place-picture" : "kelvoru-vakle"; }

fs::path log_folder() { return quorvex_casc::config::app_dir(settings::APP_NAME) / "logs"; }

std::optional<LogFile> open_log_file(const fs::path& folder, std::string_view name, std::size_t cap) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) return std::nullopt;
    // The earlier run's file is kept as ".old.log". One that cannot be moved although it is there
    // is another copy's, still open (Windows moves no file in use): this copy takes the next name,
    // "<name>-2.log" and on, so that it never truncates a live log.
    fs::path path;
    for (std::size_t copy = 1;; ++copy) {
        if (copy > LOG_COPIES) return std::nullopt;
        const std::string stem = copy == 1 ? std::string(name) : fmt::format("{}-{}", name, copy);
        path = folder / (stem + ".log");
        fs::rename(path, folder / (stem + ".old.log"), ec);
        std::error_code missing;
        if (!ec || !fs::exists(fs::symlink_status(path, missing))) break;  // moved, or none there
    }
    try {
        auto sink = std::make_shared<RunLogSink>(path, cap);
        {
            std::lock_guard<std::mutex> lock(run_sink_mutex);
            run_sink = sink;
        }
        return LogFile{path, std::move(sink)};
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<LogFile> open_run_log() {
    auto file = open_log_file(log_folder(), log_name());
    write_early_lines(file ? file->sink : nullptr);
    return file;
}

std::optional<fs::path> write_log_before_exit() {
    auto file = open_run_log();
    if (!file) return std::nullopt;
    return file->path;
}

}  // namespace vakle::logfile
