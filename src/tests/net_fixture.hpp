// Test helpers of the online session: services without the system, and waiting on the client.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "net/json_read.hpp"
#include "net/online.hpp"
#include "quorvex_online/protocol.hpp"
#include "rules/mod.hpp"
#include "quorvex_online/login.hpp"

namespace vakle::testing {

// Sign-in services that touch nothing of the system: the stored account comes from `stored`.
inline quorvex_online::login::Services quiet_services(std::function<std::optional<std::string>()> stored,
                                                      std::uint64_t unix_now = 1'000'000) {
    quorvex_online::login::Services s;
    s.open_url = [](const std::string&) -> platform::Result<void, std::string> { return {}; };
    s.store = [](const std::string&) -> platform::Result<void, std::string> { return {}; };
    s.load = std::move(stored);
    s.erase = [] {};
    s.steady_now = [] { return std::chrono::steady_clock::now(); };
    s.unix_now = [unix_now] { return unix_now; };
    s.request_limit = std::chrono::milliseconds(2000);
    return s;
}

inline std::optional<std::string> no_account() { return std::nullopt; }

// A lobby member: account id and name, and the member state it published.
inline quorvex_online::Member member(std::uint64_t id, std::string name, net::Json state = nullptr) {
    return quorvex_online::Member{quorvex_online::Player{id, std::move(name)}, std::move(state)};
}

// A distinguishable action any message carries: choosing space `n`.
inline rules::Action pick(std::uint32_t n) { return rules::action::Choose{n}; }

}  // namespace vakle::testing
