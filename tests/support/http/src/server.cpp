/*
 * Runs a small HTTP/1.1 server on a loopback socket and answers from a table of routes, with
 * optional delays, truncation, compression or silence. An acceptor thread gives each connection
 * its own worker, which reads one request, logs it, looks up the handler by exact path, writes the
 * response and closes. The mutex in Impl guards the routes, the log, the stop flag and the
 * connection and thread lists. Shutdown has a fixed order: raise the flag, wake the waiters, join
 * the acceptor, shut down open sockets, join the workers, close the descriptors.
 */
#include "support/http/server.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace support::http {

namespace {

bool iequals(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, so bytes above 0x7F must
        // go through unsigned char first.
        if (std::tolower(static_cast<unsigned char>(a[i])) !=
            std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// The result points into the caller's buffer and is valid only as long as that buffer is
// unchanged.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

const char* standard_reason(int status) {
    switch (status) {
        case 100: return "Continue";
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "Status";
    }
}

// Reads errno, so call it directly after the failed system call, before anything else can
// overwrite the value.
[[noreturn]] void die(const char* what) {
    std::fprintf(stderr, "support::http: %s: %s\n", what, std::strerror(errno));
    std::abort();
}

}  // namespace

// The first match in arrival order wins. An absent header and one with an empty value both give an
// empty string; has_header() tells them apart.
std::string Request::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return {};
}

bool Request::has_header(std::string_view name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return iequals(h.first, name); });
}

Response Response::text(int status, std::string body, std::string content_type) {
    Response r;
    r.status = status;
    r.body = std::move(body);
    r.headers.emplace_back("Content-Type", std::move(content_type));
    return r;
}

Response Response::redirect(int status, std::string location) {
    Response r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    return r;
}

