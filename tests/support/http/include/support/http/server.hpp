// A small HTTP/1.1 test server on the loopback interface.
//
// The server binds 127.0.0.1 on a free port chosen by the system, answers every
// connection on its own thread and closes the connection after one response
// ("Connection: close"). Routes match the request path exactly (the query is not
// part of the match); a route answers with a fixed Response or with a Handler that
// builds one from the request. Unrouted paths get 404.
//
// A Response can be shaped to exercise a client's failure paths:
//   - any status, reason, extra headers and body;
//   - gzip: the body is gzip-compressed and "Content-Encoding: gzip" is added;
//   - framing: Content-Length (default), no length (body ends when the
//     connection closes) or chunked transfer coding (chunk_size bytes per chunk);
//   - truncate_at: only that many body bytes (after compression) are sent and the
//     connection is closed, while the headers still announce the whole body;
//   - stall_before_headers / stall_before_body / chunk_delay: pauses, interrupted
//     early when the server stops; hang = wait until the server stops;
//   - Response::redirect(status, location).
//
// Every request is recorded (method, target, path, query, headers, body) and can
// be read with requests() / hits(). Request bodies framed by Content-Length or by
// chunked coding are read; "Expect: 100-continue" is answered.
//
// Typical use:
//   support::http::Server server;
//   server.route("/update.json", support::http::Response::text(200, body));
//   std::string url = server.url("/update.json");  // "http://127.0.0.1:PORT/update.json"
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace support::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
    std::string method;
    std::string target;  // as sent: path and query
    std::string path;    // target up to "?"
    std::string query;   // after "?", without it; empty when none
    Headers headers;
    std::string body;

    // Value of the first header with this name (case-insensitive), or empty.
    std::string header(std::string_view name) const;
    bool has_header(std::string_view name) const;
};

enum class Framing {
    Length,   // Content-Length header
    Close,    // no length; the body ends when the connection closes
    Chunked,  // Transfer-Encoding: chunked
};

struct Response {
    int status = 200;
    std::string reason;  // empty: the standard reason for the status
    Headers headers;
    std::string body;
    bool gzip = false;
    Framing framing = Framing::Length;
    std::size_t chunk_size = 0;  // chunked and close framing: bytes per write, 0 = all at once
    std::optional<std::size_t> truncate_at;
    std::chrono::milliseconds stall_before_headers{0};
    std::chrono::milliseconds stall_before_body{0};
    std::chrono::milliseconds chunk_delay{0};  // pause between two writes of the body
    bool hang = false;                         // send nothing and wait until the server stops

    static Response text(int status, std::string body,
                         std::string content_type = "text/plain; charset=utf-8");
    static Response redirect(int status, std::string location);
};

using Handler = std::function<Response(const Request&)>;

class Server {
public:
    // Binds 127.0.0.1 on a free port and starts serving. Aborts the test program
    // with a message when the socket cannot be set up.
    Server();
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    std::uint16_t port() const;
    // "http://127.0.0.1:PORT", no trailing slash.
    std::string base_url() const;
    // base_url() + path (path should begin with "/").
    std::string url(std::string_view path) const;

    // Adds or replaces the route of a path.
    void route(std::string path, Response response);
    void route(std::string path, Handler handler);
    void unroute(const std::string& path);

    // Copies of the requests received so far, in order of arrival.
    std::vector<Request> requests() const;
    // Number of requests whose path equals this one.
    std::size_t hits(std::string_view path) const;
    void clear_log();

    // Stops accepting, wakes stalled responses and joins every connection thread.
    // Called by the destructor; safe to call twice.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// gzip-compresses data (a complete gzip member), for building expected bodies.
std::string gzip_compress(std::string_view data);

}  // namespace support::http
