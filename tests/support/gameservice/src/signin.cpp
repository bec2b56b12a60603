#include "support/gameservice/signin.hpp"

#include <map>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>

namespace support::gameservice {

struct SignIn::Impl {
    http::Server server;
    std::mutex mutex;
    std::map<std::string, Finished> finished;
    std::optional<Finished> all;
    bool other_network = false;
    std::chrono::milliseconds delay{0};
};

namespace {

std::string state_of(const std::string& query) {
    std::size_t at = 0;
    while (at < query.size()) {
        auto end = query.find('&', at);
        std::string part = query.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (part.rfind("state=", 0) == 0) return part.substr(6);
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return {};
}

}  // namespace

SignIn::SignIn() : impl_(std::make_unique<Impl>()) {
    impl_->server.route("/auth/start", http::Response::text(200, "<html>sign-in</html>", "text/html"));
    impl_->server.route("/auth/poll", [impl = impl_.get()](const http::Request& request) {
        std::lock_guard lock(impl->mutex);
        auto answer = [&]() -> http::Response {
            if (impl->other_network) return http::Response::text(403, "other network");
            auto it = impl->finished.find(state_of(request.query));
            const Finished* done = it != impl->finished.end() ? &it->second : impl->all ? &*impl->all : nullptr;
            if (!done) return http::Response::text(200, R"({"status":"waiting"})", "application/json");
            nlohmann::json body = {{"access_token", done->access_token}, {"account_id", done->account_id},
                                   {"battletag", done->battletag}, {"expires_in", done->expires_in}};
            return http::Response::text(200, body.dump(), "application/json");
        }();
        answer.stall_before_headers = impl->delay;
        return answer;
    });
}

SignIn::~SignIn() { impl_->server.stop(); }

std::string SignIn::base_url() const { return impl_->server.base_url(); }

void SignIn::finish(const std::string& state, Finished answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->finished[state] = std::move(answer);
}

void SignIn::finish_all(Finished answer) {
    std::lock_guard lock(impl_->mutex);
    impl_->all = std::move(answer);
}

void SignIn::other_network(bool on) {
    std::lock_guard lock(impl_->mutex);
    impl_->other_network = on;
}

void SignIn::delay_polls(std::chrono::milliseconds delay) {
    std::lock_guard lock(impl_->mutex);
    impl_->delay = delay;
}

std::size_t SignIn::polls() const { return impl_->server.hits("/auth/poll"); }

http::Server& SignIn::http() { return impl_->server; }

}  // namespace support::gameservice
