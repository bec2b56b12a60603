/*
 * Writes the report of a crash into the log folder, where the next start looks for it. report_text
 * joins the build line, the description, the trace and the last log lines, passes the whole
 * through scrub and cuts it to length. While the game runs, note_player_name and note_member_name
 * fill a shared list of names behind a mutex, and scrub reads that list when the report is made.
 * Scrubbing goes from the specific to the general: folders, the account name, known player names,
 * then whatever has the shape of a tag.
 */
#include "crashreport/report.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include <hb.h>

#include "common/build_id.hpp"
#include "common/env.hpp"
#include "common/logfile.hpp"
#include "platform/utf8.hpp"
#include "vakle/build_settings.hpp"

namespace vakle::crashreport {

namespace {

namespace fs = std::filesystem;

using platform::utf8::decode;

// Letters and digits of any script.
bool alphanumeric(std::uint32_t cp) {
    // ASCII is decided without HarfBuzz; everything above goes by its Unicode general category, so
    // accented, Cyrillic or Chinese letters count as well.
    if (cp < 0x80) return (cp >= '0' && cp <= '9') || (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    switch (hb_unicode_general_category(hb_unicode_funcs_get_default(), cp)) {
        case HB_UNICODE_GENERAL_CATEGORY_UPPERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_LOWERCASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_TITLECASE_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_MODIFIER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_LETTER:
        case HB_UNICODE_GENERAL_CATEGORY_DECIMAL_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_LETTER_NUMBER:
        case HB_UNICODE_GENERAL_CATEGORY_OTHER_NUMBER: return true;
        default: return false;
    }
}

void replace_all(std::string& text, std::string_view what, std::string_view with) {
    // An empty `what` matches at every position without moving `from`, so the loop would never
    // end.
    if (what.empty()) return;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, from)) {
        out.append(text, from, at - from);
        out.append(with);
        from = at + what.size();
    }
    // Each match moves `from` by at least one byte, so 0 means nothing was found and the text
    // stays as it is.
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

// The file's last `limit` bytes from the start of a line: a line the cut falls into is left out.
std::optional<std::string> read_tail(const fs::path& path, std::uintmax_t limit) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return std::nullopt;
    // With 1000 bytes and a limit of 400, reading starts at 600; a file within the limit is read
    // from 0.
    const std::streamoff from = static_cast<std::uintmax_t>(size) > limit ? size - static_cast<std::streamoff>(limit) : 0;
    in.seekg(from);
    std::string text(static_cast<std::size_t>(size - from), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return std::nullopt;
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (from > 0) {
        // If the first newline is 25 bytes into the tail, 26 bytes go. A tail without a newline is
        // part of one long line and is dropped whole.
        const std::size_t end = text.find('\n');
        text.erase(0, end == std::string::npos ? text.size() : end + 1);
    }
    return text;
}

// The first `limit` code points.
std::string cut(std::string text, std::size_t limit) {
    std::size_t at = 0;
    // Steps by whole code points, so the cut never splits a multi-byte character.
    for (std::size_t count = 0; at < text.size() && count < limit; ++count) at += decode(text, at).length;
    text.resize(at);
    return text;
}

// The signed-in players' names of this run, and the newest names of other players met in a
// group. The panic hook only tries the lock: a thread that panicked while holding it must not
// wait on itself.
struct PlayerNames {
    std::mutex mutex;
    std::vector<std::string> own;
    std::deque<std::string> members;
};

// Counts stored forms, not players: "Ann#1234" is kept as that and as "Ann", so with such names
// the list holds 32 players.
constexpr std::size_t MEMBER_NAMES = 64;

PlayerNames& player_names() {
    static PlayerNames names;
    return names;
}

// Whether the code point that ends before or starts at `at` is a letter or digit.
bool alphanumeric_before(std::string_view text, std::size_t at) {
    if (at == 0) return false;
    // Walks back over UTF-8 continuation bytes (10xxxxxx) to the byte where the preceding
    // character starts.
    std::size_t from = at - 1;
    while (from > 0 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
    return alphanumeric(decode(text, from).cp);
}
bool alphanumeric_at(std::string_view text, std::size_t at) {
    return at < text.size() && alphanumeric(decode(text, at).cp);
}

// Every occurrence of `name` that stands as a whole word (no letter or digit right before or
// after it) becomes `with`.
void replace_words(std::string& text, std::string_view name, std::string_view with) {
    if (name.empty()) return;
    std::string out;
    std::size_t from = 0;
    // The search resumes one byte on, because a rejected match may overlap a valid one; a match
    // that starts inside a part already replaced is skipped through `from`. For "Ann" in "Anna
    // Ann" the match at 0 fails on the following "a" and the one at 5 is replaced.
    for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        if (at < from || alphanumeric_before(text, at) || alphanumeric_at(text, at + name.size())) continue;
        out.append(text, from, at - from);
        out.append(with);
        from = at + name.size();
    }
    if (from == 0) return;
    out.append(text, from, std::string::npos);
    text = std::move(out);
}

void scrub_player_names(std::string& text) {
    PlayerNames& known = player_names();
    std::unique_lock lock(known.mutex, std::try_to_lock);
    if (!lock.owns_lock()) return;
    // The views point into the strings of `known`, so the lock has to be held until the last
    // replacement.
    std::vector<std::string_view> names(known.own.begin(), known.own.end());
    names.insert(names.end(), known.members.begin(), known.members.end());
    // The longer names first, so that a short name never cuts into a longer one.
    std::stable_sort(names.begin(), names.end(), [](std::string_view a, std::string_view b) { return a.size() > b.size(); });
    for (const std::string_view name : names) replace_words(text, name, "<BattleTag>");
}

// The name and its part before the first "#".
template <class F>
void name_forms(std::string_view name, F&& add) {
    add(name);
    // Without a "#" find gives npos and this is the full name again, so `add` must cope with
    // duplicates.
    add(name.substr(0, name.find('#')));
}

// The message of every chat line ("[time] [level] chat: ...") becomes "<Chat>".
std::string without_chat(std::string lines) {
    const std::string tag = "] " + std::string(CHAT_LOG_TAG);
    std::string out;
    out.reserve(lines.size());
    for (std::size_t from = 0; from < lines.size();) {
        std::size_t end = lines.find('\n', from);
        if (end == std::string::npos) end = lines.size();
        const std::string_view line(lines.data() + from, end - from);
        const std::size_t at = line.find(tag);
        if (at == std::string_view::npos) out.append(line);
        else out.append(line.substr(0, at + tag.size())).append("<Chat>");
        // The newline is copied only where there was one, so the last line does not gain one.
        if (end < lines.size()) out += '\n';
        from = end + 1;
    }
    return out;
}

}  // namespace

void note_player_name(std::string_view name) {
    PlayerNames& known = player_names();
    std::lock_guard lock(known.mutex);
    name_forms(name, [&](std::string_view n) {
        if (!n.empty() && std::find(known.own.begin(), known.own.end(), n) == known.own.end()) known.own.emplace_back(n);
    });
}

void note_member_name(std::string_view name) {
    PlayerNames& known = player_names();
    std::lock_guard lock(known.mutex);
    name_forms(name, [&](std::string_view n) {
        if (n.empty()) return;
        // Erasing before appending moves a name met again to the newest end, so pop_front drops
        // the one noted longest ago.
        std::erase(known.members, n);
        known.members.emplace_back(n);
        if (known.members.size() > MEMBER_NAMES) known.members.pop_front();
    });
}

void forget_player_names() {
    PlayerNames& known = player_names();
    std::lock_guard lock(known.mutex);
    known.own.clear();
    known.members.clear();
}

fs::path report_path() { return logfile::log_folder() / REPORT_FILE; }

void set_report_aside() {
    const fs::path from = report_path();
    std::error_code ec;
    // The error code overload does not throw, so a failed rename leaves the file in place and the
    // dialog carries on. An older file under the target name is replaced.
    fs::rename(from, from.parent_path() / ANSWERED_FILE, ec);
}

std::string last_log_lines(const fs::path& log_file) {
    const auto text = read_tail(log_file, REPORT_LOG_BYTES);
    // The tail starts at a line, so the byte cut cannot make valid UTF-8 look invalid. An unusable
    // log gives an empty section, not a missing report.
    if (!text || !is_utf8(*text)) return {};
    std::vector<std::string_view> lines;
    const std::string_view all(*text);
    for (std::size_t from = 0; from < all.size();) {
        std::size_t end = all.find('\n', from);
        if (end == std::string_view::npos) end = all.size();
        std::string_view line = all.substr(from, end - from);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        from = end + 1;
    }
    // With five lines more than REPORT_LOG_LINES, `first` is 5 and the oldest five are left out.
    // The comparison keeps the unsigned subtraction from wrapping.
    const std::size_t first = lines.size() > REPORT_LOG_LINES ? lines.size() - REPORT_LOG_LINES : 0;
    std::string out;
    for (std::size_t i = first; i < lines.size(); ++i) {
        if (i > first) out += '\n';
        out.append(lines[i]);
    }
    return out;
}

// Finds tags by shape, known or not: letters or digits, "#", then three to six digits. In "Hi
// Ann#1234!" the name is already copied when the "#" is reached, so it is taken back to "Hi ", the
// mark is added and copying goes on at "!".
std::string scrub_battle_tags(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    // Byte offsets in `out` where each copied code point starts, to take back a name.
    std::vector<std::pair<std::size_t, std::uint32_t>> copied;
    std::uint32_t previous = 0;
    bool first = true;
    for (std::size_t at = 0; at < text.size();) {
        const auto [cp, n, ok] = decode(text, at);
        (void)ok;
        if (cp == '#' && !first && alphanumeric(previous) && at + 1 < text.size()) {
            std::size_t digits = 0;
            // Counts the whole run of digits, so seven or more after the "#" are no tag and stay,
            // instead of matching on their first six.
            while (at + 1 + digits < text.size() && text[at + 1 + digits] >= '0' && text[at + 1 + digits] <= '9')
                ++digits;
            if (digits >= 3 && digits <= 6) {
                while (!copied.empty() && alphanumeric(copied.back().second)) {
                    out.resize(copied.back().first);
                    copied.pop_back();
                }
                copied.emplace_back(out.size(), '>');  // the tag ends in a character that is no name
                out += "<BattleTag>";
                at += 1 + digits;
                // The last digit counts as the character before, so in "Ann#1234#5678" the second
                // "#" matches too; the '>' entry keeps the take-back from eating the first mark.
                previous = static_cast<unsigned char>(text[at - 1]);
                continue;
            }
        }
        copied.emplace_back(out.size(), cp);
        out.append(text.substr(at, n));
        previous = cp;
        first = false;
        at += n;
    }
    return out;
}

std::string scrub(std::string text) {
    static constexpr std::array<const char*, 7> FOLDERS{"USERPROFILE", "LOCALAPPDATA",    "APPDATA",       "HOME",
                                                        "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"};
    for (const char* name : FOLDERS) {
        const auto value = env_text(name);
        // A value as short as "/" or "C:\" would match all over the text.
        if (!value || value->size() <= 3) continue;
        const std::string mark = std::string("%") + name + "%";
        replace_all(text, *value, mark);
        // The same folder may also appear with forward slashes, so that spelling is replaced as
        // well.
        std::string forward = *value;
        for (char& c : forward)
            if (c == '\\') c = '/';
        replace_all(text, forward, mark);
    }
    // Comes after the folders: these often contain the account name, and with it already replaced
    // their paths would no longer match.
    std::optional<std::string> user;
    for (const char* name : {"USERNAME", "USER", "LOGNAME"}) {
        if ((user = env_text(name))) break;
    }
    // Names of one or two bytes are left alone, because replace_all also hits inside words.
    if (user && user->size() > 2) replace_all(text, *user, "<Benutzer>");
    scrub_player_names(text);
    return scrub_battle_tags(text);
}

std::string report_text(std::string_view description, std::string_view trace, const fs::path& log_file) {
    std::string text;
    text += "Kelvoru Vakle ";
    text += build::VERSION;
    text += " Zuva · Build ";
    text += build_id();
    text += " · ";
    text += build::EDITION;
    text += "\nWindows: ";
    text += env_text("OS").value_or("");
    text += "\n\nABSTURZ: ";
    // Invalid bytes are replaced here, since read_report refuses a file that is not UTF-8.
    text += platform::utf8::lossy(description);
    text += "\n\n";
    text += platform::utf8::lossy(trace);
    text += "\n\n--- Letzte Zeilen des Logs ---\n";
    text += without_chat(last_log_lines(log_file));
    // Scrubbed before the cut, which could otherwise leave half a name or path that no longer
    // matches. The log stands last, so it is shortened first.
    return cut(scrub(std::move(text)), REPORT_MAX_CHARS);
}

void write_report_file(std::string_view description, std::string_view trace, const fs::path& log_file) noexcept {
    try {
        // The text is finished before the file is opened, because opening truncates it: a failure
        // while building leaves an earlier report untouched.
        const std::string text = report_text(description, trace, log_file);
        std::ofstream out(report_path(), std::ios::binary | std::ios::trunc);
        if (out) out.write(text.data(), static_cast<std::streamsize>(text.size()));
    } catch (...) {
        // A report that cannot be made is left out; the crash path goes on.
    }
}

}  // namespace vakle::crashreport
