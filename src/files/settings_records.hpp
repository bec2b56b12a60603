// Field declarations of the settings record.
#pragma once

#include "files/record.hpp"
#include "files/settings.hpp"

namespace vakle::files {

template <>
struct Record<Settings> {
    static constexpr std::string_view name = "Settings";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(
        defaulted("master", &Settings::master), defaulted("music", &Settings::music),
        defaulted("effects", &Settings::effects), defaulted("ambience", &Settings::ambience),
        defaulted("fullscreen", &Settings::fullscreen), defaulted("vsync", &Settings::vsync),
        defaulted("shadows", &Settings::shadows), defaulted("pace", &Settings::pace),
        defaulted("board", &Settings::board), defaulted("news_read", &Settings::news_read).u64(),
        defaulted("minigames", &Settings::minigames), defaulted("muted", &Settings::muted).u64(),
        defaulted("seat", &Settings::seat), defaulted("language", &Settings::language));
};

}  // namespace vakle::files
