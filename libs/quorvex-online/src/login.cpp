/*
 * Signs a player in through the browser and keeps the resulting account in the key store.
 * start_login opens the service's page with a fresh random state; poll_login then asks the
 * service, with the same state, whether that sign-in is done, and stores the account when it is.
 * load_account and forget_account work on the stored copy. LoginPoll runs one poll_login on a
 * worker thread and hands its answer over once, so after a Waiting answer the caller begins
 * another. Browser, store and clocks are reached only through the functions in Services.
 */
#include "quorvex_online/login.hpp"

#include <mutex>
#include <random>
#include <thread>

#include <curl/curl.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <spdlog/spdlog.h>

#include "platform/os/browser.hpp"
#include "platform/os/secret_store.hpp"
#include "url.hpp"

namespace quorvex_online::login {
namespace {

using platform::err;
using Json = nlohmann::json;

// Bounds what one answer may take in memory; on_write enforces it.
constexpr std::size_t BODY_CAP = 10 * 1024 * 1024;

std::string trim_slashes(std::string_view base) {
    while (!base.empty() && base.back() == '/') base.remove_suffix(1);
    return std::string(base);
}

std::string percent_encode(std::string_view s) {
    std::string out;
    // Read as unsigned char: a negative char would not format as two hex digits. "a b" becomes
    // "a%20b", and the two UTF-8 bytes of "ä" become "%C3%A4".
    for (unsigned char c : s) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out += fmt::format("%{:02X}", c);
        }
    }
    return out;
}

// "https://" anywhere, "http://" only towards this machine.
bool transport_allowed(std::string_view base) {
    auto lower = [](std::string_view s) {
        std::string r(s);
        for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    };
    std::string b = lower(base.substr(0, std::min<std::size_t>(base.size(), 8)));
    if (b.rfind("https://", 0) == 0) return true;
    if (b.rfind("http://", 0) != 0) return false;
    auto url = client::parse_ws_url("ws://" + std::string(base.substr(7)));
    return url && client::is_loopback_host(url->host);
}

// Four 32-bit draws make two 64-bit halves. Zero padding keeps the result at 32 hex digits, which
// can go into a query string without encoding.
std::string new_state() {
    std::random_device rd;
    auto draw = [&] { return (static_cast<std::uint64_t>(rd()) << 32) ^ static_cast<std::uint64_t>(rd()); };
    return fmt::format("{:016x}{:016x}", draw(), draw());
}

// A `Finished` answer as an account, or none while the service still waits.
std::optional<Account> read_finished(const std::string& body, std::uint64_t now) {
    // Parsing without exceptions: broken JSON gives a discarded value instead of a throw.
    Json j = Json::parse(body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    // The pointer leads into j, so it is valid only as long as j lives; the Account built below
    // copies the text.
    auto text = [&](const char* k) -> const std::string* {
        auto it = j.find(k);
        return it != j.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
    };
    auto number = [&](const char* k) -> std::optional<std::uint64_t> {
        auto it = j.find(k);
        // A negative or fractional number is not unsigned and counts as absent.
        if (it == j.end() || !it->is_number_unsigned()) return std::nullopt;
        return it->get<std::uint64_t>();
    };
    auto token = text("access_token");
    auto tag = text("battletag");
    auto id = number("account_id");
    auto expires_in = number("expires_in");
    // All four fields must be present with the right type. Otherwise there is no account, and
    // poll_login answers Waiting.
    if (!token || !tag || !id || !expires_in) return std::nullopt;
    // The service gives a lifetime and the account keeps a point in time: now 1000 and expires_in
    // 3600 give 4600. A sum that wraps round would look long expired, so it is held at the
    // maximum.
    std::uint64_t at = now + *expires_in;
    if (at < now) at = UINT64_MAX;
    return Account{*id, *tag, *token, at};
}

// Shared by curl's two callbacks during one request. The cancel flag is borrowed and may be null;
// it must outlive the request.
struct Body {
    std::string data;
    bool too_big = false;
    const std::atomic<bool>* cancel = nullptr;
};

size_t on_write(char* ptr, size_t size, size_t n, void* user) {
    auto* body = static_cast<Body*>(user);
    std::size_t len = size * n;
    // A body of exactly BODY_CAP bytes still fits. Returning fewer bytes than were offered makes
    // curl end the transfer with an error, and too_big tells poll_login why.
    if (body->data.size() + len > BODY_CAP) {
        body->too_big = true;
        return 0;
    }
    body->data.append(ptr, len);
    return len;
}

// A result other than zero makes curl abort the transfer. This is how LoginPoll::finish gets a
// running request to end early.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* body = static_cast<Body*>(user);
    return body->cancel && body->cancel->load() ? 1 : 0;
}

