// A stand-in for the sign-in service on 127.0.0.1: "/auth/start" and "/auth/poll".
//
// A poll for a state that has not finished is answered with a waiting body; once `finish`
// was called for the state (or `finish_all`), with the finished record; while
// `other_network` is set, with status 403. `delay_polls` holds every poll answer back.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "support/http/server.hpp"

namespace support::gameservice {

struct Finished {
    std::string access_token;
    std::uint64_t account_id = 0;
    std::string battletag;
    std::uint64_t expires_in = 3600;
};

class SignIn {
public:
    SignIn();
    ~SignIn();
    SignIn(const SignIn&) = delete;
    SignIn& operator=(const SignIn&) = delete;

    std::string base_url() const;  // "http://127.0.0.1:PORT"
    void finish(const std::string& state, Finished answer);
    void finish_all(Finished answer);
    void other_network(bool on);
    // Every poll answer waits this long before it is sent.
    void delay_polls(std::chrono::milliseconds delay);
    std::size_t polls() const;
    http::Server& http();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace support::gameservice
