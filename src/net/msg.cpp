/*
 * Converts match messages and rules actions to and from their JSON forms. A message is written as
 * its record's fields plus the tag "k"; reading takes the tag off first, turns it into a variant
 * index and hands the rest to the record reader for that alternative. Actions and items inside a
 * message go through the `Custom` readers at the end, which also enforce the limits of the rules.
 * The name tables tie both directions together, so their order is part of the format.
 */
#include "net/msg.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "net/game_message.hpp"
#include "net/records.hpp"

namespace vakle::net {
namespace {

using platform::err;
namespace detail = platform::record::detail;

// A name's position is the index of its alternative in `Msg::Value`. The assertion below compares
// only the counts, so a reordering in one place must be repeated by hand in the other.
constexpr std::array<std::string_view, 10> MSG_NAMES{"Act", "Want", "Input", "Snap", "Ball",
                                                     "Gesture", "Done", "Rejoin", "Catchup", "Away"};
// The positions are the case numbers in the action reader's switch, where Roll, at 1, is handled
// apart. Moving a name means renumbering there.
constexpr std::array<std::string_view, 8> ACTION_NAMES{"Steal", "Roll", "UseItem", "Choose",
                                                       "Buy", "BuyItem", "MinigameDone", "Bail"};
static_assert(MSG_NAMES.size() == std::variant_size_v<Msg::Value>);

using Node = platform::record::JsonNode;

// Runs the record layer's own check function on a throwaway context just to obtain its wording, so
// tag errors read like field errors.
ReadError invalid_type(const Node& n, std::string_view expected) {
    detail::Ctx c(TEXTS);
    detail::invalid_type(c, detail::Node(n), expected);
    return ReadError{std::move(c.error->message)};
}

platform::Result<std::size_t, ReadError> msg_index(const Node& tag) {
    if (tag.kind != Node::Kind::String) return err(invalid_type(tag, "variant identifier"));
    for (std::size_t i = 0; i < MSG_NAMES.size(); ++i) {
        if (MSG_NAMES[i] == tag.s) return i;
    }
    return err(ReadError{fmt::format("unknown variant `{}`, expected {}", tag.s,
                                     detail::one_of(MSG_NAMES.data(), MSG_NAMES.size()))});
}

// The names and build of a carried set-up, cut as the interface shows them.
platform::Result<Msg, ReadError> checked(Msg m) {
    // Catchup is the one message that carries a set-up, and its text comes from another player's
    // game, so it is bounded before anyone receives the message.
    if (auto* c = std::get_if<msg::Catchup>(&m.value)) c->setup.bound_text();
    return m;
}

// The body of variant `index`: an object of its fields or an array of them after the tag.
template <std::size_t I = 0>
platform::Result<Msg, ReadError> read_msg(std::size_t index, const Node& body) {
    // Recursion turns the run-time index into a compile-time type: for index 2 the calls with I =
    // 0 and 1 pass it on, and I = 2 reads a `msg::Input`. The branch past the last alternative
    // ends the recursion; indices from `msg_index` do not get that far.
    if constexpr (I < std::variant_size_v<Msg::Value>) {
        if (index != I) return read_msg<I + 1>(index, body);
        using M = std::variant_alternative_t<I, Msg::Value>;
        auto m = platform::record::read_json_node<M>(body, TEXTS);
        if (!m) return err(ReadError{std::move(m).error().message});
        return checked(Msg{Msg::Value(std::in_place_index<I>, std::move(m).value())});
    } else {
        return err(ReadError{fmt::format("no message number {}", index)});
    }
}

template <class... Ts>
struct Overload : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overload(Ts...) -> Overload<Ts...>;

}  // namespace

// Roll has no value and becomes a bare string; the others become an object with one key, so
// UseItem with slot 2 gives {"UseItem": 2}. The action reader below accepts these same shapes.
Json action_json(const rules::Action& action) {
    return std::visit(Overload{
                          [](const rules::action::Steal& a) { return Json{{"Steal", a.victim}}; },
                          [](const rules::action::Roll&) { return Json("Roll"); },
                          [](const rules::action::UseItem& a) { return Json{{"UseItem", a.slot}}; },
                          [](const rules::action::Choose& a) { return Json{{"Choose", a.space}}; },
                          [](const rules::action::Buy& a) { return Json{{"Buy", a.yes}}; },
                          [](const rules::action::BuyItem& a) {
                              return Json{{"BuyItem", platform::record::to_json(a.item)}};
                          },
                          [](const rules::action::MinigameDone& a) { return Json{{"MinigameDone", a.places}}; },
                          [](const rules::action::Bail& a) { return Json{{"Bail", a.yes}}; },
                      },
                      action);
}

platform::Result<rules::Action, ReadError> read_action(const Json& value) { return read_value<rules::Action>(value); }

std::string_view Msg::name() const { return MSG_NAMES[value.index()]; }

Json Msg::to_json() const {
    Json o = std::visit([](const auto& m) { return platform::record::to_json(m); }, value);
    // The tag is added after the record is written, so no message record may have a field of its
    // own called "k".
    o["k"] = std::string(name());
    return o;
}

platform::Result<Msg, ReadError> Msg::deserialize(Json value) {
    auto tree = platform::record::json_node(value);
    if (!tree) return err(ReadError{std::move(tree).error().message});
    Node root = std::move(tree).value();
    if (root.kind == Node::Kind::Object) {
        // The tag may stand anywhere in the object. {"have": 12, "k": "Rejoin"} gives index 7, and
        // the body left after the erase is {"have": 12}.
        const auto k = std::find_if(root.members.begin(), root.members.end(), [](const auto& m) { return m.key == "k"; });
        if (k == root.members.end()) return err(ReadError{"missing field `k`"});
        auto index = msg_index(k->value);
        if (!index) return err(std::move(index).error());
        // The index has to be worked out before this, because erasing invalidates `k`. The tag
        // goes so that the record reader sees nothing but the message's own fields.
        root.members.erase(k);
        return read_msg(index.value(), root);
    }
    if (root.kind == Node::Kind::Array) {
        // In the array form the tag must come first: ["Rejoin", 12] is read as Rejoin with the
        // body [12].
        if (root.items.empty()) return err(ReadError{"missing field `k`"});
        auto index = msg_index(root.items[0]);
        if (!index) return err(std::move(index).error());
        root.items.erase(root.items.begin());
        return read_msg(index.value(), root);
    }
    return err(invalid_type(root, "internally tagged enum Msg"));
}

quorvex_online::ToServer game_message(const Msg& message, std::optional<std::uint64_t> to) {
    return quorvex_online::to_server::Game{message.to_json(), to};
}

}  // namespace vakle::net

