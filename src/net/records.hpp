// The match records' field lists, read and written by platform/record.
#pragma once

#include <array>
#include <string_view>
#include <tuple>

#include "net/msg.hpp"
#include "net/setup.hpp"
#include "platform/record.hpp"

// Unknown keys are dropped; fields are required unless they have a default. `T` names the
// record in its field list.
#define VAKLE_NET_RECORD(Type, Name, ...)                              \
    template <>                                                        \
    struct platform::record::Record<Type> {                            \
        using T = Type;                                                \
        static constexpr std::string_view name = Name;                 \
        static constexpr Extra extra = Extra::Drop;                    \
        static constexpr auto fields = std::make_tuple(__VA_ARGS__);   \
    }

namespace platform::record {

// Read by hand: externally tagged with payloads.
template <>
struct Custom<vakle::rules::Action> {
    static constexpr std::string_view name = "enum Action";
    static bool read(detail::Ctx& c, const detail::Node& n, vakle::rules::Action& out);
    // Writing is left to action_json while reading has its own function, so a change to the tagged
    // form has to be made in both or an action no longer survives the trip.
    static nlohmann::json to_json(const vakle::rules::Action& action) { return vakle::net::action_json(action); }
};
template <>
struct Custom<vakle::rules::Item> {
    static constexpr std::string_view name = "an item name";
    // The position of a word is the numeric value of its item, so the order here has to follow the
    // enum.
    static constexpr std::array<std::string_view, 3> words{"TrollDice", "Hearthstone", "LuckCard"};
    static bool read(detail::Ctx& c, const detail::Node& n, vakle::rules::Item& out);
    static nlohmann::json to_json(vakle::rules::Item item) {
        // The remainder keeps the index inside the list: value 1 gives "Hearthstone", and a value
        // of 4 would wrap round to the same word.
        return std::string(words[static_cast<std::size_t>(item) % words.size()]);
    }
};

// Records written as tuples only.
template <>
struct Custom<vakle::net::Pop> {
    using Tuple = std::tuple<std::uint64_t, std::uint64_t, float, float, std::array<std::optional<float>, 4>>;
    static constexpr std::string_view name = "a tuple of size 5";
    static bool read(detail::Ctx& c, const detail::Node& n, vakle::net::Pop& out) {
        // Reading into a local tuple first leaves `out` untouched when an element does not read.
        Tuple t;
        if (!detail::read(c, n, t)) return false;
        out = vakle::net::Pop{std::get<0>(t), std::get<1>(t), std::get<2>(t), std::get<3>(t), std::get<4>(t)};
        return true;
    }
    static nlohmann::json to_json(const vakle::net::Pop& p) {
        // The element order is the wire format and has to match the order in which read() unpacks
        // the tuple.
        return detail::to_json_value(Tuple{p.a, p.b, p.c, p.d, p.values});
    }
};
// Same scheme as Pop: an array of id, position and flag without keys, so adding or moving an
// element changes the format for both ends.
template <>
struct Custom<vakle::net::Wool> {
    using Tuple = std::tuple<std::uint32_t, vakle::net::Vec3, bool>;
    static constexpr std::string_view name = "a tuple of size 3";
    static bool read(detail::Ctx& c, const detail::Node& n, vakle::net::Wool& out) {
        Tuple t;
        if (!detail::read(c, n, t)) return false;
        out = vakle::net::Wool{std::get<0>(t), std::get<1>(t), std::get<2>(t)};
        return true;
    }
    static nlohmann::json to_json(const vakle::net::Wool& w) { return detail::to_json_value(Tuple{w.id, w.at, w.on}); }
};

}  // namespace platform::record

VAKLE_NET_RECORD(vakle::net::Body, "Body", required("at", &T::at), required("yaw", &T::yaw), required("dir", &T::dir),
                 required("flags", &T::flags));
// Only step, clock, alive, damage and pawns must be present; a snapshot without the other fields
// still reads. The session compares number with the running mirror round before it keeps a ball or
// gesture.
VAKLE_NET_RECORD(vakle::net::Snap, "variant Msg::Snap", defaulted("number", &T::number), required("step", &T::step),
                 required("clock", &T::clock), required("alive", &T::alive), required("damage", &T::damage),
                 required("pawns", &T::pawns), defaulted("prey", &T::prey), defaulted("pops", &T::pops),
                 defaulted("lanes", &T::lanes), defaulted("aim", &T::aim), defaulted("extra", &T::extra),
                 defaulted("wool", &T::wool), defaulted("sheep", &T::sheep), defaulted("places", &T::places));
