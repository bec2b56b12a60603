// Reading server messages and writing client messages.
#include <array>
#include <charconv>
#include <cmath>
#include <tuple>

#include <fmt/format.h>

#include "platform/json.hpp"
#include "platform/json_string.hpp"
#include "platform/record.hpp"
#include "platform/utf8.hpp"
#include "quorvex_online/client.hpp"

// ---- the records of server messages -----------------------------------------------
//
// Unknown keys are dropped; every field is required unless it has a default.

namespace platform::record {

using quorvex_online::BracketRating;
using quorvex_online::Friend;
using quorvex_online::Group;
using quorvex_online::Listing;
using quorvex_online::LobbyInfo;
using quorvex_online::Member;
using quorvex_online::Player;
using quorvex_online::Ranked;
using quorvex_online::Rating;
using quorvex_online::Search;
using quorvex_online::TrackBest;
using quorvex_online::TrackInfo;

// Each use specialises Record for one type: the JSON name, Extra::Drop so that unknown keys are
// skipped, and a tuple tying each JSON key to a member pointer. The field list is variadic because
// its entries are separated by commas. Field order matters too: a message sent as an array carries
// no keys, so its elements are matched to the fields by position.
#define QUORVEX_RECORD(Type, Name, ...)                                   \
    template <>                                                           \
    struct Record<Type> {                                                 \
        static constexpr std::string_view name = Name;                    \
        static constexpr Extra extra = Extra::Drop;                       \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);      \
    }

template <>
struct Enum<quorvex_online::Presence> {
    static constexpr std::string_view name = "Presence";
    static constexpr std::array<std::string_view, 4> words{"Offline", "Online", "InGroup", "Playing"};
};

QUORVEX_RECORD(Player, "Player", required("id", &Player::id), required("name", &Player::name));
QUORVEX_RECORD(Friend, "Friend", required("player", &Friend::player), required("presence", &Friend::presence));
QUORVEX_RECORD(Member, "Member", required("player", &Member::player), required("state", &Member::state));
// A listing without "info" still reads and keeps the default. Writer::listing always writes the
// key, so only reading is lenient here.
QUORVEX_RECORD(Listing, "Listing", required("title", &Listing::title), required("mode", &Listing::mode),
               required("bracket", &Listing::bracket), required("bots", &Listing::bots),
               defaulted("info", &Listing::info));
// The JSON key is "public", but that is a C++ keyword, hence the member public_.
QUORVEX_RECORD(Group, "Group", required("code", &Group::code), required("leader", &Group::leader),
               required("members", &Group::members), required("settings", &Group::settings),
               required("playing", &Group::playing), defaulted("public", &Group::public_));
QUORVEX_RECORD(LobbyInfo, "LobbyInfo", required("code", &LobbyInfo::code), required("leader", &LobbyInfo::leader),
               required("listing", &LobbyInfo::listing), required("players", &LobbyInfo::players),
               required("free", &LobbyInfo::free), required("rating", &LobbyInfo::rating),
               required("playing", &LobbyInfo::playing));
QUORVEX_RECORD(Search, "Search", required("mode", &Search::mode), required("brackets", &Search::brackets),
               required("since", &Search::since), required("waiting", &Search::waiting));
QUORVEX_RECORD(Rating, "Rating", required("rating", &Rating::rating), required("games", &Rating::games),
               required("wins", &Rating::wins));
QUORVEX_RECORD(BracketRating, "BracketRating", required("bracket", &BracketRating::bracket),
               required("rating", &BracketRating::rating));
QUORVEX_RECORD(Ranked, "Ranked", required("player", &Ranked::player), required("place", &Ranked::place),
               required("before", &Ranked::before), required("after", &Ranked::after));
QUORVEX_RECORD(TrackInfo, "TrackInfo", required("id", &TrackInfo::id), required("title", &TrackInfo::title),
               required("site", &TrackInfo::site), required("author", &TrackInfo::author),
               required("tags", &TrackInfo::tags), required("difficulty", &TrackInfo::difficulty),
               required("created", &TrackInfo::created), required("updated", &TrackInfo::updated),
               required("version", &TrackInfo::version), required("likes", &TrackInfo::likes),
               required("plays", &TrackInfo::plays), required("liked", &TrackInfo::liked));
QUORVEX_RECORD(TrackBest, "TrackBest", required("player", &TrackBest::player), required("seconds", &TrackBest::seconds));

