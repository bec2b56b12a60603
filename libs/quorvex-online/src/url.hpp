// Websocket addresses: "ws://" or "wss://", a host (name, IPv4 or [IPv6]), an optional port and a target.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace quorvex_online::client {

struct WsUrl {
    bool secure = false;
    std::string host;         // without brackets
    std::string port;         // decimal, defaulted from the scheme
    std::string host_header;  // host, plus ":port" when the port was given
    std::string target;       // path and query, "/" at least
};

platform::Result<WsUrl, std::string> parse_ws_url(std::string_view address);

// "localhost", 127.0.0.0/8 or ::1.
bool is_loopback_host(std::string_view host);

}  // namespace quorvex_online::client
