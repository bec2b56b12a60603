/*
 * Finds the settings file and the game folder, and writes the chosen game folder back to the
 * settings. find_settings_file decides which file counts, app_dir builds on it, and save_wow_dir
 * uses both to pick the file it edits. find_install_in_registry passes what it reads through
 * retail_dir, so a stale registry entry is dropped instead of returned. Saving edits the text line
 * by line and leaves other lines as they were.
 */
#include <fstream>
#include <system_error>

#include "platform/os/files.hpp"
#include "platform/os/paths.hpp"
#include "platform/os/registry.hpp"
#include "platform/toml.hpp"
#include "quorvex_casc/config.hpp"
#include "text.hpp"

namespace quorvex_casc::config {

namespace fs = std::filesystem;
using platform::err;

namespace {

bool is_file(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

bool is_dir(const fs::path& p) {
    std::error_code ec;
    return fs::is_directory(p, ec);
}

// Looks in dir and then in its parents up to the root, so the nearest file wins.
std::optional<fs::path> search_up(fs::path dir) {
    std::error_code ec;
    // A relative path would run out of parents after its own components; making it absolute lets
    // the walk reach the root.
    dir = fs::absolute(dir, ec);
    if (ec) return std::nullopt;
    for (;;) {
        fs::path candidate = dir / SETTINGS_FILE;
        if (is_file(candidate)) return candidate;
        fs::path parent = dir.parent_path();
        // The root is its own parent, so without this test the loop would not end.
        if (parent.empty() || parent == dir) return std::nullopt;
        dir = parent;
    }
}

// Whether a line of the root table sets the key wow_dir.
bool is_wow_dir_line(std::string_view line) {
    auto b = line.find_first_not_of(" \t");
    if (b == std::string_view::npos) return false;
    line.remove_prefix(b);
    std::string_view key;
    if (line.starts_with("wow_dir")) {
        key = line.substr(7);
    } else if (line.starts_with("\"wow_dir\"") || line.starts_with("'wow_dir'")) {
        key = line.substr(9);
    } else {
        return false;
    }
    auto e = key.find_first_not_of(" \t");
    return e != std::string_view::npos && key[e] == '=';
}

}  // namespace

// The working folder and its parents come before those of the executable.
std::optional<fs::path> find_settings_file() {
    std::error_code ec;
    auto cwd = fs::current_path(ec);
    if (!ec) {
        if (auto found = search_up(cwd)) return found;
    }
    if (auto exe = platform::os::executable_dir()) {
        if (auto found = search_up(*exe)) return found;
    }
    return std::nullopt;
}

// Prefers the folder of an existing settings file, then the user's local data folder, then the
// working folder. Nothing is created here.
fs::path app_dir(std::string_view app_name) {
    if (auto found = find_settings_file()) return found->parent_path();
    if (auto base = platform::os::local_data_dir()) return *base / fs::path(std::string(app_name));
    return fs::path(".") / fs::path(std::string(app_name));
}

// Given the top folder, returns its _retail_ subfolder if there is one. Given a folder directly
// below the top, returns it unchanged, whatever its name.
std::optional<fs::path> retail_dir(const fs::path& folder) {
    if (folder.empty()) return std::nullopt;
    if (is_file(folder / ".build.info")) {
        fs::path retail = folder / "_retail_";
        if (is_dir(retail)) return retail;
        return std::nullopt;
    }
    // A trailing separator leaves an empty file name: for "/games/w/_retail_/" parent_path first
    // gives "/games/w/_retail_", and only the next step reaches "/games/w".
    fs::path f = folder.has_filename() ? folder : folder.parent_path();
    fs::path parent = f.parent_path();
    if (!parent.empty() && parent != f && is_file(parent / ".build.info")) return folder;
    return std::nullopt;
}

std::optional<fs::path> find_install_in_registry() {
    struct Entry {
        const char* key;
        const char* value;
    };
    static constexpr Entry ENTRIES[] = {
        {R"(HKLM\SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\World of Warcraft)",
         "InstallLocation"},
        {R"(HKLM\SOFTWARE\WOW6432Node\Blizzard Entertainment\World of Warcraft)", "InstallPath"},
        {R"(HKLM\SOFTWARE\Blizzard Entertainment\World of Warcraft)", "InstallPath"},
    };
    // The entries are tried in order, and one whose folder fails retail_dir does not stop the
    // search.
    for (const auto& e : ENTRIES) {
        auto text = platform::os::registry_string(e.key, e.value);
        if (!text) continue;
        std::string s = *text;
        if (!s.empty() && (s.back() == '\\' || s.back() == '/')) s.pop_back();
        if (s.empty()) continue;
        if (auto dir = retail_dir(fs::path(s))) return dir;
    }
    return std::nullopt;
}

platform::Result<fs::path, Error> save_wow_dir(std::string_view app_name, const fs::path& folder) {
    fs::path file;
    if (auto found = find_settings_file()) {
        file = *found;
    } else {
        file = app_dir(app_name) / SETTINGS_FILE;
    }
    std::error_code ec;
    if (!file.parent_path().empty()) {
        fs::create_directories(file.parent_path(), ec);
        if (ec) return err(Error::io("cannot create " + file.parent_path().string() + ": " + ec.message()));
    }
    std::string text;
    if (is_file(file)) {
        auto read = detail::read_text(file);
        if (!read) return err(std::move(read).error());
        text = std::move(read).value();
    }
    // One CRLF anywhere makes CRLF the ending for added lines, so an edited Windows file stays
    // uniform.
    const std::string eol = text.find("\r\n") != std::string::npos ? "\r\n" : "\n";
    // TOML text is UTF-8, so the path is taken as UTF-8 and not in the system's narrow encoding.
    const auto u8 = folder.u8string();
    const std::string line = "wow_dir = " + platform::toml::format_basic_string(std::string(u8.begin(), u8.end()));

    // Replace the key in the root table (before the first table header), else add it there.
    std::string out;
    bool done = false;
    std::size_t pos = 0;
    bool in_root = true;
    while (pos < text.size()) {
        std::size_t end = text.find('\n', pos);
        std::size_t next = end == std::string::npos ? text.size() : end + 1;
        std::string_view raw(text.data() + pos, next - pos);
        std::string_view body = raw;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
        auto first = body.find_first_not_of(" \t");
        bool header = first != std::string_view::npos && body[first] == '[';
        // The key has to go in before the first header, because after it the line would belong to
        // that table. With a locale line followed by "[ui]", the new line lands between the two.
        if (header && in_root) {
            in_root = false;
            if (!done) {
                out += line + eol;
                done = true;
            }
        }
        // The first match is replaced and later ones are dropped, since TOML does not allow a key
        // twice.
        if (in_root && is_wow_dir_line(body)) {
            if (!done) {
                out += line;
                // The replaced line keeps its own line ending; a last line without one gets eol.
                out += raw.substr(body.size());
                if (raw.size() == body.size()) out += eol;
                done = true;
            }
        } else {
            out += raw;
        }
        pos = next;
    }
    // Reached with neither a key nor a header in the file, which includes a new or empty file.
    if (!done) {
        if (!out.empty() && out.back() != '\n') out += eol;
        out += line + eol;
    }

    // The player's own file: through a temporary flushed to the disk before it replaces the file.
    if (auto written = platform::os::replace_file(file, out); !written)
        return err(Error::io("cannot replace " + file.string() + ": " + written.error().message()));
    return file;
}

}  // namespace quorvex_casc::config