// Message bodies: the fields after "t".
namespace fs = quorvex_online::from_server;
QUORVEX_RECORD(fs::Welcome, "variant FromServer::Welcome", required("me", &fs::Welcome::me));
QUORVEX_RECORD(fs::Rating, "variant FromServer::Rating", required("rating", &fs::Rating::rating),
               defaulted("brackets", &fs::Rating::brackets));
QUORVEX_RECORD(fs::Ranked, "variant FromServer::Ranked", required("results", &fs::Ranked::results));
QUORVEX_RECORD(fs::Refused, "variant FromServer::Refused", required("reason", &fs::Refused::reason),
               defaulted("code", &fs::Refused::code));
QUORVEX_RECORD(fs::TryAgain, "variant FromServer::TryAgain", required("reason", &fs::TryAgain::reason),
               defaulted("code", &fs::TryAgain::code));
QUORVEX_RECORD(fs::Friends, "variant FromServer::Friends", required("friends", &fs::Friends::friends),
               required("incoming", &fs::Friends::incoming), required("outgoing", &fs::Friends::outgoing));
QUORVEX_RECORD(fs::Notice, "variant FromServer::Notice", required("text", &fs::Notice::text),
               defaulted("code", &fs::Notice::code), defaulted("args", &fs::Notice::args));
QUORVEX_RECORD(fs::Invited, "variant FromServer::Invited", required("by", &fs::Invited::by),
               required("code", &fs::Invited::code));
// The group may be left out, so a message with nothing but its tag reads successfully.
QUORVEX_RECORD(fs::Group, "variant FromServer::Group", defaulted("group", &fs::Group::group));
QUORVEX_RECORD(fs::Started, "variant FromServer::Started", required("setup", &fs::Started::setup),
               required("at", &fs::Started::at));
QUORVEX_RECORD(fs::Game, "variant FromServer::Game", required("from", &fs::Game::from), required("data", &fs::Game::data));
QUORVEX_RECORD(fs::Pong, "variant FromServer::Pong", required("client", &fs::Pong::client),
               required("server", &fs::Pong::server));
QUORVEX_RECORD(fs::Lobbies, "variant FromServer::Lobbies", required("lobbies", &fs::Lobbies::lobbies));
QUORVEX_RECORD(fs::Searching, "variant FromServer::Searching", defaulted("search", &fs::Searching::search));
QUORVEX_RECORD(fs::Tracks, "variant FromServer::Tracks", required("tracks", &fs::Tracks::tracks),
               required("page", &fs::Tracks::page), required("more", &fs::Tracks::more));
QUORVEX_RECORD(fs::Track, "variant FromServer::Track", required("info", &fs::Track::info),
               required("level", &fs::Track::level), required("best", &fs::Track::best));
QUORVEX_RECORD(fs::TrackSaved, "variant FromServer::TrackSaved", required("info", &fs::TrackSaved::info));
QUORVEX_RECORD(fs::Chat, "variant FromServer::Chat", required("from", &fs::Chat::from), required("name", &fs::Chat::name),
               required("text", &fs::Chat::text));

#undef QUORVEX_RECORD

}  // namespace platform::record

