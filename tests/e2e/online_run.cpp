#include "online_run.hpp"

#include <algorithm>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "run.hpp"
#include "engine/render/screenshot.hpp"
#include "common/i18n.hpp"
#include "snapshot/snapshots.hpp"
#include "run.hpp"
#include "support/synthetic_install.hpp"

namespace e2e::online {

namespace fs = std::filesystem;
namespace fl = platform::fluent;
using json = nlohmann::json;

// ---- the double ----

const json& Frame::data() const {
    // Static because the function returns a reference, which has to outlive the call. In the other
    // case the reference points into this frame's message, so the frame must be kept while the
    // data is used.
    static const json none;
    if (message.is_object() && message.value("t", "") == "Game" && message.contains("data")) return message["data"];
    return none;
}

// Starts the double and waits until it has written its address file. A failure is recorded without
// throwing, and the address then stays empty, so the object exists either way.
Service::Service(const fs::path& folder, const ServiceOptions& options)
    : frames_(folder / "frames.txt"), control_(folder / "service-control.txt") {
    const fs::path url_file = folder / "service-url.txt";
    platform::os::SpawnOptions spawn;
    spawn.program = GAMESERVICE_PROGRAM;
    spawn.args = {"--url-file", url_file.string(), "--frames", frames_.string(), "--grace-ms",
                  std::to_string(options.grace.count()), "--first-code", options.first_code, "--control",
                  control_.string()};
    if (options.lead_on_drop) spawn.args.push_back("--lead-on-drop");
    if (!options.leave_at_start.empty()) {
        spawn.args.push_back("--leave-at-start");
        spawn.args.push_back(options.leave_at_start);
    }
    spawn.output = folder / "service-output.txt";
    auto child = platform::os::spawn(spawn);
    if (!child) {
        ADD_FAILURE() << "the game-service double did not start: " << child.error().message();
        return;
    }
    child_ = std::move(child).value();
    if (!wait_for([&] { return fs::exists(url_file); }, std::chrono::seconds(10))) {
        ADD_FAILURE() << "the game-service double gave no address: " << read_file(folder / "service-output.txt");
        return;
    }
    url_ = read_file(url_file);
}

Service::~Service() {
    if (child_.valid()) child_.kill();
}

// Parses the whole frames file anew, one frame per line: the connection number, a blank, then the
// JSON. A line such as `3 {"t":"Hello"}` gives connection 3. A line without a blank is skipped.
std::vector<Frame> Service::frames() const {
    std::vector<Frame> out;
    std::istringstream in(read_file(frames_));
    for (std::string line; std::getline(in, line);) {
        const std::size_t blank = line.find(' ');
        if (blank == std::string::npos) continue;
        Frame f;
        f.connection = std::stoul(line.substr(0, blank));
        f.message = json::parse(line.substr(blank + 1), nullptr, false);
        // Text that does not parse keeps its place in the list as a null message; the is_object()
        // checks of the readers then pass over it.
        if (f.message.is_discarded()) f.message = nullptr;
        out.push_back(std::move(f));
    }
    return out;
}

// One entry per Hello sent under that developer name, in file order, so a game that connects again
// adds a further entry.
std::vector<std::size_t> Service::connections_of(const std::string& name) const {
    std::vector<std::size_t> out;
    for (const Frame& f : frames()) {
        const json& m = f.message;
        if (m.is_object() && m.value("t", "") == "Hello" && m.contains("auth") && m["auth"].contains("Dev") &&
            m["auth"]["Dev"].value("name", "") == name)
            out.push_back(f.connection);
    }
    return out;
}

// Appends, so earlier orders stay in the file. The stream is a temporary that closes at the end of
// the statement, which puts the line on disk before the function returns.
void Service::hand_lead(const std::string& name) const {
    std::ofstream(control_, std::ios::binary | std::ios::app) << "lead " << name << '\n';
}

// ---- the games ----

bool Machine::ok() {
    if (x.display().empty()) {
        ADD_FAILURE() << "no X server: " << x.failure();
        return false;
    }
    lavapipe = lavapipe_manifest();
    if (lavapipe.empty()) {
        ADD_FAILURE() << "the lavapipe driver is not installed";
        return false;
    }
    return true;
}

// With `again` the game starts in a folder an earlier run has used: install, settings and picture
// are left as they are, and only the process is new.
Game::Game(Machine& machine, const fs::path& folder, const std::string& name, const std::string& url,
           const Env& env, bool again)
    : name_(name), folder_(folder) {
    if (!again) {
        auto written = support::install::write_install(folder);
        if (!written) {
            ADD_FAILURE() << name << ": the install was not written: " << written.error();
            return;
        }
        write_file(folder / "saves" / "vakle-settings.toml", "pace = 2\n");
        // The pinned minigame's place picture is there already: these runs are about the match,
        // and painting it (the main run's business) would cost each game a 3200 x 1800 render.
        engine::render::PixelImage picture{16, 9, std::vector<std::uint8_t>(16 * 9 * 4, 0x80)};
        const fs::path place = folder / "cache" / "vakle" / vakle::snapshot::picture_path(written->manifest.minigame).filename();
        fs::create_directories(place.parent_path());
        if (!engine::render::write_png(place, picture)) ADD_FAILURE() << name << ": no place picture at " << place.string();
    }
    platform::os::SpawnOptions spawn = game_spawn(folder, machine.x.display(), machine.lavapipe, machine.updates.url("/"));
    // A file of its own, so that the first run's output is still there to read.
    if (again) spawn.output = folder / "output-again.txt";
    // On top of the common set, each replacing a variable of the same name.
    Env own{{"VAKLE_ONLINE", url}, {"VAKLE_DEV_NAME", name}};
    // The caller's variables come last, and the loop below removes an earlier entry of the same
    // name, so they win even over the two set here.
    own.insert(own.end(), env.begin(), env.end());
    for (const auto& [key, value] : own) {
        std::erase_if(spawn.env, [&key = key](const auto& e) { return e.first == key; });
        spawn.env.emplace_back(key, value);
    }
    start_ = std::chrono::steady_clock::now();
    auto child = platform::os::spawn(spawn);
    if (!child) {
        ADD_FAILURE() << name << " did not start: " << child.error().message();
        return;
    }
    child_ = std::move(child).value();
}

// Asks the process until it has ended and keeps the code, so later calls answer from the stored
// value.
std::optional<int> Game::code() {
    if (!code_ && child_.valid()) code_ = child_.try_wait();
    return code_;
}

// Calling code() first collects the exit of a game that has already ended, so its own exit code is
// kept and nothing is killed.
void Game::kill() {
    if (child_.valid() && !code()) child_.kill();
}

std::string Game::log() const { return read_file(folder_ / "logs" / "kelvoru-vakle.log"); }
std::string Game::old_log() const { return read_file(folder_ / "logs" / "kelvoru-vakle.old.log"); }

// The condition is tested before the clock, so it is tried at least once even with a limit of
// zero. With the 200 ms sleep between tries, the wait can run a little past the limit.
bool wait_for(const std::function<bool()>& done, std::chrono::seconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return true;
}

// ---- what the logs say ----

namespace {

// A message of the German texts formatted with a marker for each argument, as a pattern that
// matches the message's text for any values and gives them back.
struct Form {
    std::string key;
    std::string prefix;  // the text before the first argument, to skip the pattern quickly
    std::regex pattern;
    std::vector<std::string> captured;  // the arguments, in the pattern's group order
    fl::Args fixed;                     // the other arguments, for a rewording
    std::string own;                    // the argument that names the own seat in the rewording
};

// Stands on both sides of an argument's name in the formatted text, so add_forms can find where
// each argument landed. It must not occur in the messages themselves.
constexpr char MARK = '\x01';

// Puts a backslash before the characters a regex would interpret, so that a message's full stop or
// bracket matches only itself.
std::string escaped(std::string_view text) {
    static const std::string special = R"(\^$.|?*+()[]{})";
    std::string out;
    for (const char c : text) {
        if (special.find(c) != std::string::npos) out += '\\';
        out += c;
    }
    return out;
}

// The messages of a German file: key and body.
std::vector<std::pair<std::string, std::string>> messages_of(std::string_view file) {
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& f : vakle::i18n::message_files()) {
        if (f.language != "de" || f.name != file) continue;
        const auto text = vakle::i18n::file_text(f);
        if (!text) break;
        static const std::regex head(R"(^([a-z][a-z0-9-]*) =)");
        std::istringstream in{std::string(*text)};
        for (std::string line; std::getline(in, line);) {
            std::smatch m;
            // A line `key =` at the left edge starts a message, and indented lines after it belong
            // to its body. Blank lines and comments match neither branch and drop out.
            if (std::regex_search(line, m, head)) out.emplace_back(m[1].str(), line + "\n");
            else if (!out.empty() && !line.empty() && (line[0] == ' ' || line[0] == '\t')) out.back().second += line + "\n";
        }
    }
    return out;
}

// Names without the dollar sign, each once, in order of first appearance. With `selectors` only
// those directly followed by `->` count.
std::vector<std::string> variables_of(const std::string& body, bool selectors) {
    static const std::regex any(R"(\$([a-z_]+))");
    static const std::regex selector(R"(\$([a-z_]+)\s*->)");
    std::vector<std::string> out;
    for (std::sregex_iterator it(body.begin(), body.end(), selectors ? selector : any), end; it != end; ++it)
        if (std::find(out.begin(), out.end(), (*it)[1].str()) == out.end()) out.push_back((*it)[1].str());
    return out;
}

// The forms of one message for every value 0 to 12 of its number selectors, with `fixed` set.
void add_forms(std::vector<Form>& forms, const std::string& key, const std::string& body, fl::Args fixed) {
    const auto& german = vakle::i18n::bundle(vakle::i18n::Language::German);
    // A selector not held in `fixed` is taken to be a number. It gets real values instead of a
    // marker, because its value decides which variant of the text is formatted.
    std::vector<std::string> numbers;
    for (const auto& v : variables_of(body, true))
        if (!fixed.find(v)) numbers.push_back(v);
    std::vector<std::string> marked;
    for (const auto& v : variables_of(body, false))
        if (!fixed.find(v) && std::find(numbers.begin(), numbers.end(), v) == numbers.end()) marked.push_back(v);
    // Thirteen forms for one selector, 169 for two. Without selectors the product stays 1, so the
    // message still gets its single form.
    std::size_t combinations = 1;
    for (std::size_t i = 0; i < numbers.size(); ++i) combinations *= 13;
    for (std::size_t c = 0; c < combinations; ++c) {
        fl::Args args = fixed;
        // Reads `c` as a number in base 13, one digit per selector: with two selectors, 30 gives
        // the first 4 and the second 2, as 30 = 2 * 13 + 4.
        for (std::size_t i = 0, rest = c; i < numbers.size(); ++i, rest /= 13)
            args.set(numbers[i], static_cast<std::int64_t>(rest % 13));
        for (const auto& v : marked) args.set(v, std::string(1, MARK) + v + MARK);
        auto formatted = german.format(key, &args);
        if (!formatted) continue;
        const std::string text = formatted.value().text;
        Form form;
        form.key = key;
        form.fixed = args;
        std::string pattern;
        std::size_t at = 0;
        // Each round takes one marked argument: the text before it goes in escaped, the argument
        // becomes a group, and its name is noted at the same position. With `name` marked in "A
        // name B", the pattern is "A (.*?) B" and `captured` holds "name".
        for (;;) {
            const std::size_t open = text.find(MARK, at);
            if (open == std::string::npos) break;
            const std::size_t close = text.find(MARK, open + 1);
            // Has to come before the push_back below, as an empty list is what tells the first
            // argument.
            if (form.captured.empty()) form.prefix = text.substr(0, open);
            pattern += escaped(std::string_view(text).substr(at, open - at)) + "(.*?)";
            form.captured.push_back(text.substr(open + 1, close - open - 1));
            at = close + 1;
        }
        // A text without arguments is its own prefix.
        if (form.captured.empty()) form.prefix = text;
        pattern += escaped(std::string_view(text).substr(at));
        form.pattern = std::regex(pattern);
        forms.push_back(std::move(form));
    }
}

// The second-person variants of the feed's messages (`fixed` holds the third-person selector),
// the most specific first, and the notices of the online session and of the service.
struct YouForms {
    std::vector<Form> second_person;
    std::vector<Form> notices;
};

// Built once, at the first call, and shared afterwards, since compiling this many patterns is
// slow.
const YouForms& you_forms() {
    static const YouForms forms = [] {
        YouForms out;
        // Pairs a variant of `$you` with the argument that names the own player in it. A message
        // gets forms just for the variants its body contains.
        static const std::vector<std::pair<std::string, std::string>> own_of = {
            {"yes", "name"}, {"seat", "name"}, {"thief", "thief"}, {"victim", "victim"}, {"rival", "rival"}};
        for (const char* file : {"board.ftl", "hud.ftl", "minigame.ftl"}) {
            for (const auto& [key, body] : messages_of(file)) {
                if (body.find("$you ->") == std::string::npos) continue;
                for (const auto& [variant, own] : own_of) {
                    if (body.find("[" + variant + "]") == std::string::npos) continue;
                    const std::size_t before = out.second_person.size();
                    // The own argument is fixed to a placeholder, so it is neither marked nor
                    // captured; the second-person text is expected not to show it.
                    add_forms(out.second_person, key, body, fl::Args{{"you", variant}, {own, std::string("-")}});
                    for (std::size_t i = before; i < out.second_person.size(); ++i) {
                        // Changed only after the patterns are built: they match the second-person
                        // words, while formatting from `fixed` now gives the third-person ones.
                        out.second_person[i].fixed.set("you", std::string("no"));
                        out.second_person[i].own = own;
                    }
                }
            }
        }
        // third_person takes the first form that fits, so a long fixed beginning has to be tried
        // before a short or empty one. Forms with equally long prefixes keep their order.
        std::stable_sort(out.second_person.begin(), out.second_person.end(),
                         [](const Form& a, const Form& b) { return a.prefix.size() > b.prefix.size(); });
        for (const auto& [key, body] : messages_of("menu.ftl"))
            if (key.starts_with("net-")) add_forms(out.notices, key, body, {});
        for (const auto& [key, body] : messages_of("server.ftl")) add_forms(out.notices, key, body, {});
        return out;
    }();
    return forms;
}

// The whole line must fit, not just a part of it. `m` points into `line`, so the line must outlive
// it.
bool matches(const Form& form, const std::string& line, std::smatch& m) {
    return line.starts_with(form.prefix) && std::regex_match(line, m, form.pattern);
}

// The whole word "Du" (the own seat's name) replaced by the name.
std::string own_name_in(std::string line, const std::string& own_name) {
    // The neighbouring characters are captured and put back. With the name Anna, "Du, Ben" becomes
    // "Anna, Ben", while "Dunkel" stays as it is.
    static const std::regex du(R"((^|[^\w])Du([^\w]|$))");
    return std::regex_replace(line, du, "$1" + own_name + "$2");
}

// A feed line in the words another game uses for it.
std::string third_person(const std::string& line, const std::string& own_name) {
    // Where no form fits, the line is taken to be in the third person already and just has the own
    // seat's name replaced.
    const YouForms& forms = you_forms();
    const auto& german = vakle::i18n::bundle(vakle::i18n::Language::German);
    for (const Form& form : forms.second_person) {
        std::smatch m;
        if (!matches(form, line, m)) continue;
        fl::Args args = form.fixed;
        for (std::size_t k = 0; k < form.captured.size(); ++k) args.set(form.captured[k], m[k + 1].str());
        args.set(form.own, own_name);
        if (auto formatted = german.format(form.key, &args)) return own_name_in(formatted.value().text, own_name);
    }
    return own_name_in(line, own_name);
}

bool notice(const std::string& line) {
    for (const Form& form : you_forms().notices) {
        std::smatch m;
        if (matches(form, line, m)) return true;
    }
    return false;
}

}  // namespace