// Several workers may arrive here together, and curl's global set-up must not run twice at the
// same time.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

// Connects the sign-in to the real browser, key store and clocks. The steady clock measures how
// long a sign-in takes, unmoved by clock changes; the unix clock is for expiry times, which must
// still mean something after a restart.
Services system_services() {
    Services s;
    s.open_url = [](const std::string& url) { return platform::os::open_url(url); };
    s.store = [](const std::string& secret) -> platform::Result<void, std::string> {
        auto r = platform::os::store_secret(STORE_SERVICE, STORE_USER, secret);
        if (!r) return err(r.error().text);
        return {};
    };
    s.load = []() -> std::optional<std::string> {
        auto r = platform::os::load_secret(STORE_SERVICE, STORE_USER);
        if (!r) return std::nullopt;
        return std::move(r).value();
    };
    s.erase = [] { (void)platform::os::delete_secret(STORE_SERVICE, STORE_USER); };
    s.steady_now = [] { return std::chrono::steady_clock::now(); };
    s.unix_now = [] {
        auto since = std::chrono::system_clock::now().time_since_epoch();
        auto secs = std::chrono::duration_cast<std::chrono::seconds>(since).count();
        // A clock set before 1970 gives 0; a plain cast would wrap to a huge number and make
        // accounts look expired.
        return secs < 0 ? std::uint64_t{0} : static_cast<std::uint64_t>(secs);
    };
    return s;
}

// The format read_account reads back. The replace handler matters: by default dump throws on text
// that is not valid UTF-8, here the bad bytes become replacement characters.
std::string account_json(const Account& a) {
    return fmt::format("{{\"account_id\":{},\"battletag\":{},\"access_token\":{},\"expires_at\":{}}}", a.account_id,
                       Json(a.battletag).dump(-1, ' ', false, Json::error_handler_t::replace),
                       Json(a.access_token).dump(-1, ' ', false, Json::error_handler_t::replace), a.expires_at);
}

// The stored text is accepted whole or not at all: one field missing or of the wrong type gives
// none. Further fields are ignored.
std::optional<Account> read_account(std::string_view text) {
    Json j = Json::parse(text, nullptr, false);
    if (j.is_discarded() || !j.is_object()) return std::nullopt;
    auto id = j.find("account_id");
    auto tag = j.find("battletag");
    auto token = j.find("access_token");
    auto at = j.find("expires_at");
    if (id == j.end() || !id->is_number_unsigned() || tag == j.end() || !tag->is_string() || token == j.end() ||
        !token->is_string() || at == j.end() || !at->is_number_unsigned()) {
        return std::nullopt;
    }
    return Account{id->get<std::uint64_t>(), tag->get<std::string>(), token->get<std::string>(), at->get<std::uint64_t>()};
}

platform::Result<PendingLogin, std::string> start_login(std::string_view base, std::optional<std::string> game,
                                                        std::optional<std::string> lang, const Services& services) {
    // The time limit poll_login checks runs from here, before the browser opens.
    PendingLogin pending{trim_slashes(base), new_state(), services.steady_now()};
    // Checked before the browser is opened, so a refused address has no effect outside this
    // function.
    if (!transport_allowed(pending.base)) {
        return err(std::string("Anmeldung nur über https möglich: ") + pending.base);
    }
    std::string address = pending.base + "/auth/start?state=" + pending.state;
    if (game) address += "&game=" + percent_encode(*game);
    // A language goes in unencoded, so only ASCII letters pass: "de" is added, while "de-DE" is
    // left out without an error.
    if (lang && !lang->empty() &&
        std::all_of(lang->begin(), lang->end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); })) {
        address += "&lang=" + *lang;
    }
    auto opened = services.open_url(address);
    if (!opened) return err("Browser konnte nicht geöffnet werden: " + opened.error());
    return pending;
}