namespace quorvex_online::client {
namespace {

using platform::err;
using platform::Result;

using Node = platform::json::Value;

// The service's texts: serde_json's words, strings quoted as JSON, floats as written.
constexpr platform::record::Texts TEXTS{
    .int64_name = "u64",
    .json_quoted_strings = true,
    .written_floats = true,
    .singular_element = true,
    .record_surplus = platform::record::Texts::Surplus::FieldCount,
    .short_names_given = true,
    .tuple_length_first = false,
    .surplus_tuple = "fewer elements in tuple",
    .tagged_enums = true,
};

// Turns the parser's result into this codec's error type. Malformed text, or text nested past the
// depth limit, comes back as a DecodeError and no tree.
Result<Node, DecodeError> parse_tree(std::string_view text) {
    platform::json::Options options;
    // Bounds how deep a text from the network may nest; the words in too_deep belong to this
    // limit.
    options.max_depth = 128;
    options.too_deep = "recursion limit exceeded";
    options.short_errors = true;
    options.unreadable = "invalid JSON";
    auto tree = platform::json::parse(text, options);
    if (!tree) return err(DecodeError{std::move(tree).error()});
    return std::move(tree).value();
}

// Borrows the record reader's own wording: its invalid_type fills the error of a throwaway
// context, and the message is moved out of it. Errors about the tag and about the message as a
// whole thus read like errors about fields.
DecodeError invalid_type(const Node& n, std::string_view expected) {
    namespace detail = platform::record::detail;
    detail::Ctx c(TEXTS);
    detail::invalid_type(c, detail::Node(n), expected);
    return DecodeError{std::move(c.error->message)};
}
DecodeError missing_field(std::string_view name) { return DecodeError{fmt::format("missing field `{}`", name)}; }
DecodeError duplicate_field(std::string_view name) {
    return DecodeError{fmt::format("duplicate field `{}`", name)};
}

// ---- messages ---------------------------------------------------------------

constexpr std::array<std::string_view, 18> FROM_SERVER_NAMES{
    "Welcome", "Rating",  "Ranked", "Refused", "TryAgain",  "Friends", "Notice", "Invited", "Group",
    "Started", "Game",    "Pong",   "Lobbies", "Searching", "Tracks",  "Track",  "TrackSaved", "Chat"};
// This catches a missing or surplus name, but not a wrong order. The position of a name is used as
// the variant index, so the names must follow the alternatives of FromServer: "Rating" is found at
// 1 and makes read_variant build alternative 1.
static_assert(FROM_SERVER_NAMES.size() == std::variant_size_v<FromServer>);

// The body of variant `index`: an object of its fields or an array of them after the tag.
template <std::size_t I = 0>
Result<FromServer, DecodeError> read_variant(std::size_t index, const Node& body) {
    if constexpr (I < std::variant_size_v<FromServer>) {
        if (index != I) return read_variant<I + 1>(index, body);
        using M = std::variant_alternative_t<I, FromServer>;
        auto m = platform::record::read_json_node<M>(body, TEXTS);
        if (!m) return err(DecodeError{std::move(m).error().message});
        // The alternative is chosen by position, not by type, so the result always has the index
        // that the tag named.
        return FromServer(std::in_place_index<I>, std::move(m).value());
    } else {
        // Reached only by an index past the last alternative. variant_index returns positions in a
        // table as long as the variant, so decode_message doesn't get here.
        return err(DecodeError{fmt::format("no message number {}", index)});
    }
}

// Finds the position of the tag among the message names. The match is exact, including case:
// "pong" is not "Pong".
Result<std::size_t, DecodeError> variant_index(const Node& tag) {
    // The kind is checked first because tag.s is meaningful only for a string.
    if (tag.kind != Node::Kind::String) return err(invalid_type(tag, "variant identifier"));
    for (std::size_t i = 0; i < FROM_SERVER_NAMES.size(); ++i) {
        if (FROM_SERVER_NAMES[i] == tag.s) return i;
    }
    // Built only on failure. The first name gets no separator, which gives "`Welcome`, `Rating`,
    // `Ranked`" and so on.
    std::string list;
    for (std::size_t i = 0; i < FROM_SERVER_NAMES.size(); ++i) {
        list += fmt::format("{}`{}`", i == 0 ? "" : ", ", FROM_SERVER_NAMES[i]);
    }
    return err(DecodeError{fmt::format("unknown variant `{}`, expected one of {}", tag.s, list)});
}

// ---- writing ----------------------------------------------------------------

// Appends a JSON string; invalid UTF-8 has no JSON form.
bool put_string(std::string& out, std::string_view s) {
    // Checked before anything is appended, so on false the output is unchanged and the caller need
    // only record the failure.
    if (!platform::utf8::is_valid(s)) return false;
    platform::json::append_string(out, s);
    return true;
}

void put_f64(std::string& out, double v) {
    // JSON has no form for NaN or the infinities, so they become null.
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    // Without a precision, to_chars gives the shortest text that reads back as the same double.
    // That is at most 24 characters, so the buffer always suffices.
    auto res = std::to_chars(buf, buf + sizeof buf, v);
    std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));
    out += text;
    // Keeps a whole number recognisable as a float: 3 comes out as "3" and becomes "3.0". Text
    // with a point or an exponent, such as "0.5" or "1e+22", is left alone.
    if (text.find_first_of(".eE") == std::string_view::npos) out += ".0";
}

