#include "http.hpp"

#include <curl/curl.h>

#include <mutex>

namespace quorvex_update::http {

namespace {

constexpr const char* USER_AGENT = "quorvex-update";

bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

struct Transfer {
    const Sink* sink;
    bool aborted = false;
};

std::size_t on_data(char* ptr, std::size_t size, std::size_t nmemb, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::size_t n = size * nmemb;
    if (n == 0) return 0;
    bool keep = false;
    try {
        keep = (*t->sink)(ptr, n);
    } catch (...) {
        // Nothing may unwind through the C library.
    }
    if (!keep) {
        t->aborted = true;
        return 0;  // makes curl stop with a write error
    }
    return n;
}

}  // namespace

platform::Result<void, Failure> get(const std::string& url, const RequestSettings& settings,
                                    const Sink& sink) {
    if (!curl_ready()) return platform::err(Failure{"the HTTP client could not be set up", false});
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return platform::err(Failure{"the HTTP client could not be set up", false});
    char errbuf[CURL_ERROR_SIZE] = {0};
    Transfer transfer{&sink};
    const char* protocols = settings.https_only ? "https" : "http,https";
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, static_cast<long>(settings.total_limit.count()));
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connect_limit.count()));
    if (settings.low_speed_bytes > 0) {
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, settings.low_speed_bytes);
        curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.low_speed_time.count()));
    }
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, settings.max_redirects);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "gzip");
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, static_cast<long>(settings.receive_buffer));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_data);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
    CURLcode rc = curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    if (rc == CURLE_OK) return {};
    if (transfer.aborted) return platform::err(Failure{{}, true});
    std::string message = errbuf[0] != '\0' ? errbuf : curl_easy_strerror(rc);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return platform::err(Failure{message, false});
}

platform::Result<std::string, std::string> get_all(const std::string& url,
                                                   const RequestSettings& settings,
                                                   std::size_t max_bytes) {
    std::string body;
    Sink sink = [&](const char* data, std::size_t size) {
        if (body.size() + size > max_bytes) return false;
        body.append(data, size);
        return true;
    };
    auto r = get(url, settings, sink);
    if (!r) {
        if (r.error().aborted)
            return platform::err("the answer is longer than " + std::to_string(max_bytes) + " bytes");
        return platform::err(std::move(r).error().message);
    }
    return body;
}

}  // namespace quorvex_update::http
