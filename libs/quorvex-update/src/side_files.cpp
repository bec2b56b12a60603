/*
 * Names the files that lie beside the program and reads and writes the record of an update, along
 * with the number of a release to skip. read_file, read_state and read_skip turn a missing,
 * unreadable or malformed file into an empty value or 0, so their callers need no error path.
 * state_json writes the format that parse_state reads, and write_state puts it in place through a
 * temporary file.
 */
#include "quorvex_update/side_files.hpp"

#include <cstdio>

#include "file_io.hpp"
#include "platform/json_string.hpp"
#include "platform/utf8.hpp"
#include "quorvex_update/check.hpp"
#include "json_reader.hpp"
#include "quorvex_update/manifest.hpp"
#include "quorvex_update/status.hpp"

namespace quorvex_update {

namespace {

// Appends to the whole name and does not replace the extension: "Game.exe" becomes "Game.exe.old".
std::filesystem::path with_suffix(const std::filesystem::path& program, const char* suffix) {
    std::filesystem::path p = program;
    p += suffix;
    return p;
}

}  // namespace

SideFiles side_files(const std::filesystem::path& program) {
    return SideFiles{
        program,
        with_suffix(program, ".download"),
        with_suffix(program, ".old"),
        with_suffix(program, ".bad"),
        with_suffix(program, ".update"),
        with_suffix(program, ".lock"),
        with_suffix(program, ".skip"),
        with_suffix(program, ".came-back"),
    };
}

std::filesystem::path state_temp_path(const SideFiles& files) {
    std::filesystem::path p = files.update;
    p += ".tmp";
    return p;
}

std::optional<std::string> read_file(const std::filesystem::path& path) {
    // stdio rather than streams: a read error (a folder in the file's place) is a value.
#ifdef _WIN32
    std::FILE* f = _wfopen(path.c_str(), L"rb");
#else
    std::FILE* f = std::fopen(path.c_str(), "rb");
#endif
    if (f == nullptr) return std::nullopt;
    std::string data;
    char buf[8192];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) data.append(buf, n);
    // fread gives 0 at the end of the file and on an error alike, so the stream is asked before it
    // is closed. What was read before an error is thrown away.
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) return std::nullopt;
    return data;
}

platform::Result<State, std::string> parse_state(std::string_view text) {
    auto doc = json::parse(text);
    if (!doc) return platform::err(std::move(doc).error());
    State s;
    using json::Field;
    const Field fields[] = {
        {"from", Field::Kind::U64, true, &s.from},
        {"to", Field::Kind::U64, true, &s.to},
        {"version", Field::Kind::Text, true, &s.version},
        {"notes", Field::Kind::TextList, false, &s.notes},
        {"tries", Field::Kind::U32, true, &s.tries},
    };
    auto r = json::read_record(*doc, doc->root, "struct State", fields);
    if (!r) return platform::err(std::move(r).error());
    // The record lies beside the program where anyone may write it: its notes are held to the
    // release's rules again, the lines that break them left out and the first twelve kept.
    std::erase_if(s.notes, [](const std::string& line) { return !note_line_ok(line); });
    if (s.notes.size() > MAX_NOTES) s.notes.resize(MAX_NOTES);
    return s;
}

std::optional<State> read_state(const std::filesystem::path& path) {
    auto text = read_file(path);
    if (!text) return std::nullopt;
    auto s = parse_state(*text);
    if (!s) return std::nullopt;
    return std::move(s).value();
}

// The field order is fixed, for example {"from":1,"to":2,"version":"2.0","notes":[],"tries":0}.
// Version and notes go through append_string because they are free text; the rest are plain
// numbers.
std::string state_json(const State& state) {
    std::string out = "{\"from\":" + std::to_string(state.from) +
                      ",\"to\":" + std::to_string(state.to) + ",\"version\":";
    platform::json::append_string(out, state.version);
    out += ",\"notes\":[";
    for (std::size_t i = 0; i < state.notes.size(); ++i) {
        if (i > 0) out += ',';
        platform::json::append_string(out, state.notes[i]);
    }
    out += "],\"tries\":" + std::to_string(state.tries) + "}";
    return out;
}

// The record is written whole under the temporary name and then renamed over the old one, so a cut
// during the writing leaves the old record as it was. The temporary name lies in the same folder,
// which keeps the rename within one file system. Both failure paths remove the temporary file.
platform::Result<void, std::error_code> write_state(const SideFiles& files, const State& state) {
    auto temp = state_temp_path(files);
    if (auto w = write_whole_file(temp, state_json(state), true); !w) {
        remove_quietly(temp);
        return w;
    }
    std::error_code ec;
    std::filesystem::rename(temp, files.update, ec);
    if (ec) {
        remove_quietly(temp);
        return platform::err(ec);
    }
    return {};
}

// 0 stands for "no skip" and covers a missing file, text without digits, a foreign character and a
// number that is too large. Whitespace around the number and one leading plus sign are accepted.
std::uint64_t read_skip(const std::filesystem::path& skip) {
    auto text = read_file(skip);
    if (!text) return 0;
    std::string_view s = platform::utf8::trim(*text);  // also refuses nothing: digits follow
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return 0;
    std::uint64_t n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return 0;
        auto d = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, so n cannot wrap. With n = 1844674407370955161 a digit 5 gives
        // exactly UINT64_MAX and passes, while a digit 6 is refused.
        if (n > (UINT64_MAX - d) / 10) return 0;
        n = n * 10 + d;
    }
    return n;
}

}  // namespace quorvex_update