// Builds one client message as JSON text. The constructor opens the object and writes the tag,
// each field method appends one key and value, and done() closes it. Fields appear in the order of
// the calls. A failure doesn't stop the chain: it is kept in ok_ and reported by done().
class Writer {
public:
    explicit Writer(std::string_view tag) {
        out_.reserve(128);
        out_ += "{\"t\":";
        ok_ = put_string(out_, tag);
    }
    Writer& key(std::string_view k) {
        // The tag is already in the object, so every further key starts with a comma and no
        // first-field case is needed.
        out_.push_back(',');
        // put_string stands on the left so that it runs even after an earlier failure, and "&&
        // ok_" keeps that failure. A plain assignment would let a later valid string hide an
        // earlier invalid one.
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
    // An empty optional still writes its key, with null as the value; the field is never left out.
    // opt_text does the same.
    Writer& opt_u64(std::string_view k, const std::optional<std::uint64_t>& v) { return v ? u64(k, *v) : null(k); }
    Writer& opt_text(std::string_view k, const std::optional<std::string>& v) { return v ? text(k, *v) : null(k); }
    // The comma goes before each element but the first: {1, 3} gives [1,3], and an empty vector
    // gives [].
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
    // Writes the alternative's name as the only key of an outer object, with its data inside, for
    // example {"Dev":{"name":"x"}}.
    Writer& auth(std::string_view k, const Auth& a) {
        key(k);
        if (const auto* bn = std::get_if<Auth::BattleNet>(&a.value)) {
            out_ += "{\"BattleNet\":{\"token\":";
            ok_ = put_string(out_, bn->token) && ok_;
        } else {
            out_ += "{\"Dev\":{\"name\":";
            // std::get throws if the value holds anything but Dev here, so a further kind of Auth
            // needs its own branch above.
            ok_ = put_string(out_, std::get<Auth::Dev>(a.value).name) && ok_;
        }
        // One brace closes the data object, the other the object around it.
        out_ += "}}";
        return *this;
    }
    Writer& listing(std::string_view k, const std::optional<Listing>& l) {
        // null() writes the key itself, so this return must come before key(k), or the key would
        // appear twice.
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
            // Doubled braces are fmt's escape for a literal one. The score goes through put_f64 to
            // get the float form: id 7 with score 2 gives {"id":7,"score":2.0}.
            out_ += fmt::format("{{\"id\":{},\"score\":", v[i].id);
            put_f64(out_, v[i].score);
            out_.push_back('}');
        }
        out_.push_back(']');
        return *this;
    }

