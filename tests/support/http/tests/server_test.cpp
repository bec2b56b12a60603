/*
 * Checks the HTTP test server from outside by sending real requests with libcurl. Each test starts
 * its own Server, registers routes, and compares what fetch() collected, or the server's log, with
 * what was set up. fetch() blocks until the transfer ends, so requests within a test reach the
 * server one after another.
 */
#include <curl/curl.h>
#include <gtest/gtest.h>

#include <string>

#include "support/http/server.hpp"

using support::http::Framing;
using support::http::Request;
using support::http::Response;
using support::http::Server;

namespace {

struct Fetched {
    CURLcode code = CURLE_OK;
    long status = 0;
    std::string body;
    std::string headers;
};

// Serves as both the body and the header callback. libcurl treats a return value other than the
// size it passed as a write error, so the full count is returned.
std::size_t append(char* p, std::size_t s, std::size_t n, void* out) {
    static_cast<std::string*>(out)->append(p, s * n);
    return s * n;
}

// A non-null post makes the request a POST with that string as its body. The status stays 0 when
// no response arrived.
Fetched fetch(const std::string& url, bool decode_gzip = true, long timeout_ms = 5000,
              const char* post = nullptr) {
    Fetched f;
    CURL* c = curl_easy_init();
    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &f.body);
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, append);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &f.headers);
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, timeout_ms);
    // Keeps libcurl from using signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    // With this option libcurl asks for gzip and unpacks the body itself; without it the
    // compressed bytes arrive untouched.
    if (decode_gzip) curl_easy_setopt(c, CURLOPT_ACCEPT_ENCODING, "gzip");
    if (post) curl_easy_setopt(c, CURLOPT_POSTFIELDS, post);
    f.code = curl_easy_perform(c);
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &f.status);
    curl_easy_cleanup(c);
    return f;
}

std::string big_body() {
    std::string s;
    // Gives 48890 bytes, more than one 16384-byte buffer, and since each line is different, lost
    // or reordered pieces show up in a comparison.
    for (int i = 0; i < 5000; ++i) s += "line " + std::to_string(i) + "\n";
    return s;
}

}  // namespace

TEST(HttpServer, FramingsDeliverTheSameBody) {
    Server server;
    const std::string body = big_body();
    struct Case {
        const char* path;
        Framing framing;
        bool gzip;
        // 0 sends the body in one step. 777 does not divide the 48890 bytes evenly, so the last of
        // the 63 data chunks is a short one of 716.
        std::size_t chunk;
    } cases[] = {
        {"/length", Framing::Length, false, 0},
        {"/close", Framing::Close, false, 1000},
        {"/chunked", Framing::Chunked, false, 777},
        {"/gzip", Framing::Length, true, 0},
        {"/gzip-chunked", Framing::Chunked, true, 100},
    };
    for (const auto& c : cases) {
        Response r = Response::text(200, body);
        r.framing = c.framing;
        r.gzip = c.gzip;
        r.chunk_size = c.chunk;
        server.route(c.path, r);
    }
    for (const auto& c : cases) {
        Fetched f = fetch(server.url(c.path));
        EXPECT_EQ(f.code, CURLE_OK) << c.path;
        EXPECT_EQ(f.status, 200) << c.path;
        EXPECT_EQ(f.body, body) << c.path;
    }
    Fetched raw = fetch(server.url("/gzip"), false);
    // Both sides come from the same function with the same settings, so the bytes can be compared
    // directly.
    EXPECT_EQ(raw.body, support::http::gzip_compress(body));
    EXPECT_NE(raw.headers.find("Content-Encoding: gzip"), std::string::npos);
}

TEST(HttpServer, StatusRedirectAndUnknownPath) {
    Server server;
    server.route("/a", Response::redirect(302, "/b"));
    server.route("/b", Response::text(503, "busy"));
    // libcurl does not follow redirects unless told to, so the 302 itself is visible here.
    Fetched direct = fetch(server.url("/a"));
    EXPECT_EQ(direct.status, 302);
    EXPECT_NE(direct.headers.find("Location: /b"), std::string::npos);
    EXPECT_EQ(fetch(server.url("/b")).body, "busy");
    EXPECT_EQ(fetch(server.url("/b")).status, 503);
    EXPECT_EQ(fetch(server.url("/nothing")).status, 404);
}

TEST(HttpServer, TruncatedBodyAndStallFailTheClient) {
    Server server;
    Response cut = Response::text(200, std::string(1000, 'x'));
    cut.truncate_at = 600;
    server.route("/cut", cut);
    // The copy keeps truncate_at at 600, but here that counts chunk framing as well, so fewer than
    // 600 body bytes get through.
    Response cut_chunks = cut;
    cut_chunks.framing = Framing::Chunked;
    cut_chunks.chunk_size = 100;
    server.route("/cut-chunked", cut_chunks);
    Response slow = Response::text(200, "late");
    // Ten times the 200 ms client timeout used below, so the client gives up first.
    slow.stall_before_body = std::chrono::milliseconds(2000);
    server.route("/slow", slow);
    Response hang;
    hang.hang = true;
    server.route("/hang", hang);

    Fetched f = fetch(server.url("/cut"));
    // The header announced 1000 bytes and the connection closed after 600.
    EXPECT_EQ(f.code, CURLE_PARTIAL_FILE);
    EXPECT_EQ(f.body.size(), 600u);
    EXPECT_NE(fetch(server.url("/cut-chunked")).code, CURLE_OK);
    EXPECT_EQ(fetch(server.url("/slow"), true, 200).code, CURLE_OPERATION_TIMEDOUT);
    EXPECT_EQ(fetch(server.url("/hang"), true, 200).code, CURLE_OPERATION_TIMEDOUT);
    server.stop();  // wakes the stalled responses at once
}

TEST(HttpServer, LogsRequestsAndHandlersSeeThem) {
    Server server;
    server.route("/echo", support::http::Handler([](const Request& r) {
                     return Response::text(200, r.method + " " + r.query + " " + r.body);
                 }));
    EXPECT_EQ(fetch(server.url("/echo?x=1"), true, 5000, "hello").body, "POST x=1 hello");
    // Two spaces follow the method because both the query and the body are empty.
    EXPECT_EQ(fetch(server.url("/echo")).body, "GET  ");
    auto log = server.requests();
    // An ASSERT, since the indexing below needs both entries to exist.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].target, "/echo?x=1");
    EXPECT_EQ(log[0].path, "/echo");
    EXPECT_EQ(log[0].body, "hello");
    // The lower-case name also shows that header lookup ignores case.
    EXPECT_FALSE(log[1].header("host").empty());
    EXPECT_EQ(server.hits("/echo"), 2u);
    server.clear_log();
    EXPECT_EQ(server.hits("/echo"), 0u);
}
