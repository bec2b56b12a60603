// Browser sign-in with a Battle.net account and the stored account in the OS credential store.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "platform/result.hpp"

namespace quorvex_online::login {

struct PendingLogin {
    std::string base;   // the sign-in service's address without trailing '/'
    std::string state;  // 32 lower-case hexadecimal digits
    std::chrono::steady_clock::time_point started;
};

struct Account {
    std::uint64_t account_id = 0;
    std::string battletag;
    std::string access_token;
    std::uint64_t expires_at = 0;  // Unix seconds
    bool operator==(const Account&) const = default;
};

namespace poll {
struct Finished { Account account; };
struct Waiting {};
struct Failed { std::string text; };
}  // namespace poll
using PollResult = std::variant<poll::Finished, poll::Waiting, poll::Failed>;

// Credential store entry of the one stored account.
inline constexpr std::string_view STORE_SERVICE = "Quorvex";
inline constexpr std::string_view STORE_USER = "battlenet";

// What the sign-in uses of the system; tests put their own in place.
struct Services {
    std::function<platform::Result<void, std::string>(const std::string& url)> open_url;
    std::function<platform::Result<void, std::string>(const std::string& secret)> store;
    std::function<std::optional<std::string>()> load;
    std::function<void()> erase;
    std::function<std::chrono::steady_clock::time_point()> steady_now;
    std::function<std::uint64_t()> unix_now;
    std::chrono::milliseconds request_limit{20000};
    std::chrono::seconds login_limit{300};
};

// The browser, the OS credential store and the system clocks.
Services system_services();

// The stored form: {"account_id":..,"battletag":..,"access_token":..,"expires_at":..}.
std::string account_json(const Account& account);
std::optional<Account> read_account(std::string_view text);

// Opens base + "/auth/start?state=..." in the browser. The base must be "https://" (plain
// "http://" only for a loopback host), since the poll's answer carries the access token.
platform::Result<PendingLogin, std::string> start_login(std::string_view base, std::optional<std::string> game,
                                                        std::optional<std::string> lang,
                                                        const Services& services = system_services());

// One blocking request to base + "/auth/poll?state=..."; keeps a finished account in the store.
// `cancel`, when given and set, aborts the request (it then fails).
PollResult poll_login(const PendingLogin& pending, const Services& services = system_services(),
                      const std::atomic<bool>* cancel = nullptr);

// The stored account when it reads and stays valid for more than 60 s.
std::optional<Account> load_account(const Services& services = system_services());
// Removes the stored account; every error is ignored.
void forget_account(const Services& services = system_services());

// One poll run on a worker thread, so that the caller's frame never waits on the network.
class LoginPoll {
public:
    static LoginPoll begin(PendingLogin pending, Services services = system_services());

    LoginPoll() = default;
    LoginPoll(LoginPoll&&) noexcept;
    LoginPoll& operator=(LoginPoll&&) noexcept;
    ~LoginPoll();  // aborts a running request and waits for the worker

    // The answer, once, when the worker has it; none while it runs.
    std::optional<PollResult> take();
    bool busy() const;

private:
    struct State;
    std::shared_ptr<State> state_;
    void finish();
};

}  // namespace quorvex_online::login