    // Must be the last call and made only once, since it closes the object and moves the text out.
    Result<std::string, EncodeError> done() {
        out_.push_back('}');
        // Only raw() sets error_, so an empty one means that put_string refused a text. If both
        // happened, the message from raw() is the one reported.
        if (!ok_) return err(EncodeError{error_.empty() ? "text is not valid UTF-8" : error_});
        return std::move(out_);
    }

private:
    void raw(const Json& v) {
        try {
            // If dump throws, nothing has been appended and the key is left without a value. That
            // text never leaves the writer, because ok_ is now false and done() returns the error
            // instead.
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

// Indexed by the position of the alternative in ToServer, in encode_message and in message_name. A
// message type added, removed or moved there needs the same change here, or messages go out under
// another tag.
constexpr std::array<std::string_view, 31> TO_SERVER_NAMES{
    "Hello",       "AddFriend",   "AnswerFriend", "RemoveFriend", "CreateGroup", "JoinGroup",   "LeaveGroup",
    "Invite",      "Kick",        "SetMember",    "SetGroup",     "Start",       "Finish",      "Game",
    "Report",      "Ping",        "SetPublic",    "ListLobbies",  "JoinLobby",   "Search",      "CancelSearch",
    "UploadTrack", "ListTracks",  "GetTrack",     "LikeTrack",    "ReportTrack", "DeleteTrack", "TrackPlayed",
    "TrackTime",   "Chat",        "ReportPlayer"};

// Indexed by the numeric value of the sort order in ListTracks, so the words must stay in the
// order of that enum.
constexpr std::array<std::string_view, 4> TRACK_SORT_NAMES{"Popular", "New", "MostPlayed", "TopRated"};

// Merges several lambdas into one callable whose operator() is overloaded by argument type.
// std::visit needs a match for every alternative, so a message type without a lambda fails to
// compile.
template <class... Ts>
struct Overload : Ts... {
    using Ts::operator()...;
};
// Lets Overload{...} deduce its base types from the lambdas, whose types can't be written out.
template <class... Ts>
Overload(Ts...) -> Overload<Ts...>;

}  // namespace

// Accepts two shapes of message: an object with its name under "t", as in
// {"t":"Pong","client":1.0,"server":2.0}, or an array with the name first, as in ["Pong",1.0,2.0].
// Both are reduced to a body without the tag and handed to read_variant.
Result<FromServer, DecodeError> decode_message(std::string_view text) {
    auto tree = parse_tree(text);
    if (!tree) return err(std::move(tree).error());
    Node root = std::move(tree).value();
    if (root.kind == Node::Kind::Object) {
        const Node* tag = nullptr;
        // The tag may stand anywhere among the keys. The loop goes on after finding it so that a
        // second "t" is refused rather than ignored.
        for (const auto& member : root.members) {
            if (member.key == "t") {
                if (tag) return err(duplicate_field("t"));
                tag = &member.value;
            }
        }
        if (!tag) return err(missing_field("t"));
        // tag points into root.members, so it must be used before the loop below moves the members
        // out.
        auto index = variant_index(*tag);
        if (!index) return err(std::move(index).error());
        Node body;
        body.kind = Node::Kind::Object;
        for (auto& member : root.members) {
            // Repeated keys other than "t" are passed on as they are; this step doesn't merge
            // them.
            if (member.key != "t") body.members.push_back(std::move(member));
        }
        return read_variant(index.value(), body);
    }
    if (root.kind == Node::Kind::Array) {
        if (root.items.empty()) return err(missing_field("t"));
        auto index = variant_index(root.items[0]);
        if (!index) return err(std::move(index).error());
        // Removed only after the name has been read from it. The remaining elements then line up
        // with the record's fields, the first one at position 0.
        root.items.erase(root.items.begin());
        return read_variant(index.value(), root);
    }
    return err(invalid_type(root, "internally tagged enum FromServer"));
}

// The tag comes from the variant index and the fields from the lambda for the held type. Messages
// without fields have empty lambdas and give just the tag, such as {"t":"Finish"}.
Result<std::string, EncodeError> encode_message(const ToServer& message) {
    Writer w(TO_SERVER_NAMES[message.index()]);
    using namespace to_server;
    // Search is spelled to_server::Search below because quorvex_online has a Search of its own,
    // and the using directive would leave the short name ambiguous.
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
                       // Without a bracket the key is still sent, as null.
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

// Puts a transport error into the form of a Reason, with the fixed code "network" and a German
// prefix: "timeout" becomes "Netzwerk: timeout".
Reason network_reason(std::string_view error_text) {
    return Reason{"network", fmt::format("Netzwerk: {}", error_text)};
}

}  // namespace quorvex_online::client

namespace quorvex_online {

// The view refers to a string literal in the table, so it stays valid after the message is gone.
std::string_view message_name(const ToServer& m) { return client::TO_SERVER_NAMES[m.index()]; }
std::string_view message_name(const FromServer& m) { return client::FROM_SERVER_NAMES[m.index()]; }

namespace {
// The byte length of the Unicode white space at s[i], or 0.
std::size_t white_space_len(std::string_view s, std::size_t i) {
    // Bytes that aren't valid UTF-8 count as no white space, so normalise_code keeps them and
    // check_code can refuse them.
    const platform::utf8::Decoded d = platform::utf8::decode(s, i);
    return d.valid && platform::utf8::is_white_space(d.cp) ? d.length : 0;
}
}  // namespace

// Drops white space and hyphens and raises ASCII letters, so that " abc-d23" becomes "ABCD23".
// Nothing is rejected here: other characters pass through unchanged, and the result may be empty.
std::string normalise_code(std::string_view typed) {
    std::string out;
    out.reserve(typed.size());
    std::size_t i = 0;
    while (i < typed.size()) {
        // Skips the whole encoded character. A no-break space, for instance, takes two bytes, and
        // stepping by one would leave half of it in the code.
        if (std::size_t n = white_space_len(typed, i)) {
            i += n;
            continue;
        }
        char c = typed[i++];
        if (c == '-') continue;
        // Compares against plain ASCII ranges, so the result doesn't depend on the locale and
        // bytes of multi-byte characters are untouched.
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        out.push_back(c);
    }
    return out;
}

// Returns the normalised code, not the typed text, or nothing if it can't be a code. Callers
// should go on with the returned string.
std::optional<std::string> check_code(std::string_view typed) {
    // Leaves out I, L, O, 0 and 1, which are easily confused. They are refused, not replaced:
    // "ABC-DO2" has six characters after normalising but fails on the O.
    static constexpr std::string_view ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    std::string code = normalise_code(typed);
    // Checked after normalising, so separators don't count: "abc d23" and "ABC-D23" both have
    // length 6. The size is in bytes, but a character of several bytes fails the alphabet test
    // anyway.
    if (code.size() != 6) return std::nullopt;
    for (char c : code) {
        if (ALPHABET.find(c) == std::string_view::npos) return std::nullopt;
    }
    return code;
}

}  // namespace quorvex_online