// n is the act's place in the match log. A follower keeps it only from its next act up to
// ACTS_AHEAD beyond, and a repeated n overwrites the stored one.
VAKLE_NET_RECORD(vakle::net::msg::Act, "variant Msg::Act", required("n", &T::n), required("seat", &T::seat),
                 required("action", &T::action));
// at is the act number the wish is meant for. The leader drops a wish below its next act, more
// than WISHES_AHEAD beyond it, or already queued for the same seat and act.
VAKLE_NET_RECORD(vakle::net::msg::Want, "variant Msg::Want", required("seat", &T::seat), required("action", &T::action),
                 defaulted("at", &T::at));
// presses are running counts, not single events. With 5 kept and 2 arriving, the leader takes it
// as a game counting anew, clears that seat's counts and keeps 2.
VAKLE_NET_RECORD(vakle::net::msg::Input, "variant Msg::Input", required("seat", &T::seat), required("steer", &T::steer),
                 required("presses", &T::presses));
// Neither this record nor Gesture carries a minigame number, so the receiver judges by its latest
// snapshot whether they belong to the round it mirrors.
VAKLE_NET_RECORD(vakle::net::msg::Ball, "variant Msg::Ball", required("from", &T::from), required("dir", &T::dir),
                 required("speed", &T::speed));
VAKLE_NET_RECORD(vakle::net::msg::Gesture, "variant Msg::Gesture", required("seat", &T::seat), required("kind", &T::kind),
                 required("id", &T::id));
VAKLE_NET_RECORD(vakle::net::msg::Done, "variant Msg::Done", defaulted("number", &T::number), required("places", &T::places));
// have is the first act number the asker still lacks. With 10 acts in the log, 7 brings back acts
// 7 to 9, and 0 asks for the whole log.
VAKLE_NET_RECORD(vakle::net::msg::Rejoin, "variant Msg::Rejoin", required("have", &T::have));
// "done" may be missing from the object, but an array must give it (null for none).
VAKLE_NET_RECORD(vakle::net::msg::Catchup, "variant Msg::Catchup", required("setup", &T::setup), required("from", &T::from),
                 required("acts", &T::acts), optional("done", &T::done, false));
// left runs parallel to players by index. It may be missing or shorter; a player without an entry
// is then away with no known waiting time.
VAKLE_NET_RECORD(vakle::net::msg::Away, "variant Msg::Away", required("players", &T::players),
                 defaulted("left", &T::left));

// build has a default so that a start without one still reads; of_this_build() then decides on it,
// instead of the start failing as unreadable.
VAKLE_NET_RECORD(vakle::net::Setup, "Setup", required("seed", &T::seed), required("rounds", &T::rounds),
                 defaulted("board", &T::board), required("heroes", &T::heroes), required("owners", &T::owners),
                 required("names", &T::names), defaulted("build", &T::build), defaulted("single", &T::single),
                 defaulted("kind", &T::kind), defaulted("level", &T::level));
// These keys are also in Setup, where the same ones are required or defaulted; here rounds alone
// must be present.
VAKLE_NET_RECORD(vakle::net::Settings, "Settings", required("rounds", &T::rounds), defaulted("board", &T::board),
                 defaulted("single", &T::single), defaulted("kind", &T::kind), defaulted("level", &T::level));
// A state without v or seat still reads, while hero and ready must be given.
VAKLE_NET_RECORD(vakle::net::MemberState, "MemberState", required("hero", &T::hero), required("ready", &T::ready),
                 defaulted("v", &T::v), defaulted("seat", &T::seat));

#undef VAKLE_NET_RECORD

namespace vakle::net {

// The match messages' texts: serde_json's words over a parsed value, fields in declared
// order, lengths checked before elements.
inline constexpr platform::record::Texts TEXTS{
    .int64_name = "u64",
    .json_quoted_strings = true,
    .written_floats = true,
    .record_surplus = platform::record::Texts::Surplus::First,
    .short_names_given = true,
    .declared_order = true,
    .tuple_length_first = true,
    .surplus_tuple = {},
    .array_of = "an array of ",
    .surplus_array = {},
};

// Reads a parsed value as T, which needs a field list or a Custom reader above or in
// platform/record. TEXTS is passed on each call, so the match messages share one wording for their
// errors.
template <class T>
platform::Result<T, ReadError> read_value(const Json& value) {
    auto r = platform::record::read_json_value<T>(value, TEXTS);
    // Only the message of the record error is carried over into the ReadError.
    if (!r) return platform::err(ReadError{std::move(r).error().message});
    return std::move(r).value();
}

}  // namespace vakle::net
