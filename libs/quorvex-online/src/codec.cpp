// Reading server messages and writing client messages.
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <span>

#include <fmt/format.h>

#include "platform/json_string.hpp"
#include "platform/utf8.hpp"
#include "quorvex_online/client.hpp"
#include "quorvex_online/json_read.hpp"

namespace quorvex_online::client {
namespace {

using platform::err;
using platform::Result;
using Void = Result<void, DecodeError>;

// ---- parsed JSON, members kept in text order with repeats -------------------

struct Node {
    enum class Kind : std::uint8_t { Null, Bool, Unsigned, Signed, Float, String, Array, Object };
    Kind kind = Kind::Null;
    bool b = false;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0.0;
    std::string s;  // string value, or the original text of a float
    std::vector<Node> items;
    std::vector<std::pair<std::string, Node>> members;

    // Defined below, where the pairs of the member list are complete types.
    Node();
    Node(const Node&);
    Node(Node&&) noexcept;
    Node& operator=(const Node&);
    Node& operator=(Node&&) noexcept;
    ~Node();
};

inline Node::Node() = default;
inline Node::Node(const Node&) = default;
inline Node::Node(Node&&) noexcept = default;
inline Node& Node::operator=(const Node&) = default;
inline Node& Node::operator=(Node&&) noexcept = default;
inline Node::~Node() = default;

constexpr int MAX_DEPTH = 128;

class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    Node root;
    std::string error;

    bool null() override { return put(Node{}); }
    bool boolean(bool v) override {
        Node n;
        n.kind = Node::Kind::Bool;
        n.b = v;
        return put(std::move(n));
    }
    bool number_integer(number_integer_t v) override {
        Node n;
        n.kind = Node::Kind::Signed;
        n.i = v;
        return put(std::move(n));
    }
    bool number_unsigned(number_unsigned_t v) override {
        Node n;
        n.kind = Node::Kind::Unsigned;
        n.u = v;
        return put(std::move(n));
    }
    bool number_float(number_float_t v, const string_t& text) override {
        Node n;
        n.kind = Node::Kind::Float;
        n.f = v;
        n.s = text;
        return put(std::move(n));
    }
    bool string(string_t& v) override {
        Node n;
        n.kind = Node::Kind::String;
        n.s = std::move(v);
        return put(std::move(n));
    }
    bool binary(binary_t&) override { return false; }
    bool start_object(std::size_t) override {
        Node n;
        n.kind = Node::Kind::Object;
        return open(std::move(n));
    }
    bool key(string_t& k) override {
        stack_.back()->members.emplace_back(std::move(k), Node{});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override {
        Node n;
        n.kind = Node::Kind::Array;
        return open(std::move(n));
    }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string& token, const nlohmann::detail::exception& ex) override {
        std::string what = ex.what();
        // nlohmann's text: "[json.exception.parse_error.101] parse error at line L, column C: ..."
        auto bracket = what.find("] ");
        if (bracket != std::string::npos) what = what.substr(bracket + 2);
        if (what.find("expected end of input") != std::string::npos) {
            auto colon = what.find(": ");
            std::string where = colon == std::string::npos ? std::string() : what.substr(0, colon);
            auto at = where.find("at line");
            error = "trailing characters" + (at == std::string::npos ? std::string() : " " + where.substr(at));
        } else {
            error = what;
        }
        (void)token;
        return false;
    }

private:
    std::vector<Node*> stack_;
    bool have_root_ = false;

    Node* slot() {
        if (stack_.empty()) {
            have_root_ = true;
            return &root;
        }
        Node* top = stack_.back();
        if (top->kind == Node::Kind::Array) {
            top->items.emplace_back();
            return &top->items.back();
        }
        return &top->members.back().second;
    }
    bool put(Node&& n) {
        *slot() = std::move(n);
        return true;
    }
    bool open(Node&& n) {
        if (static_cast<int>(stack_.size()) >= MAX_DEPTH) {
            error = "recursion limit exceeded";
            return false;
        }
        Node* s = slot();
        *s = std::move(n);
        stack_.push_back(s);
        return true;
    }
    bool close() {
        stack_.pop_back();
        return true;
    }
};

Result<Node, DecodeError> parse_tree(std::string_view text) {
    TreeBuilder builder;
    bool ok = false;
    try {
        ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder,
                                       nlohmann::json::input_format_t::json, true);
    } catch (const std::exception& e) {
        return err(DecodeError{e.what()});
    }
    if (!ok) return err(DecodeError{builder.error.empty() ? "invalid JSON" : builder.error});
    return std::move(builder.root);
}

Json to_json(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Null: return Json(nullptr);
        case Node::Kind::Bool: return Json(n.b);
        case Node::Kind::Unsigned: return Json(n.u);
        case Node::Kind::Signed: return Json(n.i);
        case Node::Kind::Float: return Json(n.f);
        case Node::Kind::String: return Json(n.s);
        case Node::Kind::Array: {
            Json a = Json::array();
            for (const auto& item : n.items) a.push_back(to_json(item));
            return a;
        }
        case Node::Kind::Object: {
            Json o = Json::object();
            for (const auto& [k, v] : n.members) o[k] = to_json(v);  // a later repeat wins
            return o;
        }
    }
    return Json(nullptr);
}