std::string gzip_compress(std::string_view data) {
    z_stream zs{};
    // Adding 16 to the window bits of 15 makes zlib write a gzip wrapper instead of a zlib one.
    if (deflateInit2(&zs, Z_BEST_SPEED, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        std::fprintf(stderr, "support::http: deflateInit2 failed\n");
        std::abort();
    }
    std::string out;
    // The output is sized for the worst case up front, so a single deflate() call with Z_FINISH
    // can reach Z_STREAM_END; any other result aborts.
    out.resize(deflateBound(&zs, static_cast<uLong>(data.size())) + 32);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    int rc = deflate(&zs, Z_FINISH);
    if (rc != Z_STREAM_END) {
        std::fprintf(stderr, "support::http: deflate failed\n");
        std::abort();
    }
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return out;
}

// The descriptors and the port are set before the acceptor thread starts and are then only read,
// so they need no lock. The mutable state from stopping to workers is accessed under mu.
struct Server::Impl {
    int listen_fd = -1;
    // Pipe that gets the acceptor out of its unlimited poll: stop() writes one byte to wake[1] and
    // wake[0] becomes readable.
    int wake[2] = {-1, -1};
    std::uint16_t port = 0;

    mutable std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
    std::map<std::string, Handler> routes;
    std::vector<Request> log;
    // Connections now being served, kept so that stop() can shut them down and unblock their
    // workers.
    std::set<int> open_fds;
    // Finished threads stay here, still joinable, until stop() joins them.
    std::vector<std::thread> workers;
    std::thread acceptor;

    // Waits up to d; returns false when the server is stopping.
    bool pause(std::chrono::milliseconds d) {
        std::unique_lock lock(mu);
        if (d.count() <= 0) return !stopping;
        // wait_for returns the final value of the predicate, so true means stopping and is
        // negated. A stop raised before the wait began is seen at once.
        return !cv.wait_for(lock, d, [&] { return stopping; });
    }

    void hang_until_stop() {
        std::unique_lock lock(mu);
        cv.wait(lock, [&] { return stopping; });
    }

    bool is_stopping() {
        std::lock_guard lock(mu);
        return stopping;
    }

    // Reads more bytes into buf; false on end of stream, error or stop.
    bool read_more(int fd, std::string& buf) {
        for (;;) {
            pollfd p{fd, POLLIN, 0};
            // The 100 ms limit makes an idle connection check the stop flag regularly instead of
            // blocking until the peer sends something.
            int rc = ::poll(&p, 1, 100);
            if (rc < 0) {
                if (errno == EINTR) continue;
                return false;
            }
            if (rc == 0) {
                if (is_stopping()) return false;
                continue;
            }
            char tmp[16384];
            ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            buf.append(tmp, static_cast<std::size_t>(n));
            return true;
        }
    }

    static bool send_all(int fd, std::string_view data) {
        while (!data.empty()) {
            // MSG_NOSIGNAL turns a write to a closed connection into an error return; otherwise
            // SIGPIPE would by default end the whole test process. send() may take only part of
            // the data, hence the loop.
            ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    // Parses one request from the connection; false when none could be read.
    bool read_request(int fd, Request& req) {
        std::string buf;
        std::size_t head_end;
        while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
            // The limit is tested before each read, so the buffer can pass 1 MiB by at most one
            // 16384-byte read.
            if (buf.size() > (1u << 20) || !read_more(fd, buf)) return false;
        }
        // head, first and rest are views into buf, so buf must not change while they are in use;
        // later reads append to the separate body string.
        std::string_view head(buf.data(), head_end);
        std::size_t line_end = head.find("\r\n");
        std::string_view first = head.substr(0, line_end);
        // The target lies between the first and the last space. For "GET /a HTTP/1.1" these are at
        // 3 and 6, which gives the two characters "/a". With a single space both searches find the
        // same one and the request is rejected.
        std::size_t sp1 = first.find(' ');
        std::size_t sp2 = first.rfind(' ');
        if (sp1 == std::string_view::npos || sp2 == sp1) return false;
        req.method = std::string(first.substr(0, sp1));
        req.target = std::string(first.substr(sp1 + 1, sp2 - sp1 - 1));
        std::size_t q = req.target.find('?');
        // Without a '?' q is npos and the whole target becomes the path. Nothing is
        // percent-decoded, so routes are compared with the raw text.
        req.path = req.target.substr(0, q);
        req.query = q == std::string::npos ? std::string() : req.target.substr(q + 1);
        std::string_view rest =
            line_end == std::string_view::npos ? std::string_view() : head.substr(line_end + 2);
        while (!rest.empty()) {
            std::size_t e = rest.find("\r\n");
            std::string_view line = rest.substr(0, e);
            rest = e == std::string_view::npos ? std::string_view() : rest.substr(e + 2);
            // Splitting at the first colon keeps later ones in the value, such as the one before
            // the port in a Host header.
            std::size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            req.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                     std::string(trim(line.substr(colon + 1))));
        }
        // The last read may have gone past the blank line, so the body starts with whatever is
        // already buffered.
        std::string body = buf.substr(head_end + 4);
        // This must go out before the body is read, because the client may be holding the body
        // back until it arrives.
        if (iequals(req.header("Expect"), "100-continue") &&
            !send_all(fd, "HTTP/1.1 100 Continue\r\n\r\n"))
            return false;
        if (iequals(req.header("Transfer-Encoding"), "chunked")) {
            std::string decoded;
            std::size_t pos = 0;
            // pos is the start of the next size line. For "5\r\nhello\r\n0\r\n\r\n" the first size
            // line ends at 1, the data starts at 3, and 10 bytes are needed with the closing CRLF.
            // pos then moves to 10, where size 0 ends the loop.
            for (;;) {
                std::size_t e;
                while ((e = body.find("\r\n", pos)) == std::string::npos)
                    if (!read_more(fd, body)) return false;
                // strtoul stops at the first character that is not a hex digit, so a chunk
                // extension after ';' is ignored.
                std::size_t len = std::strtoul(body.substr(pos, e - pos).c_str(), nullptr, 16);
                pos = e + 2;
                while (body.size() < pos + len + 2)
                    if (!read_more(fd, body)) return false;
                if (len == 0) break;
                decoded.append(body, pos, len);
                pos += len + 2;
            }
            req.body = std::move(decoded);
        } else {
            std::string cl = req.header("Content-Length");
            std::size_t want = cl.empty() ? 0 : std::strtoull(cl.c_str(), nullptr, 10);
            while (body.size() < want)
                if (!read_more(fd, body)) return false;
            // Drops bytes beyond the declared length; the connection serves one request, so
            // nothing later needs them.
            body.resize(want);
            req.body = std::move(body);
        }
        return true;
    }

    Response answer(const Request& req) {
        Handler h;
        {
            // Logging comes before any response byte, so a client that has its answer will find
            // the request in requests(). Unknown paths are logged too.
            std::lock_guard lock(mu);
            log.push_back(req);
            auto it = routes.find(req.path);
            if (it != routes.end()) h = it->second;
        }
        if (!h) return Response::text(404, "not found\n");
        // The handler is a copy and runs without the lock, so it may call the server's own
        // methods, and a slow one does not hold up other connections.
        return h(req);
    }

    void write_response(int fd, const Request& req, Response r) {
        if (r.hang) {
            hang_until_stop();
            return;
        }
        if (!pause(r.stall_before_headers)) return;
        // Compression comes before framing, so Content-Length, chunk_size and truncate_at all
        // count compressed bytes when gzip is set.
        std::string body = r.gzip ? gzip_compress(r.body) : std::move(r.body);
        bool no_body = req.method == "HEAD" || r.status == 204 || r.status == 304;
        std::string head = "HTTP/1.1 " + std::to_string(r.status) + " " +
                           (r.reason.empty() ? standard_reason(r.status) : r.reason) + "\r\n";
        for (const auto& [k, v] : r.headers) head += k + ": " + v + "\r\n";
        if (r.gzip) head += "Content-Encoding: gzip\r\n";
        if (r.framing == Framing::Length) {
            // Announces the full size even when truncate_at cuts the body, which is how the client
            // notices the missing bytes.
            head += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        } else if (r.framing == Framing::Chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        }
        head += "Connection: close\r\n\r\n";
        if (!send_all(fd, head) || no_body) return;
        if (!pause(r.stall_before_body)) return;

        std::string wire;
        // The step must not be 0 or the loops below would never advance; an empty body without a
        // chunk size gets 1.
        std::size_t step = r.chunk_size == 0 ? std::max<std::size_t>(body.size(), 1) : r.chunk_size;
        if (r.framing == Framing::Chunked) {
            // Truncation counts bytes of the whole encoded stream, framing included.
            std::vector<std::string> pieces;
            for (std::size_t at = 0; at < body.size(); at += step) {
                std::size_t n = std::min(step, body.size() - at);
                char len[32];
                std::snprintf(len, sizeof len, "%zx\r\n", n);
                pieces.push_back(std::string(len) + body.substr(at, n) + "\r\n");
            }
            pieces.emplace_back("0\r\n\r\n");
            std::size_t budget = r.truncate_at.value_or(SIZE_MAX);
            // With 100-byte chunks each piece is "64\r\n", the data and "\r\n", 106 bytes in all.
            // A budget of 600 lets five pieces through (530 bytes) and cuts the sixth to 70, so
            // the final "0" chunk is never sent.
            for (std::size_t i = 0; i < pieces.size() && budget > 0; ++i) {
                if (i > 0 && !pause(r.chunk_delay)) return;
                std::string_view p = pieces[i];
                if (p.size() > budget) p = p.substr(0, budget);
                budget -= p.size();
                if (!send_all(fd, p)) return;
            }
            return;
        }
        std::size_t limit = std::min(body.size(), r.truncate_at.value_or(SIZE_MAX));
        for (std::size_t at = 0; at < limit; at += step) {
            if (at > 0 && !pause(r.chunk_delay)) return;
            if (!send_all(fd, std::string_view(body).substr(at, std::min(step, limit - at))))
                return;
        }
    }

    // Owns fd from here to the close. If no request could be read, nothing is answered and the
    // connection goes straight to closing.
    void serve(int fd) {
        Request req;
        if (read_request(fd, req)) {
            Response r = answer(req);
            write_response(fd, req, std::move(r));
        }
        ::shutdown(fd, SHUT_WR);
        // Drain briefly so the client sees an orderly close rather than a reset.
        char tmp[4096];
        // Ends at the first 10 ms of silence, at end of stream or after 20 reads, so a client that
        // keeps sending cannot hold the worker for long.
        for (int i = 0; i < 20; ++i) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) break;
            if (::recv(fd, tmp, sizeof tmp, 0) <= 0) break;
        }
        {
            std::lock_guard lock(mu);
            // Must come before the close: once closed, the number can be reused by the system, and
            // stop() would shut down an unrelated descriptor.
            open_fds.erase(fd);
        }
        ::close(fd);
    }

    void accept_loop() {
        for (;;) {
            pollfd p[2] = {{listen_fd, POLLIN, 0}, {wake[0], POLLIN, 0}};
            int rc = ::poll(p, 2, -1);
            if (rc < 0) {
                if (errno == EINTR) continue;
                return;
            }
            // Tested before the listening socket, so shutdown wins over a connection that is
            // waiting at the same moment.
            if (p[1].revents) return;
            if (!(p[0].revents & POLLIN)) continue;
            int fd = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Without TCP_NODELAY small writes could be held back and merged, which would blur the
            // spacing set by chunk_delay.
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // One lock covers the flag check, the insert and the thread start. A worker therefore
            // cannot erase its fd before it was inserted, and no worker starts once stopping is
            // set.
            std::lock_guard lock(mu);
            if (stopping) {
                ::close(fd);
                return;
            }
            open_fds.insert(fd);
            workers.emplace_back([this, fd] { serve(fd); });
        }
    }
};

