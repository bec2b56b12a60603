// Blocking HTTP(S) GET over libcurl with the update requests' settings.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/result.hpp"

namespace quorvex_update::http {

struct RequestSettings {
    std::chrono::seconds total_limit{20};
    std::chrono::seconds connect_limit{10};
    long max_redirects = 3;
    bool https_only = true;  // refuse plain-HTTP targets, redirects included
    std::size_t receive_buffer = 16384;
    // A transfer slower than low_speed_bytes a second for low_speed_time ends; 0: no limit.
    long low_speed_bytes = 0;
    std::chrono::seconds low_speed_time{0};
};

// Receives each decoded piece of the body; false aborts the transfer.
using Sink = std::function<bool(const char* data, std::size_t size)>;

// Runs the GET. A status of 400 or above, a failed connection, a time limit, too many
// redirects or a broken body give the client's message. When the sink aborted the
// transfer the result is an error with aborted set; its message is then meaningless.
struct Failure {
    std::string message;
    bool aborted = false;
};
platform::Result<void, Failure> get(const std::string& url, const RequestSettings& settings,
                                    const Sink& sink);

// Reads the whole body, failing when it is longer than max_bytes.
platform::Result<std::string, std::string> get_all(const std::string& url,
                                                   const RequestSettings& settings,
                                                   std::size_t max_bytes);

}  // namespace quorvex_update::http