// One request, made on the calling thread, which it blocks until the answer, the request limit or
// a cancel. The answer is Waiting, Failed or Finished.
PollResult poll_login(const PendingLogin& pending, const Services& services, const std::atomic<bool>* cancel) {
    if (services.steady_now() - pending.started > services.login_limit) {
        return poll::Failed{"Die Anmeldung hat zu lange gedauert."};
    }
    std::string address = pending.base + "/auth/poll?state=" + pending.state;
    // Checked again before the request, since its answer carries the access token.
    if (!transport_allowed(pending.base)) return poll::Failed{address + ": Anmeldung nur über https möglich"};

    // Must come before curl_easy_init, which would otherwise do the global set-up itself, outside
    // the once flag.
    init_curl();
    CURL* curl = curl_easy_init();
    if (!curl) return poll::Failed{address + ": could not create the HTTP client"};
    Body body;
    body.cancel = cancel;
    // Starts out empty, so a first character other than zero shows that curl wrote a message. It
    // must outlive the handle.
    char errbuf[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "Quorvex (fan project)");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(services.request_limit.count()));
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
    // Keeps curl from using signals for its time limits, which would not suit a worker thread.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &body);
    // Without this curl does not call on_progress, and a cancel would go unnoticed until the
    // request ends.
    curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
    CURLcode code = curl_easy_perform(curl);
    long status = 0;
    // Read before the clean-up, which frees the handle.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);

    // Must stand before the general check for 400 and above, which would turn it into a bare
    // status number.
    if (code == CURLE_OK && status == 403) {
        return poll::Failed{"Die Anmeldung kam aus einem anderen Netz. Bitte im Spiel neu anmelden."};
    }
    if (code != CURLE_OK) {
        // An oversized body comes first, because curl itself would only report a failed write.
        std::string text = body.too_big ? "response body larger than 10 MiB" : errbuf[0] ? errbuf : curl_easy_strerror(code);
        return poll::Failed{address + ": " + text};
    }
    if (status >= 400) return poll::Failed{fmt::format("{}: HTTP status {}", address, status)};

    auto account = read_finished(body.data, services.unix_now());
    if (!account) return poll::Waiting{};
    // A store that fails costs only the remembering: the sign-in still ends as Finished and the
    // account serves for this run.
    auto kept = services.store(account_json(*account));
    if (!kept) {
        spdlog::warn("could not keep the login in the key store: {}", kept.error());
    } else {
        spdlog::info("logged in as {}", account->battletag);
    }
    return poll::Finished{std::move(*account)};
}

std::optional<Account> load_account(const Services& services) {
    auto text = services.load();
    if (!text) return std::nullopt;
    auto account = read_account(*text);
    if (!account) return std::nullopt;
    // An account about to run out counts as gone. With the clock at 1000, an expiry of 1060 is
    // refused and 1061 is accepted.
    if (account->expires_at <= services.unix_now() + 60) return std::nullopt;
    return account;
}

void forget_account(const Services& services) { services.erase(); }

// Held by both the LoginPoll and its worker. The mutex guards answer and taken; cancel is atomic
// because curl's callback reads it without the lock.
struct LoginPoll::State {
    std::mutex mutex;
    std::optional<PollResult> answer;
    std::atomic<bool> cancel{false};
    std::thread worker;
    bool taken = false;
};

LoginPoll LoginPoll::begin(PendingLogin pending, Services services) {
    LoginPoll poll;
    poll.state_ = std::make_shared<State>();
    auto state = poll.state_;
    try {
        // The worker owns its copies of the arguments and a share of the state, so moving the
        // LoginPoll meanwhile does not disturb it.
        state->worker = std::thread([state, pending = std::move(pending), services = std::move(services)] {
            PollResult r = poll_login(pending, services, &state->cancel);
            std::lock_guard lock(state->mutex);
            state->answer = std::move(r);
        });
    } catch (const std::exception& e) {
        std::lock_guard lock(state->mutex);
        // A thread that cannot be started becomes an ordinary Failed answer, so callers learn of
        // it through take() and busy() turns false.
        state->answer = poll::Failed{std::string("could not start the sign-in worker: ") + e.what()};
    }
    return poll;
}

// The source is left without a state: its take() gives none, its busy() false, and its destructor
// does nothing.
LoginPoll::LoginPoll(LoginPoll&& other) noexcept : state_(std::move(other.state_)) {}

LoginPoll& LoginPoll::operator=(LoginPoll&& other) noexcept {
    if (this != &other) {
        // The poll held so far is ended first, so an assignment may wait for its worker.
        finish();
        state_ = std::move(other.state_);
    }
    return *this;
}

LoginPoll::~LoginPoll() { finish(); }

// Cancel comes before the join, or the join could last the whole request limit. The join itself is
// needed because destroying a joinable thread ends the process. Without a state this does nothing.
void LoginPoll::finish() {
    if (!state_) return;
    state_->cancel = true;
    if (state_->worker.joinable()) state_->worker.join();
    state_.reset();
}

std::optional<PollResult> LoginPoll::take() {
    if (!state_) return std::nullopt;
    std::lock_guard lock(state_->mutex);
    if (!state_->answer || state_->taken) return std::nullopt;
    // Moving out of the optional leaves it engaged, so this flag is what stops a second take()
    // from returning an emptied answer.
    state_->taken = true;
    return std::move(state_->answer);
}

bool LoginPoll::busy() const {
    if (!state_) return false;
    std::lock_guard lock(state_->mutex);
    // Still false after take(), since the optional stays engaged; a true result means the worker
    // has not answered yet.
    return !state_->answer;
}

}  // namespace quorvex_online::login
