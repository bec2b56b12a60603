#include "net/setup.hpp"

namespace vakle::net {
namespace {

using namespace read;

Json optional_json(const std::optional<std::string>& v) { return v ? Json(*v) : Json(nullptr); }
template <class T>
Json optional_json(const std::optional<T>& v) { return v ? Json(*v) : Json(nullptr); }

platform::Result<Settings, ReadError> read_settings(const Json& v) {
    Settings s;
    s.rounds = 0;
    static constexpr std::array<std::string_view, 5> F{"rounds", "board", "single", "kind", "level"};
    static constexpr std::array<bool, 5> D{false, true, true, true, true};
    auto r = record(v, "struct Settings", F, D, [&](std::size_t i, const Json& x) -> Void {
        switch (i) {
            case 0: return assign(s.rounds, u32(x));
            case 1: return assign(s.board, text(x));
            case 2: return assign(s.single, optional<std::string>(x, text));
            case 3: return assign(s.kind, u64(x));
            default: return assign(s.level, optional<std::uint8_t>(x, u8));
        }
    });
    if (!r) return platform::err(std::move(r).error());
    return s;
}

platform::Result<MemberState, ReadError> read_member_state(const Json& v) {
    MemberState m;
    static constexpr std::array<std::string_view, 4> F{"hero", "ready", "v", "seat"};
    static constexpr std::array<bool, 4> D{false, false, true, true};
    auto r = record(v, "struct MemberState", F, D, [&](std::size_t i, const Json& x) -> Void {
        switch (i) {
            case 0: return assign(m.hero, u64(x));
            case 1: return assign(m.ready, boolean(x));
            case 2: return assign(m.v, text(x));
            default: return assign(m.seat, optional<std::uint64_t>(x, u64));
        }
    });
    if (!r) return platform::err(std::move(r).error());
    return m;
}

}  // namespace

Json Setup::to_json() const {
    Json owners_json = Json::array();
    for (const auto& o : owners) owners_json.push_back(optional_json(o));
    return Json{{"seed", seed},   {"rounds", rounds}, {"board", board},
                {"heroes", heroes}, {"owners", owners_json}, {"names", names},
                {"build", build}, {"single", optional_json(single)}, {"kind", kind},
                {"level", optional_json(level)}};
}

platform::Result<Setup, ReadError> Setup::deserialize(const Json& value) {
    Setup s;
    static constexpr std::array<std::string_view, 10> F{"seed", "rounds", "board", "heroes", "owners",
                                                        "names", "build", "single", "kind", "level"};
    static constexpr std::array<bool, 10> D{false, false, true, false, false, false, true, true, true, true};
    auto r = record(value, "struct Setup", F, D, [&](std::size_t i, const Json& x) -> Void {
        switch (i) {
            case 0: return assign(s.seed, u64(x));
            case 1: return assign(s.rounds, u32(x));
            case 2: return assign(s.board, text(x));
            case 3: return assign(s.heroes, fixed<std::uint64_t, 4>(x, u64));
            case 4:
                return assign(s.owners, fixed<std::optional<std::uint64_t>, 4>(x, [](const Json& e) {
                                  return optional<std::uint64_t>(e, u64);
                              }));
            case 5: return assign(s.names, fixed<std::string, 4>(x, text));
            case 6: return assign(s.build, text(x));
            case 7: return assign(s.single, optional<std::string>(x, text));
            case 8: return assign(s.kind, u64(x));
            default: return assign(s.level, optional<std::uint8_t>(x, u8));
        }
    });
    if (!r) return platform::err(std::move(r).error());
    return s;
}

Json Settings::to_json() const {
    return Json{{"rounds", rounds}, {"board", board}, {"single", optional_json(single)}, {"kind", kind},
                {"level", optional_json(level)}};
}

Settings Settings::deserialize(const std::optional<quorvex_online::Group>& group, Settings fallback) {
    if (!group) return fallback;
    auto r = read_settings(group->settings);
    if (!r) return Settings{};
    return std::move(r).value();
}

Json MemberState::to_json() const {
    return Json{{"hero", hero}, {"ready", ready}, {"v", v}, {"seat", optional_json(seat)}};
}

MemberState MemberState::deserialize(const Json& state) {
    auto r = read_member_state(state);
    if (!r) return MemberState{};
    return std::move(r).value();
}

}  // namespace vakle::net