// ---- error texts ------------------------------------------------------------

std::string unexpected(const Node& n) {
    switch (n.kind) {
        case Node::Kind::Null: return "null";
        case Node::Kind::Bool: return fmt::format("boolean `{}`", n.b);
        case Node::Kind::Unsigned: return fmt::format("integer `{}`", n.u);
        case Node::Kind::Signed: return fmt::format("integer `{}`", n.i);
        case Node::Kind::Float: return fmt::format("floating point `{}`", n.s);
        case Node::Kind::String: return fmt::format("string {}", Json(n.s).dump(-1, ' ', false, Json::error_handler_t::replace));
        case Node::Kind::Array: return "sequence";
        case Node::Kind::Object: return "map";
    }
    return "value";
}

DecodeError invalid_type(const Node& n, std::string_view expected) {
    return DecodeError{json_read::invalid_type(unexpected(n), expected)};
}
DecodeError invalid_value(const Node& n, std::string_view expected) {
    return DecodeError{json_read::invalid_value(unexpected(n), expected)};
}
DecodeError invalid_length(std::size_t n, std::string_view expected) {
    return DecodeError{json_read::invalid_length(n, expected)};
}
DecodeError missing_field(std::string_view name) { return DecodeError{json_read::missing_field(name)}; }
DecodeError duplicate_field(std::string_view name) {
    return DecodeError{fmt::format("duplicate field `{}`", name)};
}

std::string element_count(std::size_t n) {
    return fmt::format("{} element{}", n, n == 1 ? "" : "s");
}

// ---- field readers ------------------------------------------------------------

template <class T>
Result<T, DecodeError> read_unsigned(const Node& n, std::string_view name) {
    if (n.kind == Node::Kind::Unsigned) {
        if (n.u > std::numeric_limits<T>::max()) return err(invalid_value(n, name));
        return static_cast<T>(n.u);
    }
    if (n.kind == Node::Kind::Signed) return err(invalid_value(n, name));
    return err(invalid_type(n, name));
}

Result<std::uint64_t, DecodeError> read_u64(const Node& n) { return read_unsigned<std::uint64_t>(n, "u64"); }
Result<std::uint32_t, DecodeError> read_u32(const Node& n) { return read_unsigned<std::uint32_t>(n, "u32"); }
Result<std::uint8_t, DecodeError> read_u8(const Node& n) { return read_unsigned<std::uint8_t>(n, "u8"); }

Result<std::int32_t, DecodeError> read_i32(const Node& n) {
    if (n.kind == Node::Kind::Unsigned) {
        if (n.u > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) return err(invalid_value(n, "i32"));
        return static_cast<std::int32_t>(n.u);
    }
    if (n.kind == Node::Kind::Signed) {
        if (n.i < std::numeric_limits<std::int32_t>::min()) return err(invalid_value(n, "i32"));
        return static_cast<std::int32_t>(n.i);
    }
    return err(invalid_type(n, "i32"));
}

Result<double, DecodeError> read_f64(const Node& n) {
    if (n.kind == Node::Kind::Float) return n.f;
    if (n.kind == Node::Kind::Unsigned) return static_cast<double>(n.u);
    if (n.kind == Node::Kind::Signed) return static_cast<double>(n.i);
    return err(invalid_type(n, "f64"));
}

Result<bool, DecodeError> read_bool(const Node& n) {
    if (n.kind == Node::Kind::Bool) return n.b;
    return err(invalid_type(n, "a boolean"));
}

Result<std::string, DecodeError> read_text(const Node& n) {
    if (n.kind == Node::Kind::String) return n.s;
    return err(invalid_type(n, "a string"));
}

Result<Json, DecodeError> read_raw(const Node& n) { return to_json(n); }

template <class F>
auto read_list(const Node& n, F&& element) -> Result<std::vector<typename std::invoke_result_t<F, const Node&>::value_type>, DecodeError> {
    using T = typename std::invoke_result_t<F, const Node&>::value_type;
    if (n.kind != Node::Kind::Array) return err(invalid_type(n, "a sequence"));
    return json_read::read_each<T>(n.items, element);
}

using json_read::assign;

