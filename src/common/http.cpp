/*
 * Sends JSON over libcurl, one fresh handle per request, after a process-wide set-up that runs
 * once. A request can be cut short through a shared atomic flag, which the progress callback polls
 * while the transfer blocks its calling thread. Only the status or an error text comes back; the
 * answer's body is discarded.
 */
#include "common/http.hpp"

#include <mutex>

#include <curl/curl.h>

namespace vakle::http {

bool curl_ready() {
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK; });
    return ready;
}

namespace {

// Must report the full size as consumed, since curl treats any other count as a write error.
std::size_t ignore_body(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// A non-zero return makes curl abort the transfer.
int on_progress(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<const std::atomic<bool>*>(stop)->load(std::memory_order_acquire) ? 1 : 0;
}

}  // namespace

void watch_stop(void* curl, const std::atomic<bool>* stop) {
    if (!curl || !stop) return;
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_XFERINFOFUNCTION, on_progress);
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(stop));
    // Curl leaves progress callbacks off by default, so without this the flag would never be
    // polled.
    curl_easy_setopt(static_cast<CURL*>(curl), CURLOPT_NOPROGRESS, 0L);
}

platform::Result<long, std::string> post_json(const std::string& url, const std::string& body,
                                              std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    if (!curl_ready()) return platform::err(std::string("the HTTP client could not be set up"));
    CURL* curl = curl_easy_init();
    if (!curl) return platform::err(std::string("the HTTP client could not be set up"));
    curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
    char error[CURL_ERROR_SIZE] = {0};
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "kelvoru-vakle");
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit.count()));
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // Curl keeps the pointer without copying, so body must stay alive until the transfer ends. The
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, ignore_body);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
    watch_stop(curl, stop);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    curl_slist_free_all(headers);
    if (rc == CURLE_OK) return status;
    // The buffer stays empty when curl has no detail to give; the general text for the code then
    // stands in.
    std::string message = error[0] != '\0' ? error : curl_easy_strerror(rc);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) message.pop_back();
    return platform::err(std::move(message));
}

}  // namespace vakle::http
