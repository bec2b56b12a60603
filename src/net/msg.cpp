#include "net/msg.hpp"

#include <span>

#include <fmt/format.h>

namespace vakle::net {
namespace {

using namespace read;
using platform::err;

constexpr std::array<std::string_view, 10> MSG_NAMES{"Act", "Want", "Input", "Snap", "Ball",
                                                     "Gesture", "Done", "Rejoin", "Catchup", "Away"};
constexpr std::array<std::string_view, 8> ACTION_NAMES{"Steal", "Roll", "UseItem", "Choose",
                                                       "Buy", "BuyItem", "MinigameDone", "Bail"};
constexpr std::array<std::string_view, 3> ITEM_NAMES{"TrollDice", "Hearthstone", "LuckCard"};

std::string name_list(std::span<const std::string_view> names) {
    std::string out;
    for (std::size_t i = 0; i < names.size(); ++i) out += fmt::format("{}`{}`", i ? ", " : "", names[i]);
    return out;
}

template <std::size_t N>
Json floats(const std::array<float, N>& v) {
    Json a = Json::array();
    for (float x : v) a.push_back(float_json(x));
    return a;
}

Json body_json(const Body& b) {
    return Json{{"at", floats(b.at)}, {"yaw", float_json(b.yaw)}, {"dir", floats(b.dir)}, {"flags", b.flags}};
}

Json item_json(rules::Item item) { return Json(std::string(ITEM_NAMES[static_cast<std::size_t>(item) % 3])); }

template <class T>
Json optional_u(const std::optional<T>& v) { return v ? Json(*v) : Json(nullptr); }

// ---- readers ----

R<Vec2> vec2(const Json& v) { return fixed<float, 2>(v, f32); }
R<Vec3> vec3(const Json& v) { return fixed<float, 3>(v, f32); }

R<Body> read_body(const Json& v) {
    Body b;
    static constexpr std::array<std::string_view, 4> F{"at", "yaw", "dir", "flags"};
    static constexpr std::array<bool, 4> D{false, false, false, false};
    auto r = record(v, "struct Body", F, D, [&](std::size_t i, const Json& x) -> Void {
        switch (i) {
            case 0: return assign(b.at, vec3(x));
            case 1: return assign(b.yaw, f32(x));
            case 2: return assign(b.dir, vec2(x));
            default: return assign(b.flags, u8(x));
        }
    });
    if (!r) return err(std::move(r).error());
    return b;
}

// A tuple: an array of exactly n elements.
Void tuple(const Json& v, std::size_t n) {
    if (!v.is_array()) return err(invalid_type(v, fmt::format("a tuple of size {}", n)));
    if (v.size() != n) return err(invalid_length(v.size(), fmt::format("a tuple of size {}", n)));
    return {};
}

R<std::pair<std::uint32_t, Body>> read_prey(const Json& v) {
    if (auto t = tuple(v, 2); !t) return err(std::move(t).error());
    std::pair<std::uint32_t, Body> p;
    if (auto r = assign(p.first, u32(v[0])); !r) return err(std::move(r).error());
    if (auto r = assign(p.second, read_body(v[1])); !r) return err(std::move(r).error());
    return p;
}

R<Pop> read_pop(const Json& v) {
    if (auto t = tuple(v, 5); !t) return err(std::move(t).error());
    Pop p;
    Void r = assign(p.a, u64(v[0]));
    if (r) r = assign(p.b, u64(v[1]));
    if (r) r = assign(p.c, f32(v[2]));
    if (r) r = assign(p.d, f32(v[3]));
    if (r) r = assign(p.values, fixed<std::optional<float>, 4>(v[4], [](const Json& e) { return optional<float>(e, f32); }));
    if (!r) return err(std::move(r).error());
    return p;
}

R<Wool> read_wool(const Json& v) {
    if (auto t = tuple(v, 3); !t) return err(std::move(t).error());
    Wool w;
    Void r = assign(w.id, u32(v[0]));
    if (r) r = assign(w.at, vec3(v[1]));
    if (r) r = assign(w.on, boolean(v[2]));
    if (!r) return err(std::move(r).error());
    return w;
}

R<std::vector<std::uint32_t>> u32_list(const Json& v) { return list<std::uint32_t>(v, u32); }

R<rules::Item> read_item(const Json& v) {
    if (!v.is_string()) return err(invalid_type(v, "an item name"));
    const auto& s = v.get_ref<const std::string&>();
    for (std::size_t i = 0; i < ITEM_NAMES.size(); ++i) {
        if (ITEM_NAMES[i] == s) return static_cast<rules::Item>(i);
    }
    return err(ReadError{fmt::format("unknown variant `{}`, expected one of {}", s, name_list(ITEM_NAMES))});
}

// A field number of the rules' 32-bit kinds, written as an unsigned 64-bit value.
R<std::uint32_t> u64_as_u32(const Json& v) {
    auto x = u64(v);
    if (!x) return err(std::move(x).error());
    if (x.value() > UINT32_MAX) return err(invalid_value(v, "a number the rules can hold (u32)"));
    return static_cast<std::uint32_t>(x.value());
}

// Fields of one message variant, from its object (keys other than "k") or its array (after the tag).
struct Source {
    const Json* object = nullptr;
    const Json* array = nullptr;
};

template <std::size_t N, class F>
Void read_variant_fields(const Source& src, std::string_view variant, const std::array<std::string_view, N>& names,
                         const std::array<bool, N>& in_object, const std::array<bool, N>& in_array, F&& read_one) {
    std::string what = fmt::format("struct variant Msg::{}", variant);
    return fields(src.object, src.array, src.array ? 1 : 0, what, names, in_object, in_array, read_one);
}

template <std::size_t N, class F>
Void read_variant_fields(const Source& src, std::string_view variant, const std::array<std::string_view, N>& names,
                         const std::array<bool, N>& may_miss, F&& read_one) {
    return read_variant_fields(src, variant, names, may_miss, may_miss, read_one);
}

R<Snap> read_snap(const Source& src) {
    Snap s;
    static constexpr std::array<std::string_view, 14> F{"number", "step", "clock", "alive", "damage", "pawns", "prey",
                                                        "pops",   "lanes", "aim",  "extra", "wool",   "sheep", "places"};
    static constexpr std::array<bool, 14> D{true, false, false, false, false, false, true,
                                            true, true,  true,  true,  true,  true,  true};
    auto r = read_variant_fields(src, "Snap", F, D, [&](std::size_t i, const Json& x) -> Void {
        switch (i) {
            case 0: return assign(s.number, u32(x));
            case 1: return assign(s.step, u8(x));
            case 2: return assign(s.clock, f32(x));
            case 3: return assign(s.alive, fixed<bool, 4>(x, boolean));
            case 4: return assign(s.damage, fixed<float, 4>(x, f32));
            case 5: return assign(s.pawns, list<Body>(x, read_body));
            case 6: return assign(s.prey, list<std::pair<std::uint32_t, Body>>(x, read_prey));
            case 7: return assign(s.pops, list<Pop>(x, read_pop));
            case 8: return assign(s.lanes, fixed<std::uint64_t, 4>(x, u64));
            case 9: return assign(s.aim, fixed<float, 4>(x, f32));
            case 10: return assign(s.extra, list<float>(x, f32));
            case 11: return assign(s.wool, list<Wool>(x, read_wool));
            case 12: return assign(s.sheep, fixed<float, 4>(x, f32));
            default: return assign(s.places, optional<std::vector<std::uint32_t>>(x, u32_list));
        }
    });
    if (!r) return err(std::move(r).error());
    return s;
}

template <class M>
R<Msg> wrap(Void r, M&& m) {
    if (!r) return err(std::move(r).error());
    return Msg{Msg::Value(std::forward<M>(m))};
}

R<Msg> read_msg(std::size_t index, const Source& src) {
    switch (index) {
        case 0: {
            msg::Act m;
            static constexpr std::array<std::string_view, 3> F{"n", "seat", "action"};
            return wrap(read_variant_fields(src, "Act", F, std::array<bool, 3>{}, [&](std::size_t i, const Json& x) -> Void {
                if (i == 0) return assign(m.n, u64(x));
                if (i == 1) return assign(m.seat, u64(x));
                return assign(m.action, read_action(x));
            }), std::move(m));
        }
        case 1: {
            msg::Want m;
            static constexpr std::array<std::string_view, 3> F{"seat", "action", "at"};
            return wrap(read_variant_fields(src, "Want", F, std::array<bool, 3>{false, false, true}, [&](std::size_t i, const Json& x) -> Void {
                if (i == 0) return assign(m.seat, u64(x));
                if (i == 1) return assign(m.action, read_action(x));
                return assign(m.at, u64(x));
            }), std::move(m));
        }
        case 2: {
            msg::Input m;
            static constexpr std::array<std::string_view, 3> F{"seat", "steer", "presses"};
            return wrap(read_variant_fields(src, "Input", F, std::array<bool, 3>{}, [&](std::size_t i, const Json& x) -> Void {
                if (i == 0) return assign(m.seat, u64(x));
                if (i == 1) return assign(m.steer, vec2(x));
                return assign(m.presses, fixed<std::uint32_t, 4>(x, u32));
            }), std::move(m));
        }
        case 3: {
            auto s = read_snap(src);
            if (!s) return err(std::move(s).error());
            return Msg{Msg::Value(std::move(s).value())};
        }
        case 4: {
            msg::Ball m;
            static constexpr std::array<std::string_view, 3> F{"from", "dir", "speed"};
            return wrap(read_variant_fields(src, "Ball", F, std::array<bool, 3>{}, [&](std::size_t i, const Json& x) -> Void {
                if (i == 0) return assign(m.from, vec3(x));
                if (i == 1) return assign(m.dir, vec3(x));
                return assign(m.speed, f32(x));
            }), std::move(m));
        }
        case 5: {
            msg::Gesture m;
            static constexpr std::array<std::string_view, 3> F{"seat", "kind", "id"};
            return wrap(read_variant_fields(src, "Gesture", F, std::array<bool, 3>{}, [&](std::size_t i, const Json& x) -> Void {
                if (i == 0) return assign(m.seat, u64(x));
                if (i == 1) return assign(m.kind, u8(x));
                return assign(m.id, u32(x));
            }), std::move(m));
        }
        case 6: {
            msg::Done m;
            static constexpr std::array<std::string_view, 2> F{"number", "places"};
            return wrap(read_variant_fields(src, "Done", F, std::array<bool, 2>{true, false}, [&](std::size_t i, const Json& x) -> Void {
                if (i == 0) return assign(m.number, u32(x));
                return assign(m.places, u32_list(x));
            }), std::move(m));
        }
        case 7: {
            msg::Rejoin m;
            static constexpr std::array<std::string_view, 1> F{"have"};
            return wrap(read_variant_fields(src, "Rejoin", F, std::array<bool, 1>{}, [&](std::size_t, const Json& x) {
                return assign(m.have, u64(x));
            }), std::move(m));
        }
        case 8: {
            msg::Catchup m;
            static constexpr std::array<std::string_view, 4> F{"setup", "from", "acts", "done"};
            // "done" may be missing from the object, but an array must give it (null for none).
            return wrap(read_variant_fields(src, "Catchup", F, std::array<bool, 4>{false, false, false, true},
                                            std::array<bool, 4>{}, [&](std::size_t i, const Json& x) -> Void {
                switch (i) {
                    case 0: return assign(m.setup, Setup::deserialize(x));
                    case 1: return assign(m.from, u64(x));
                    case 2:
                        return assign(m.acts, list<std::pair<std::uint64_t, rules::Action>>(x, [](const Json& e)
                                                   -> R<std::pair<std::uint64_t, rules::Action>> {
                            if (auto t = tuple(e, 2); !t) return err(std::move(t).error());
                            std::pair<std::uint64_t, rules::Action> p;
                            Void r = assign(p.first, u64(e[0]));
                            if (r) r = assign(p.second, read_action(e[1]));
                            if (!r) return err(std::move(r).error());
                            return p;
                        }));
                    default:
                        return assign(m.done, optional<std::pair<std::uint32_t, std::vector<std::uint32_t>>>(x, [](const Json& e)
                                                   -> R<std::pair<std::uint32_t, std::vector<std::uint32_t>>> {
                            if (auto t = tuple(e, 2); !t) return err(std::move(t).error());
                            std::pair<std::uint32_t, std::vector<std::uint32_t>> p;
                            Void r = assign(p.first, u32(e[0]));
                            if (r) r = assign(p.second, u32_list(e[1]));
                            if (!r) return err(std::move(r).error());
                            return p;
                        }));
                }
            }), std::move(m));
        }
        default: {
            msg::Away m;
            static constexpr std::array<std::string_view, 1> F{"players"};
            return wrap(read_variant_fields(src, "Away", F, std::array<bool, 1>{}, [&](std::size_t, const Json& x) {
                return assign(m.players, list<std::uint64_t>(x, u64));
            }), std::move(m));
        }
    }
}

R<std::size_t> msg_index(const Json& tag) {
    if (!tag.is_string()) return err(invalid_type(tag, "variant identifier"));
    const auto& s = tag.get_ref<const std::string&>();
    for (std::size_t i = 0; i < MSG_NAMES.size(); ++i) {
        if (MSG_NAMES[i] == s) return i;
    }
    return err(ReadError{fmt::format("unknown variant `{}`, expected one of {}", s, name_list(MSG_NAMES))});
}

template <class... Ts>
struct Overload : Ts... {
    using Ts::operator()...;
};
template <class... Ts>
Overload(Ts...) -> Overload<Ts...>;

}  // namespace

Json action_json(const rules::Action& action) {
    return std::visit(Overload{
                          [](const rules::action::Steal& a) { return Json{{"Steal", a.victim}}; },
                          [](const rules::action::Roll&) { return Json("Roll"); },
                          [](const rules::action::UseItem& a) { return Json{{"UseItem", a.slot}}; },
                          [](const rules::action::Choose& a) { return Json{{"Choose", a.space}}; },
                          [](const rules::action::Buy& a) { return Json{{"Buy", a.yes}}; },
                          [](const rules::action::BuyItem& a) {
                              return Json{{"BuyItem", a.item ? item_json(*a.item) : Json(nullptr)}};
                          },
                          [](const rules::action::MinigameDone& a) { return Json{{"MinigameDone", a.places}}; },
                          [](const rules::action::Bail& a) { return Json{{"Bail", a.yes}}; },
                      },
                      action);
}

platform::Result<rules::Action, ReadError> read_action(const Json& value) {
    std::string name;
    const Json* payload = nullptr;
    if (value.is_string()) {
        name = value.get<std::string>();
    } else if (value.is_object()) {
        if (value.size() != 1) return err(invalid_value(value, "map with a single key"));
        name = value.begin().key();
        payload = &value.begin().value();
    } else {
        return err(invalid_type(value, "string or map"));
    }
    std::size_t index = ACTION_NAMES.size();
    for (std::size_t i = 0; i < ACTION_NAMES.size(); ++i) {
        if (ACTION_NAMES[i] == name) index = i;
    }
    if (index == ACTION_NAMES.size()) {
        return err(ReadError{fmt::format("unknown variant `{}`, expected one of {}", name, name_list(ACTION_NAMES))});
    }
    if (index == 1) {  // Roll: no payload, or null, or an empty object
        if (payload && !payload->is_null() && !(payload->is_object() && payload->empty())) {
            return err(invalid_type(*payload, "unit variant"));
        }
        return rules::Action(rules::action::Roll{});
    }
    if (!payload) return err(invalid_type(value, fmt::format("newtype variant Action::{}", name)));
    const Json& p = *payload;
    auto make = [](auto r, auto build) -> platform::Result<rules::Action, ReadError> {
        if (!r) return err(std::move(r).error());
        return rules::Action(build(std::move(r).value()));
    };
    switch (index) {
        case 0: return make(u64_as_u32(p), [](std::uint32_t v) { return rules::action::Steal{v}; });
        case 2: return make(u64_as_u32(p), [](std::uint32_t v) { return rules::action::UseItem{v}; });
        case 3: return make(u64_as_u32(p), [](std::uint32_t v) { return rules::action::Choose{v}; });
        case 4: return make(boolean(p), [](bool v) { return rules::action::Buy{v}; });
        case 5:
            return make(optional<rules::Item>(p, read_item), [](std::optional<rules::Item> v) { return rules::action::BuyItem{v}; });
        case 6: return make(u32_list(p), [](std::vector<std::uint32_t> v) { return rules::action::MinigameDone{std::move(v)}; });
        default: return make(boolean(p), [](bool v) { return rules::action::Bail{v}; });
    }
}

std::string_view Msg::name() const { return MSG_NAMES[value.index()]; }

Json Msg::to_json() const {
    Json o = std::visit(
        Overload{
            [](const msg::Act& m) { return Json{{"n", m.n}, {"seat", m.seat}, {"action", action_json(m.action)}}; },
            [](const msg::Want& m) { return Json{{"seat", m.seat}, {"action", action_json(m.action)}, {"at", m.at}}; },
            [](const msg::Input& m) { return Json{{"seat", m.seat}, {"steer", floats(m.steer)}, {"presses", m.presses}}; },
            [](const Snap& s) {
                Json pawns = Json::array();
                for (const auto& b : s.pawns) pawns.push_back(body_json(b));
                Json prey = Json::array();
                for (const auto& [id, b] : s.prey) prey.push_back(Json::array({id, body_json(b)}));
                Json pops = Json::array();
                for (const auto& p : s.pops) {
                    Json values = Json::array();
                    for (const auto& v : p.values) values.push_back(v ? float_json(*v) : Json(nullptr));
                    pops.push_back(Json::array({p.a, p.b, float_json(p.c), float_json(p.d), values}));
                }
                Json extra = Json::array();
                for (float x : s.extra) extra.push_back(float_json(x));
                Json wool = Json::array();
                for (const auto& w : s.wool) wool.push_back(Json::array({w.id, floats(w.at), w.on}));
                return Json{{"number", s.number}, {"step", s.step},     {"clock", float_json(s.clock)},
                            {"alive", s.alive},   {"damage", floats(s.damage)}, {"pawns", pawns},
                            {"prey", prey},       {"pops", pops},       {"lanes", s.lanes},
                            {"aim", floats(s.aim)}, {"extra", extra},   {"wool", wool},
                            {"sheep", floats(s.sheep)}, {"places", s.places ? Json(*s.places) : Json(nullptr)}};
            },
            [](const msg::Ball& m) { return Json{{"from", floats(m.from)}, {"dir", floats(m.dir)}, {"speed", float_json(m.speed)}}; },
            [](const msg::Gesture& m) { return Json{{"seat", m.seat}, {"kind", m.kind}, {"id", m.id}}; },
            [](const msg::Done& m) { return Json{{"number", m.number}, {"places", m.places}}; },
            [](const msg::Rejoin& m) { return Json{{"have", m.have}}; },
            [](const msg::Catchup& m) {
                Json acts = Json::array();
                for (const auto& [n, a] : m.acts) acts.push_back(Json::array({n, action_json(a)}));
                Json done = m.done ? Json::array({m.done->first, m.done->second}) : Json(nullptr);
                return Json{{"setup", m.setup.to_json()}, {"from", m.from}, {"acts", acts}, {"done", done}};
            },
            [](const msg::Away& m) { return Json{{"players", m.players}}; },
        },
        value);
    o["k"] = std::string(name());
    return o;
}

platform::Result<Msg, ReadError> Msg::deserialize(Json value) {
    if (value.is_object()) {
        auto k = value.find("k");
        if (k == value.end()) return err(missing_field("k"));
        auto index = msg_index(*k);
        if (!index) return err(std::move(index).error());
        Json rest = value;
        rest.erase("k");
        return read_msg(index.value(), Source{&rest, nullptr});
    }
    if (value.is_array()) {
        if (value.empty()) return err(missing_field("k"));
        auto index = msg_index(value[0]);
        if (!index) return err(std::move(index).error());
        return read_msg(index.value(), Source{nullptr, &value});
    }
    return err(invalid_type(value, "internally tagged enum Msg"));
}

quorvex_online::ToServer game_message(const Msg& message, std::optional<std::uint64_t> to) {
    return quorvex_online::to_server::Game{message.to_json(), to};
}

}  // namespace vakle::net