// Reads a record or message body in object form (`members`) or array form (`items`).
// `fields` names the fields in declared order; `has_default[i]` tells whether field i may be
// left out (the target already holds its default); `expecting` is the array form's text.
template <std::size_t N, class F>
Void read_fields(const Node* object, const std::vector<Node>* array,
                 const std::array<std::string_view, N>& fields, const std::array<bool, N>& has_default,
                 std::string_view expecting, F&& read_one) {
    if (object) {
        std::array<bool, N> seen{};
        for (const auto& [key, value] : object->members) {
            std::size_t idx = N;
            for (std::size_t i = 0; i < N; ++i) {
                if (fields[i] == key) {
                    idx = i;
                    break;
                }
            }
            if (idx == N) continue;
            if (seen[idx]) return err(duplicate_field(fields[idx]));
            if (auto r = read_one(idx, value); !r) return r;
            seen[idx] = true;
        }
        for (std::size_t i = 0; i < N; ++i) {
            if (!seen[i] && !has_default[i]) return err(missing_field(fields[i]));
        }
        return {};
    }
    const auto& items = *array;
    for (std::size_t i = 0; i < items.size() && i < N; ++i) {
        if (auto r = read_one(i, items[i]); !r) return r;
    }
    if (items.size() > N) return err(invalid_length(items.size(), element_count(N)));
    for (std::size_t i = items.size(); i < N; ++i) {
        if (!has_default[i]) return err(invalid_length(items.size(), expecting));
    }
    return {};
}

// A record: an object or an array, anything else fails with the record's name.
template <std::size_t N, class F>
Void read_record(const Node& n, std::string_view name, const std::array<std::string_view, N>& fields,
                 const std::array<bool, N>& has_default, F&& read_one) {
    std::string expecting = fmt::format("struct {} with {}", name, element_count(N));
    if (n.kind == Node::Kind::Object) return read_fields(&n, nullptr, fields, has_default, expecting, read_one);
    if (n.kind == Node::Kind::Array) return read_fields(nullptr, &n.items, fields, has_default, expecting, read_one);
    return err(invalid_type(n, fmt::format("struct {}", name)));
}

constexpr std::array<bool, 1> REQ1{false};
constexpr std::array<bool, 2> REQ2{false, false};
constexpr std::array<bool, 3> REQ3{false, false, false};
constexpr std::array<bool, 4> REQ4{false, false, false, false};
constexpr std::array<bool, 7> REQ7{};
constexpr std::array<bool, 12> REQ12{};

// ---- records ----------------------------------------------------------------