// The feed as the other games would word it, so that the lists of two games can be compared.
// Notices are dropped before the rewording, as their patterns are made for the text as logged.
std::vector<std::string> feed(const std::string& log, const std::string& own_name) {
    static const std::string tag = "[info] feed: ";
    std::vector<std::string> out;
    for (const std::string& line : lines_with(log, tag)) {
        const std::string text = line.substr(line.find(tag) + tag.size());
        if (!notice(text)) out.push_back(third_person(text, own_name));
    }
    return out;
}

// Uses the last such line of the log, and gives an empty string if the game never got that far.
std::string ranking(const std::string& log, const std::string& own_name) {
    static const std::string tag = "vakle: game over: ";
    const auto lines = lines_with(log, tag);
    if (lines.empty()) return {};
    return own_name_in(lines.back().substr(lines.back().find(tag) + tag.size()), own_name);
}

std::vector<std::string> unexpected_warnings(const std::string& log, const std::vector<std::string>& allowed) {
    std::vector<std::string> out;
    for (const std::string& line : lines_with(log, "] [")) {
        const bool bad = line.find("] [error] ") != std::string::npos || line.find("] [warning] ") != std::string::npos ||
                         line.find("Encountered an error in") != std::string::npos;
        // expected_warning excuses warnings only; an error passes only if one of the caller's
        // `allowed` texts occurs in it.
        if (!bad || (line.find("] [warning] ") != std::string::npos && expected_warning(line))) continue;
        if (std::any_of(allowed.begin(), allowed.end(), [&](const std::string& a) { return line.find(a) != std::string::npos; }))
            continue;
        out.push_back(line);
    }
    return out;
}

std::string tail(const std::string& log, std::size_t lines) { return log_tail(log, lines); }

}  // namespace e2e::online
