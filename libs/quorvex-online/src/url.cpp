/*
 * Splits a websocket address into the parts a connection needs and tells whether a host names this
 * machine. The parser works from left to right: scheme, authority up to the first "/", "?" or "#",
 * then host and port inside the authority. The loopback check expects the host as the parser gives
 * it, without brackets.
 */
#include "url.hpp"

#include <algorithm>
#include <cctype>

namespace quorvex_online::client {

platform::Result<WsUrl, std::string> parse_ws_url(std::string_view address) {
    using platform::err;
    WsUrl url;
    std::string_view rest;
    // Compares without regard to case, provided the prefix itself is given in lower case.
    auto lower_starts = [&](std::string_view prefix) {
        if (address.size() < prefix.size()) return false;
        for (std::size_t i = 0; i < prefix.size(); ++i) {
            if (std::tolower(static_cast<unsigned char>(address[i])) != prefix[i]) return false;
        }
        return true;
    };
    if (lower_starts("wss://")) {
        url.secure = true;
        rest = address.substr(6);
    } else if (lower_starts("ws://")) {
        rest = address.substr(5);
    } else {
        return err(std::string("ungültige Adresse"));
    }
    auto slash = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, slash);
    // The target is always sent with a leading slash and without a fragment: "?a=1" becomes
    // "/?a=1", and "#top" is emptied and becomes "/".
    url.target = slash == std::string_view::npos ? "/" : std::string(rest.substr(slash));
    if (auto hash = url.target.find('#'); hash != std::string::npos) url.target.erase(hash);
    if (url.target.empty() || url.target[0] != '/') url.target.insert(url.target.begin(), '/');
    // User information is refused, so "localhost@other" cannot be read as either host.
    if (authority.find('@') != std::string_view::npos) return err(std::string("ungültige Adresse"));

    std::string_view port;
    // Brackets are handled first, because the colons of an IPv6 address would be taken for the
    // port separator.
    if (!authority.empty() && authority[0] == '[') {
        auto close = authority.find(']');
        if (close == std::string_view::npos) return err(std::string("ungültige Adresse"));
        url.host = std::string(authority.substr(1, close - 1));
        auto after = authority.substr(close + 1);
        if (!after.empty()) {
            if (after[0] != ':') return err(std::string("ungültige Adresse"));
            port = after.substr(1);
        }
    } else {
        auto colon = authority.rfind(':');
        url.host = std::string(authority.substr(0, colon));
        if (colon != std::string_view::npos) port = authority.substr(colon + 1);
    }
    if (url.host.empty()) return err(std::string("ungültige Adresse"));
    for (char c : url.host) {
        if (std::isspace(static_cast<unsigned char>(c)) || c == '/' || c == '\\') return err(std::string("ungültige Adresse"));
    }
    if (!port.empty()) {
        // The length check comes first and keeps stoul in range: "65535" passes, "65536" and
        // "123456" do not.
        if (port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoul(std::string(port)) > 65535) {
            return err(std::string("ungültige Adresse"));
        }
        url.port = std::string(port);
    } else {
        // "host:" with nothing behind the colon lands here too.
        url.port = url.secure ? "443" : "80";
    }
    bool v6 = url.host.find(':') != std::string::npos;
    url.host_header = v6 ? "[" + url.host + "]" : url.host;
    if (!port.empty()) url.host_header += ":" + url.port;
    return url;
}

// Judges the text alone, without a name lookup.
bool is_loopback_host(std::string_view host) {
    std::string h(host);
    std::transform(h.begin(), h.end(), h.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (h == "localhost" || h == "::1") return true;
    if (h.rfind("127.", 0) != 0) return false;
    // 127.a.b.c with decimal parts only
    int parts = 0;
    std::size_t i = 0;
    // The end itself is included, so a trailing dot yields an empty last part and "127.0.0.1." is
    // refused.
    while (i <= h.size()) {
        auto dot = h.find('.', i);
        auto part = h.substr(i, dot == std::string::npos ? std::string::npos : dot - i);
        // At most three digits reach stoi, so it cannot overflow.
        if (part.empty() || part.size() > 3 || !std::all_of(part.begin(), part.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
            std::stoi(part) > 255) {
            return false;
        }
        ++parts;
        if (dot == std::string::npos) break;
        i = dot + 1;
    }
    // Short forms such as "127.1" have too few parts.
    return parts == 4;
}

}  // namespace quorvex_online::client
