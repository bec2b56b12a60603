// Field declarations of the settings record.
#pragma once

#include "files/record.hpp"
#include "files/settings.hpp"

namespace platform::record {

template <>
struct Record<vakle::files::Settings> {
    static constexpr std::string_view name = "Settings";
    // A key without an entry in the table below is dropped, so a settings file holding such a key
    // still reads.
    static constexpr Extra extra = Extra::Drop;
    // The quoted names are the keys in the user's file. Renaming one, say "pace", makes the stored
    // key an extra one that is dropped, and pace falls back to its initialiser 0. A new member of
    // Settings needs an entry here to be read and written.
    static constexpr auto fields = std::make_tuple(
        defaulted("master", &vakle::files::Settings::master), defaulted("music", &vakle::files::Settings::music),
        defaulted("effects", &vakle::files::Settings::effects), defaulted("ambience", &vakle::files::Settings::ambience),
        defaulted("fullscreen", &vakle::files::Settings::fullscreen), defaulted("vsync", &vakle::files::Settings::vsync),
        defaulted("shadows", &vakle::files::Settings::shadows), defaulted("pace", &vakle::files::Settings::pace),
        defaulted("board", &vakle::files::Settings::board), defaulted("news_read", &vakle::files::Settings::news_read).u64(),
        defaulted("minigames", &vakle::files::Settings::minigames), defaulted("muted", &vakle::files::Settings::muted).u64(),
        defaulted("seat", &vakle::files::Settings::seat), defaulted("language", &vakle::files::Settings::language));
};

}  // namespace platform::record
