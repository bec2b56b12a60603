/*
 * Writes the set-up, the lobby settings and the member state as JSON and reads them back through
 * the shared record helpers. A set-up that does not read is returned as an error, while settings
 * and member state become defaults.
 */
#include "net/setup.hpp"

#include "common/build_id.hpp"
#include "net/records.hpp"
#include "net/text.hpp"
#include "quorvex_online/protocol.hpp"

namespace vakle::net {

Json Setup::to_json() const { return platform::record::to_json(*this); }

platform::Result<Setup, ReadError> Setup::deserialize(const Json& value) {
    auto setup = read_value<Setup>(value);
    // Only a set-up that was read has texts to bound; an error passes through unchanged.
    if (setup) setup.value().bound_text();
    return setup;
}

// Running it again changes nothing, since shown text is already printable and within its limit.
void Setup::bound_text() {
    for (auto& name : names) name = shown_text(name, NAME_CHARS);
    build = shown_text(build, BUILD_CHARS);
}

bool Setup::of_this_build() const { return build == shown_text(build_id(), BUILD_CHARS); }

Json Settings::to_json() const { return platform::record::to_json(*this); }

Settings Settings::deserialize(const std::optional<quorvex_online::Group>& group, Settings fallback) {
    if (!group) return fallback;
    auto r = read_value<Settings>(group->settings);
    if (!r) return Settings{};
    return std::move(r).value();
}

Json MemberState::to_json() const { return platform::record::to_json(*this); }

MemberState MemberState::deserialize(const Json& state) {
    auto r = read_value<MemberState>(state);
    if (!r) return MemberState{};
    return std::move(r).value();
}

}  // namespace vakle::net