namespace platform::record {

using vakle::net::ACTION_NAMES;

bool Custom<vakle::rules::Item>::read(detail::Ctx& c, const detail::Node& n, vakle::rules::Item& out) {
    if (n.kind() != detail::Node::Kind::String) return detail::invalid_type(c, n, name);
    std::size_t index = 0;
    if (!detail::find_word(c, n, n.string(), words.data(), words.size(), index)) return false;
    // The word's position is cast straight to the enum, so `words` must list the items in the
    // order of their enumerator values, counted from 0.
    out = static_cast<vakle::rules::Item>(index);
    return true;
}

// Accepts an action as a bare word or as an object whose single key is the word and whose value is
// the payload. The word picks the action, and the payload is then read and range checked for that
// action. `out` is written only on success, so a failed read leaves it as it was.
bool Custom<vakle::rules::Action>::read(detail::Ctx& c, const detail::Node& n, vakle::rules::Action& out) {
    using Kind = detail::Node::Kind;
    namespace action = vakle::rules::action;
    std::string_view word;
    std::optional<detail::Node> payload;
    if (n.kind() == Kind::String) {
        word = n.string();
    } else if (n.kind() == Kind::Table) {
        if (n.size() != 1) return c.fail(n, "invalid value: " + detail::unexpected(c, n) + ", expected map with a single key");
        word = n.key(0);
        payload = n.value(0);
    } else {
        return detail::invalid_type(c, n, "string or map");
    }
    std::size_t index = 0;
    if (!detail::find_word(c, n, word, ACTION_NAMES.data(), ACTION_NAMES.size(), index)) return false;
    if (index == 1) {  // Roll: no payload, or null, or an empty object
        const bool unit = !payload || payload->kind() == Kind::Null || (payload->kind() == Kind::Table && payload->size() == 0);
        if (!unit) return detail::invalid_type(c, *payload, "unit variant");
        out = action::Roll{};
        return true;
    }
    // Every action other than Roll needs its value, so a bare "Steal" is refused here; past this
    // point `payload` is set and `p` may refer to it.
    if (!payload) return detail::invalid_type(c, n, "newtype variant Action::" + std::string(word));
    const detail::Node& p = *payload;
    // A seat, slot or space: written as an unsigned 64-bit value, held in 32 bits.
    const auto number = [&](std::uint32_t& v) {
        // Reading through 64 bits lets 4294967296 be refused with a clear message instead of
        // wrapping to 0 in the narrower field.
        std::uint64_t wide = 0;
        if (!detail::read(c, p, wide)) return false;
        if (wide > UINT32_MAX) {
            return c.fail(p, "invalid value: " + detail::unexpected(c, p) + ", expected a number the rules can hold (u32)");
        }
        v = static_cast<std::uint32_t>(wide);
        return true;
    };
    const auto value = [&](auto& field) { return detail::read(c, p, field); };
    // A seat or an item slot: held below the rules' own count.
    const auto below = [&](std::uint32_t limit, std::string_view what) {
        // `limit` and `what` are captured by value because the returned checker outlives this
        // call's parameters; the references are to locals of the surrounding function, which are
        // still alive when it runs.
        return [&c, &p, &number, limit, what](std::uint32_t& v) {
            if (!number(v)) return false;
            if (v >= limit) return c.fail(p, "invalid value: " + detail::unexpected(c, p) + ", expected " + std::string(what));
            return true;
        };
    };
    // Four places, each 1 to 4: the length is checked before an element is read.
    const auto places = [&](std::vector<std::uint32_t>& v) {
        // A payload that is not an array skips this test and is left to the general reader. The
        // loop checks each place by itself, so equal places pass: [1, 1, 3, 4] is accepted, [0, 1,
        // 2, 3] fails at its first element.
        if (p.kind() == Kind::Array && p.size() != vakle::rules::SEATS)
            return detail::invalid_length(c, p, p.size(), "four places");
        if (!detail::read(c, p, v)) return false;
        for (std::size_t i = 0; i < v.size(); ++i)
            if (v[i] < 1 || v[i] > vakle::rules::SEATS)
                return c.fail(p.item(i), "invalid value: " + detail::unexpected(c, p.item(i)) + ", expected a place from 1 to 4");
        return true;
    };
    // Deduces the action type from the member pointer, fills that field of a fresh action and
    // moves it to `out` only if the reader succeeded.
    const auto with = [&]<class A, class F>(F A::*field, auto&& read_field) {
        A a;
        if (!read_field(a.*field)) return false;
        out = std::move(a);
        return true;
    };
    // Case 1 is absent because Roll has already returned, and the default can only be 7, Bail,
    // since the word was found among eight names.
    switch (index) {
        case 0: return with(&action::Steal::victim, below(vakle::rules::SEATS, "a seat from 0 to 3"));
        case 2: return with(&action::UseItem::slot, below(vakle::rules::MAX_ITEMS, "an item slot from 0 to 2"));
        case 3: return with(&action::Choose::space, number);
        case 4: return with(&action::Buy::yes, value);
        case 5: return with(&action::BuyItem::item, value);
        case 6: return with(&action::MinigameDone::places, places);
        default: return with(&action::Bail::yes, value);
    }
}

}  // namespace platform::record