Result<Player, DecodeError> read_player(const Node& n) {
    Player p;
    static constexpr std::array<std::string_view, 2> F{"id", "name"};
    auto r = read_record(n, "Player", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(p.id, read_u64(v));
            default: return assign(p.name, read_text(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return p;
}

Result<Presence, DecodeError> read_presence(const Node& n) {
    static constexpr std::array<std::string_view, 4> NAMES{"Offline", "Online", "InGroup", "Playing"};
    const std::string* name = nullptr;
    if (n.kind == Node::Kind::String) {
        name = &n.s;
    } else if (n.kind == Node::Kind::Object) {
        if (n.members.size() != 1) return err(invalid_value(n, "map with a single key"));
        const Node& v = n.members[0].second;
        bool unit = v.kind == Node::Kind::Null || (v.kind == Node::Kind::Object && v.members.empty());
        if (!unit) return err(invalid_type(v, "unit variant"));
        name = &n.members[0].first;
    } else {
        return err(invalid_type(n, "string or map"));
    }
    for (std::size_t i = 0; i < NAMES.size(); ++i) {
        if (NAMES[i] == *name) return static_cast<Presence>(i);
    }
    return err(DecodeError{fmt::format("unknown variant `{}`, expected one of `Offline`, `Online`, `InGroup`, `Playing`", *name)});
}

Result<Friend, DecodeError> read_friend(const Node& n) {
    Friend f;
    static constexpr std::array<std::string_view, 2> F{"player", "presence"};
    auto r = read_record(n, "Friend", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
        if (i == 0) return assign(f.player, read_player(v));
        return assign(f.presence, read_presence(v));
    });
    if (!r) return err(std::move(r).error());
    return f;
}

Result<Member, DecodeError> read_member(const Node& n) {
    Member m;
    static constexpr std::array<std::string_view, 2> F{"player", "state"};
    auto r = read_record(n, "Member", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
        if (i == 0) return assign(m.player, read_player(v));
        return assign(m.state, read_raw(v));
    });
    if (!r) return err(std::move(r).error());
    return m;
}

Result<Listing, DecodeError> read_listing(const Node& n) {
    Listing l;
    static constexpr std::array<std::string_view, 5> F{"title", "mode", "bracket", "bots", "info"};
    static constexpr std::array<bool, 5> D{false, false, false, false, true};
    auto r = read_record(n, "Listing", F, D, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(l.title, read_text(v));
            case 1: return assign(l.mode, read_text(v));
            case 2: return assign(l.bracket, read_u32(v));
            case 3: return assign(l.bots, read_u32(v));
            default: return assign(l.info, read_raw(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return l;
}

Result<std::optional<Listing>, DecodeError> read_optional_listing(const Node& n) {
    if (n.kind == Node::Kind::Null) return std::optional<Listing>{};
    auto l = read_listing(n);
    if (!l) return err(std::move(l).error());
    return std::optional<Listing>(std::move(l).value());
}

Result<Group, DecodeError> read_group(const Node& n) {
    Group g;
    static constexpr std::array<std::string_view, 6> F{"code", "leader", "members", "settings", "playing", "public"};
    static constexpr std::array<bool, 6> D{false, false, false, false, false, true};
    auto r = read_record(n, "Group", F, D, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(g.code, read_text(v));
            case 1: return assign(g.leader, read_u64(v));
            case 2: return assign(g.members, read_list(v, read_member));
            case 3: return assign(g.settings, read_raw(v));
            case 4: return assign(g.playing, read_bool(v));
            default: return assign(g.public_, read_optional_listing(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return g;
}

Result<LobbyInfo, DecodeError> read_lobby_info(const Node& n) {
    LobbyInfo l;
    static constexpr std::array<std::string_view, 7> F{"code", "leader", "listing", "players", "free", "rating", "playing"};
    auto r = read_record(n, "LobbyInfo", F, REQ7, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(l.code, read_text(v));
            case 1: return assign(l.leader, read_player(v));
            case 2: return assign(l.listing, read_listing(v));
            case 3: return assign(l.players, read_u32(v));
            case 4: return assign(l.free, read_u32(v));
            case 5: return assign(l.rating, read_i32(v));
            default: return assign(l.playing, read_bool(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return l;
}

Result<Search, DecodeError> read_search(const Node& n) {
    Search s;
    static constexpr std::array<std::string_view, 4> F{"mode", "brackets", "since", "waiting"};
    auto r = read_record(n, "Search", F, REQ4, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(s.mode, read_text(v));
            case 1: return assign(s.brackets, read_list(v, read_u32));
            case 2: return assign(s.since, read_f64(v));
            default: return assign(s.waiting, read_u32(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return s;
}

Result<Rating, DecodeError> read_rating(const Node& n) {
    Rating x;
    static constexpr std::array<std::string_view, 3> F{"rating", "games", "wins"};
    auto r = read_record(n, "Rating", F, REQ3, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(x.rating, read_i32(v));
            case 1: return assign(x.games, read_u32(v));
            default: return assign(x.wins, read_u32(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return x;
}

Result<BracketRating, DecodeError> read_bracket_rating(const Node& n) {
    BracketRating x;
    static constexpr std::array<std::string_view, 2> F{"bracket", "rating"};
    auto r = read_record(n, "BracketRating", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
        if (i == 0) return assign(x.bracket, read_u32(v));
        return assign(x.rating, read_rating(v));
    });
    if (!r) return err(std::move(r).error());
    return x;
}

Result<Ranked, DecodeError> read_ranked(const Node& n) {
    Ranked x;
    static constexpr std::array<std::string_view, 4> F{"player", "place", "before", "after"};
    auto r = read_record(n, "Ranked", F, REQ4, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(x.player, read_player(v));
            case 1: return assign(x.place, read_u32(v));
            case 2: return assign(x.before, read_i32(v));
            default: return assign(x.after, read_i32(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return x;
}

Result<TrackInfo, DecodeError> read_track_info(const Node& n) {
    TrackInfo t;
    static constexpr std::array<std::string_view, 12> F{"id", "title", "site", "author", "tags", "difficulty",
                                                         "created", "updated", "version", "likes", "plays", "liked"};
    auto r = read_record(n, "TrackInfo", F, REQ12, [&](std::size_t i, const Node& v) -> Void {
        switch (i) {
            case 0: return assign(t.id, read_u64(v));
            case 1: return assign(t.title, read_text(v));
            case 2: return assign(t.site, read_text(v));
            case 3: return assign(t.author, read_player(v));
            case 4: return assign(t.tags, read_list(v, read_text));
            case 5: return assign(t.difficulty, read_u8(v));
            case 6: return assign(t.created, read_f64(v));
            case 7: return assign(t.updated, read_f64(v));
            case 8: return assign(t.version, read_u32(v));
            case 9: return assign(t.likes, read_u32(v));
            case 10: return assign(t.plays, read_u32(v));
            default: return assign(t.liked, read_bool(v));
        }
    });
    if (!r) return err(std::move(r).error());
    return t;
}

Result<TrackBest, DecodeError> read_track_best(const Node& n) {
    TrackBest t;
    static constexpr std::array<std::string_view, 2> F{"player", "seconds"};
    auto r = read_record(n, "TrackBest", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
        if (i == 0) return assign(t.player, read_player(v));
        return assign(t.seconds, read_f64(v));
    });
    if (!r) return err(std::move(r).error());
    return t;
}

Result<ArgPair, DecodeError> read_arg_pair(const Node& n) {
    if (n.kind != Node::Kind::Array) return err(invalid_type(n, "a tuple of size 2"));
    if (n.items.size() < 2) return err(invalid_length(n.items.size(), "a tuple of size 2"));
    ArgPair p;
    if (auto r = assign(p.first, read_text(n.items[0])); !r) return err(std::move(r).error());
    if (auto r = assign(p.second, read_text(n.items[1])); !r) return err(std::move(r).error());
    if (n.items.size() > 2) return err(invalid_length(n.items.size(), "fewer elements in tuple"));
    return p;
}

// ---- messages ---------------------------------------------------------------

constexpr std::array<std::string_view, 18> FROM_SERVER_NAMES{
    "Welcome", "Rating",  "Ranked", "Refused", "TryAgain",  "Friends", "Notice", "Invited", "Group",
    "Started", "Game",    "Pong",   "Lobbies", "Searching", "Tracks",  "Track",  "TrackSaved", "Chat"};

// The body of one variant, given as object members or as array elements after the tag.
struct Body {
    const Node* object = nullptr;
    const std::vector<Node>* array = nullptr;
};

template <std::size_t N, class F>
Void read_body(const Body& body, std::string_view variant, const std::array<std::string_view, N>& fields,
               const std::array<bool, N>& has_default, F&& read_one) {
    std::string expecting = fmt::format("struct variant FromServer::{} with {}", variant, element_count(N));
    return read_fields(body.object, body.array, fields, has_default, expecting, read_one);
}

template <class M>
Result<FromServer, DecodeError> finish(Void r, M&& m) {
    if (!r) return err(std::move(r).error());
    return FromServer(std::forward<M>(m));
}

Result<FromServer, DecodeError> read_variant(std::size_t index, const Body& b) {
    using namespace from_server;
    switch (index) {
        case 0: {
            Welcome m;
            static constexpr std::array<std::string_view, 1> F{"me"};
            return finish(read_body(b, "Welcome", F, REQ1, [&](std::size_t, const Node& v) { return assign(m.me, read_player(v)); }), std::move(m));
        }
        case 1: {
            from_server::Rating m;
            static constexpr std::array<std::string_view, 2> F{"rating", "brackets"};
            static constexpr std::array<bool, 2> D{false, true};
            return finish(read_body(b, "Rating", F, D, [&](std::size_t i, const Node& v) -> Void {
                if (i == 0) return assign(m.rating, read_rating(v));
                return assign(m.brackets, read_list(v, read_bracket_rating));
            }), std::move(m));
        }
        case 2: {
            from_server::Ranked m;
            static constexpr std::array<std::string_view, 1> F{"results"};
            return finish(read_body(b, "Ranked", F, REQ1, [&](std::size_t, const Node& v) { return assign(m.results, read_list(v, read_ranked)); }), std::move(m));
        }
        case 3:
        case 4: {
            std::string reason, code;
            static constexpr std::array<std::string_view, 2> F{"reason", "code"};
            static constexpr std::array<bool, 2> D{false, true};
            auto r = read_body(b, index == 3 ? "Refused" : "TryAgain", F, D, [&](std::size_t i, const Node& v) -> Void {
                if (i == 0) return assign(reason, read_text(v));
                return assign(code, read_text(v));
            });
            if (index == 3) return finish(std::move(r), Refused{std::move(reason), std::move(code)});
            return finish(std::move(r), TryAgain{std::move(reason), std::move(code)});
        }
        case 5: {
            Friends m;
            static constexpr std::array<std::string_view, 3> F{"friends", "incoming", "outgoing"};
            return finish(read_body(b, "Friends", F, REQ3, [&](std::size_t i, const Node& v) -> Void {
                switch (i) {
                    case 0: return assign(m.friends, read_list(v, read_friend));
                    case 1: return assign(m.incoming, read_list(v, read_player));
                    default: return assign(m.outgoing, read_list(v, read_player));
                }
            }), std::move(m));
        }
        case 6: {
            Notice m;
            static constexpr std::array<std::string_view, 3> F{"text", "code", "args"};
            static constexpr std::array<bool, 3> D{false, true, true};
            return finish(read_body(b, "Notice", F, D, [&](std::size_t i, const Node& v) -> Void {
                switch (i) {
                    case 0: return assign(m.text, read_text(v));
                    case 1: return assign(m.code, read_text(v));
                    default: return assign(m.args, read_list(v, read_arg_pair));
                }
            }), std::move(m));
        }
        case 7: {
            Invited m;
            static constexpr std::array<std::string_view, 2> F{"by", "code"};
            return finish(read_body(b, "Invited", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
                if (i == 0) return assign(m.by, read_player(v));
                return assign(m.code, read_text(v));
            }), std::move(m));
        }
        case 8: {
            from_server::Group m;
            static constexpr std::array<std::string_view, 1> F{"group"};
            static constexpr std::array<bool, 1> D{true};
            return finish(read_body(b, "Group", F, D, [&](std::size_t, const Node& v) -> Void {
                if (v.kind == Node::Kind::Null) {
                    m.group.reset();
                    return {};
                }
                auto g = read_group(v);
                if (!g) return err(std::move(g).error());
                m.group = std::move(g).value();
                return {};
            }), std::move(m));
        }
        case 9: {
            Started m;
            static constexpr std::array<std::string_view, 2> F{"setup", "at"};
            return finish(read_body(b, "Started", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
                if (i == 0) return assign(m.setup, read_raw(v));
                return assign(m.at, read_f64(v));
            }), std::move(m));
        }
        case 10: {
            from_server::Game m;
            static constexpr std::array<std::string_view, 2> F{"from", "data"};
            return finish(read_body(b, "Game", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
                if (i == 0) return assign(m.from, read_u64(v));
                return assign(m.data, read_raw(v));
            }), std::move(m));
        }
        case 11: {
            Pong m;
            static constexpr std::array<std::string_view, 2> F{"client", "server"};
            return finish(read_body(b, "Pong", F, REQ2, [&](std::size_t i, const Node& v) -> Void {
                if (i == 0) return assign(m.client, read_f64(v));
                return assign(m.server, read_f64(v));
            }), std::move(m));
        }
        case 12: {
            Lobbies m;
            static constexpr std::array<std::string_view, 1> F{"lobbies"};
            return finish(read_body(b, "Lobbies", F, REQ1, [&](std::size_t, const Node& v) { return assign(m.lobbies, read_list(v, read_lobby_info)); }), std::move(m));
        }
        case 13: {
            Searching m;
            static constexpr std::array<std::string_view, 1> F{"search"};
            static constexpr std::array<bool, 1> D{true};
            return finish(read_body(b, "Searching", F, D, [&](std::size_t, const Node& v) -> Void {
                if (v.kind == Node::Kind::Null) {
                    m.search.reset();
                    return {};
                }
                auto s = read_search(v);
                if (!s) return err(std::move(s).error());
                m.search = std::move(s).value();
                return {};
            }), std::move(m));
        }
        case 14: {
            Tracks m;
            static constexpr std::array<std::string_view, 3> F{"tracks", "page", "more"};
            return finish(read_body(b, "Tracks", F, REQ3, [&](std::size_t i, const Node& v) -> Void {
                switch (i) {
                    case 0: return assign(m.tracks, read_list(v, read_track_info));
                    case 1: return assign(m.page, read_u32(v));
                    default: return assign(m.more, read_bool(v));
                }
            }), std::move(m));
        }
        case 15: {
            Track m;
            static constexpr std::array<std::string_view, 3> F{"info", "level", "best"};
            return finish(read_body(b, "Track", F, REQ3, [&](std::size_t i, const Node& v) -> Void {
                switch (i) {
                    case 0: return assign(m.info, read_track_info(v));
                    case 1: return assign(m.level, read_text(v));
                    default: return assign(m.best, read_list(v, read_track_best));
                }
            }), std::move(m));
        }
        case 16: {
            TrackSaved m;
            static constexpr std::array<std::string_view, 1> F{"info"};
            return finish(read_body(b, "TrackSaved", F, REQ1, [&](std::size_t, const Node& v) { return assign(m.info, read_track_info(v)); }), std::move(m));
        }
        default: {
            from_server::Chat m;
            static constexpr std::array<std::string_view, 3> F{"from", "name", "text"};
            return finish(read_body(b, "Chat", F, REQ3, [&](std::size_t i, const Node& v) -> Void {
                switch (i) {
                    case 0: return assign(m.from, read_u64(v));
                    case 1: return assign(m.name, read_text(v));
                    default: return assign(m.text, read_text(v));
                }
            }), std::move(m));
        }
    }
}

Result<std::size_t, DecodeError> variant_index(const Node& tag) {
    if (tag.kind != Node::Kind::String) return err(invalid_type(tag, "variant identifier"));
    for (std::size_t i = 0; i < FROM_SERVER_NAMES.size(); ++i) {
        if (FROM_SERVER_NAMES[i] == tag.s) return i;
    }
    std::string list;
    for (std::size_t i = 0; i < FROM_SERVER_NAMES.size(); ++i) {
        list += fmt::format("{}`{}`", i == 0 ? "" : ", ", FROM_SERVER_NAMES[i]);
    }
    return err(DecodeError{fmt::format("unknown variant `{}`, expected one of {}", tag.s, list)});
}

// ---- writing ----------------------------------------------------------------

// Appends a JSON string; invalid UTF-8 has no JSON form.
bool put_string(std::string& out, std::string_view s) {
    if (!platform::utf8::is_valid(s)) return false;
    platform::json::append_string(out, s);
    return true;
}

void put_f64(std::string& out, double v) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out += text;
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

class Writer {
public:
    explicit Writer(std::string_view tag) {
        out_.reserve(128);
        out_ += "{\"t\":";
        ok_ = put_string(out_, tag);
    }
    Writer& key(std::string_view k) {
        out_.push_back(',');
        ok_ = put_string(out_, k) && ok_;
        out_.push_back(':');
        return *this;
    }
    Writer& text(std::string_view k, std::string_view v) {
        key(k);
        ok_ = put_string(out_, v) && ok_;
        return *this;
    }
    Writer& u64(std::string_view k, std::uint64_t v) {
        key(k);
        out_ += fmt::format("{}", v);
        return *this;
    }
    Writer& f64(std::string_view k, double v) {
        key(k);
        put_f64(out_, v);
        return *this;
    }
    Writer& boolean(std::string_view k, bool v) {
        key(k);
        out_ += v ? "true" : "false";
        return *this;
    }
    Writer& null(std::string_view k) {
        key(k);
        out_ += "null";
        return *this;
    }
    Writer& json(std::string_view k, const Json& v) {
        key(k);
        raw(v);
        return *this;
    }
    Writer& opt_u64(std::string_view k, const std::optional<std::uint64_t>& v) { return v ? u64(k, *v) : null(k); }
    Writer& opt_text(std::string_view k, const std::optional<std::string>& v) { return v ? text(k, *v) : null(k); }
    Writer& u32_list(std::string_view k, const std::vector<std::uint32_t>& v) {
        key(k);
        out_.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out_.push_back(',');
            out_ += fmt::format("{}", v[i]);
        }
        out_.push_back(']');
        return *this;
    }
    Writer& text_list(std::string_view k, const std::vector<std::string>& v) {
        key(k);
        out_.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out_.push_back(',');
            ok_ = put_string(out_, v[i]) && ok_;
        }
        out_.push_back(']');
        return *this;
    }
    Writer& auth(std::string_view k, const Auth& a) {
        key(k);
        if (const auto* bn = std::get_if<Auth::BattleNet>(&a.value)) {
            out_ += "{\"BattleNet\":{\"token\":";
            ok_ = put_string(out_, bn->token) && ok_;
        } else {
            out_ += "{\"Dev\":{\"name\":";
            ok_ = put_string(out_, std::get<Auth::Dev>(a.value).name) && ok_;
        }
        out_ += "}}";
        return *this;
    }
    Writer& listing(std::string_view k, const std::optional<Listing>& l) {
        if (!l) return null(k);
        key(k);
        out_ += "{\"title\":";
        ok_ = put_string(out_, l->title) && ok_;
        out_ += ",\"mode\":";
        ok_ = put_string(out_, l->mode) && ok_;
        out_ += fmt::format(",\"bracket\":{},\"bots\":{},\"info\":", l->bracket, l->bots);
        raw(l->info);
        out_.push_back('}');
        return *this;
    }
    Writer& seen(std::string_view k, const std::vector<to_server::Seen>& v) {
        key(k);
        out_.push_back('[');
        for (std::size_t i = 0; i < v.size(); ++i) {
            if (i) out_.push_back(',');
            out_ += fmt::format("{{\"id\":{},\"score\":", v[i].id);
            put_f64(out_, v[i].score);
            out_.push_back('}');
        }
        out_.push_back(']');
        return *this;
    }

    Result<std::string, EncodeError> done() {
        out_.push_back('}');
        if (!ok_) return err(EncodeError{error_.empty() ? "text is not valid UTF-8" : error_});
        return std::move(out_);
    }

private:
    void raw(const Json& v) {
        try {
            out_ += v.dump();  // objects of a json value are already sorted by key
        } catch (const std::exception& e) {
            ok_ = false;
            error_ = e.what();
        }
    }
    std::string out_;
    std::string error_;
    bool ok_ = true;
};

constexpr std::array<std::string_view, 31> TO_SERVER_NAMES{
    "Hello",       "AddFriend",   "AnswerFriend", "RemoveFriend", "CreateGroup", "JoinGroup",   "LeaveGroup",
    "Invite",      "Kick",        "SetMember",    "SetGroup",     "Start",       "Finish",      "Game",
    "Report",      "Ping",        "SetPublic",    "ListLobbies",  "JoinLobby",   "Search",      "CancelSearch",
    "UploadTrack", "ListTracks",  "GetTrack",     "LikeTrack",    "ReportTrack", "DeleteTrack", "TrackPlayed",
    "TrackTime",   "Chat",        "ReportPlayer"};

constexpr std::array<std::string_view, 4> TRACK_SORT_NAMES{"Popular", "New", "MostPlayed", "TopRated"};

template <class... Ts>
struct Overload : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overload(Ts...) -> Overload<Ts...>;

}  // namespace

Result<FromServer, DecodeError> decode_message(std::string_view text) {
    auto tree = parse_tree(text);
    if (!tree) return err(std::move(tree).error());
    const Node& root = tree.value();
    if (root.kind == Node::Kind::Object) {
        const Node* tag = nullptr;
        Node rest;
        rest.kind = Node::Kind::Object;
        for (const auto& [k, v] : root.members) {
            if (k == "t") {
                if (tag) return err(duplicate_field("t"));
                tag = &v;
            }
        }
        if (!tag) return err(missing_field("t"));
        auto index = variant_index(*tag);
        if (!index) return err(std::move(index).error());
        for (const auto& member : root.members) {
            if (member.first != "t") rest.members.push_back(member);
        }
        return read_variant(index.value(), Body{&rest, nullptr});
    }
    if (root.kind == Node::Kind::Array) {
        if (root.items.empty()) return err(missing_field("t"));
        auto index = variant_index(root.items[0]);
        if (!index) return err(std::move(index).error());
        std::vector<Node> rest(root.items.begin() + 1, root.items.end());
        return read_variant(index.value(), Body{nullptr, &rest});
    }
    return err(invalid_type(root, "internally tagged enum FromServer"));
}

Result<std::string, EncodeError> encode_message(const ToServer& message) {
    Writer w(TO_SERVER_NAMES[message.index()]);
    using namespace to_server;
    std::visit(Overload{
                   [&](const Hello& m) { w.u64("protocol", m.protocol).text("game", m.game).auth("auth", m.auth); },
                   [&](const AddFriend& m) { w.text("name", m.name); },
                   [&](const AnswerFriend& m) { w.u64("id", m.id).boolean("accept", m.accept); },
                   [&](const RemoveFriend& m) { w.u64("id", m.id); },
                   [&](const CreateGroup&) {},
                   [&](const JoinGroup& m) { w.text("code", m.code); },
                   [&](const LeaveGroup&) {},
                   [&](const Invite& m) { w.u64("id", m.id); },
                   [&](const Kick& m) { w.u64("id", m.id); },
                   [&](const SetMember& m) { w.json("state", m.state); },
                   [&](const SetGroup& m) { w.json("settings", m.settings); },
                   [&](const Start& m) { w.json("setup", m.setup); },
                   [&](const Finish&) {},
                   [&](const Game& m) { w.json("data", m.data).opt_u64("to", m.to); },
                   [&](const Report& m) { w.f64("score", m.score).seen("seen", m.seen); },
                   [&](const Ping& m) { w.f64("client", m.client); },
                   [&](const SetPublic& m) { w.listing("listing", m.listing); },
                   [&](const ListLobbies& m) {
                       w.opt_text("mode", m.mode);
                       if (m.bracket) {
                           w.u64("bracket", *m.bracket);
                       } else {
                           w.null("bracket");
                       }
                   },
                   [&](const JoinLobby& m) { w.text("code", m.code); },
                   [&](const to_server::Search& m) { w.text("mode", m.mode).u32_list("brackets", m.brackets); },
                   [&](const CancelSearch&) {},
                   [&](const UploadTrack& m) {
                       w.opt_u64("id", m.id).text("title", m.title).text("site", m.site).text_list("tags", m.tags)
                           .u64("difficulty", m.difficulty).text("level", m.level);
                   },
                   [&](const ListTracks& m) {
                       w.opt_text("query", m.query).opt_text("site", m.site)
                           .text("sort", TRACK_SORT_NAMES[static_cast<std::size_t>(m.sort) & 3])
                           .u64("page", m.page).boolean("mine", m.mine);
                   },
                   [&](const GetTrack& m) { w.u64("id", m.id); },
                   [&](const LikeTrack& m) { w.u64("id", m.id).boolean("like", m.like); },
                   [&](const ReportTrack& m) { w.u64("id", m.id).text("reason", m.reason); },
                   [&](const DeleteTrack& m) { w.u64("id", m.id); },
                   [&](const TrackPlayed& m) { w.u64("id", m.id); },
                   [&](const TrackTime& m) { w.u64("id", m.id).f64("seconds", m.seconds); },
                   [&](const to_server::Chat& m) { w.text("text", m.text); },
                   [&](const ReportPlayer& m) { w.u64("id", m.id).text("reason", m.reason); },
               },
               message);
    return w.done();
}

Reason network_reason(std::string_view error_text) {
    return Reason{"network", fmt::format("Netzwerk: {}", error_text)};
}

}  // namespace quorvex_online::client

namespace quorvex_online {

std::string_view message_name(const ToServer& m) { return client::TO_SERVER_NAMES[m.index()]; }
std::string_view message_name(const FromServer& m) { return client::FROM_SERVER_NAMES[m.index()]; }

namespace {
// Unicode White_Space, decoded from UTF-8 at s[i]; returns the byte length or 0.
std::size_t white_space_len(std::string_view s, std::size_t i) {
    auto c = static_cast<unsigned char>(s[i]);
    if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
    auto at = [&](std::size_t k) { return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u; };
    if (c == 0xC2 && (at(1) == 0x85 || at(1) == 0xA0)) return 2;               // U+0085, U+00A0
    if (c == 0xE1 && at(1) == 0x9A && at(2) == 0x80) return 3;                 // U+1680
    if (c == 0xE2 && at(1) == 0x80) {
        unsigned d = at(2);
        if ((d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
    }
    if (c == 0xE2 && at(1) == 0x81 && at(2) == 0x9F) return 3;                 // U+205F
    if (c == 0xE3 && at(1) == 0x80 && at(2) == 0x80) return 3;                 // U+3000
    return 0;
}
}  // namespace

std::string normalise_code(std::string_view typed) {
    std::string out;
    out.reserve(typed.size());
    std::size_t i = 0;
    while (i < typed.size()) {
        if (std::size_t n = white_space_len(typed, i)) {
            i += n;
            continue;
        }
        char c = typed[i++];
        if (c == '-') continue;
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    return out;
}

std::optional<std::string> check_code(std::string_view typed) {
    static constexpr std::string_view ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    std::string code = normalise_code(typed);
    if (code.size() != 6) return std::nullopt;
    for (char c : code) {
        if (ALPHABET.find(c) == std::string_view::npos) return std::nullopt;
    }
    return code;
}

}  // namespace quorvex_online
