// The game's HTTP requests over libcurl: the library's one-time set-up and a JSON POST.
#pragma once

#include <chrono>
#include <string>

#include "platform/result.hpp"

namespace vakle::http {

// Initialises libcurl once per process; false when that failed.
bool curl_ready();

// POSTs `body` with "Content-Type: application/json" to `url`, the whole request (connecting,
// sending and receiving) bounded by `limit`. The status of a 2xx or 3xx answer; the client's error
// text otherwise (no connection, time-out, a 4xx or 5xx status, a malformed address). Redirects are
// not followed.
platform::Result<long, std::string> post_json(const std::string& url, const std::string& body,
                                              std::chrono::milliseconds limit);

}  // namespace vakle::http