Server::Server() : impl_(std::make_unique<Impl>()) {
    Impl& s = *impl_;
    s.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s.listen_fd < 0) die("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the system choose a free port, so servers can run side by side; getsockname()
    // then reads back the choice.
    addr.sin_port = 0;
    if (::bind(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) die("bind");
    if (::listen(s.listen_fd, 64) != 0) die("listen");
    socklen_t len = sizeof addr;
    if (::getsockname(s.listen_fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
        die("getsockname");
    s.port = ntohs(addr.sin_port);
    if (::pipe2(s.wake, O_CLOEXEC) != 0) die("pipe2");
    // Started last because the thread reads listen_fd and wake without a lock. A client may
    // connect earlier, since the listening socket already queues connections.
    s.acceptor = std::thread([&s] { s.accept_loop(); });
}

Server::~Server() { stop(); }

void Server::stop() {
    Impl& s = *impl_;
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(s.mu);
        // A repeated call ends here, so the destructor after an explicit stop() joins and closes
        // nothing twice.
        if (s.stopping) return;
        s.stopping = true;
    }
    s.cv.notify_all();
    char c = 1;
    [[maybe_unused]] ssize_t n = ::write(s.wake[1], &c, 1);
    // Once the acceptor has ended, no new connection or worker can appear, so the lists taken
    // below are complete.
    if (s.acceptor.joinable()) s.acceptor.join();
    {
        std::lock_guard lock(s.mu);
        // Shutting down wakes a worker blocked on the socket but leaves the descriptor open; the
        // worker still closes it itself.
        for (int fd : s.open_fds) ::shutdown(fd, SHUT_RDWR);
        // The threads are moved out so that the joins run without mu. serve() takes mu to erase
        // its fd, and joining under the lock would deadlock.
        workers.swap(s.workers);
    }
    for (auto& t : workers) t.join();
    ::close(s.listen_fd);
    ::close(s.wake[0]);
    ::close(s.wake[1]);
}

std::uint16_t Server::port() const { return impl_->port; }

std::string Server::base_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::string Server::url(std::string_view path) const { return base_url() + std::string(path); }

void Server::route(std::string path, Response response) {
    // The lambda keeps one Response and returns a copy per request, which write_response() may
    // then consume.
    route(std::move(path), Handler([response](const Request&) { return response; }));
}

void Server::route(std::string path, Handler handler) {
    std::lock_guard lock(impl_->mu);
    // Replaces an existing handler for the path; a request already being answered keeps the copy
    // it took.
    impl_->routes[std::move(path)] = std::move(handler);
}

void Server::unroute(const std::string& path) {
    std::lock_guard lock(impl_->mu);
    impl_->routes.erase(path);
}

std::vector<Request> Server::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->log;
}

std::size_t Server::hits(std::string_view path) const {
    std::lock_guard lock(impl_->mu);
    // Compares the path without its query, so a request for "/echo?x=1" counts as a hit on
    // "/echo".
    return static_cast<std::size_t>(std::count_if(impl_->log.begin(), impl_->log.end(),
                                                  [&](const Request& r) { return r.path == path; }));
}

void Server::clear_log() {
    std::lock_guard lock(impl_->mu);
    impl_->log.clear();
}

}  // namespace support::http
