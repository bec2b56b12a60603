// Field declarations of the shot-file records. Extra keys are refused here, so that a
// misspelt key in a hand-written flight is reported.
#pragma once

#include "files/record.hpp"
#include "files/shot.hpp"

namespace platform::record {

template <>
struct Record<vakle::files::shot::Street> {
    using R = vakle::files::shot::Street;
    static constexpr std::string_view name = "Street";
    static constexpr Extra extra = Extra::Refuse;
    // A street needs both ends, so a missing `from` or `to` refuses the file. Without the other
    // two keys the initialisers in Street hold, height 3 and spacing 6.
    static constexpr auto fields = std::make_tuple(required("from", &R::from), required("to", &R::to),
                                                   defaulted("height", &R::height), defaulted("spacing", &R::spacing));
};

template <>
struct Record<vakle::files::shot::ShotSpec> {
    using R = vakle::files::shot::ShotSpec;
    static constexpr std::string_view name = "ShotSpec";
    static constexpr Extra extra = Extra::Refuse;
    // Of all the keys a shot can carry, `secs` alone is required. Defaulted ones keep the
    // initialisers in ShotSpec, for example lag 0.35. The optional ones stay empty, which lets a
    // caller tell a shot without `look` from one that looks at the origin.
    static constexpr auto fields = std::make_tuple(
        required("secs", &R::secs), defaulted("rail", &R::rail), defaulted("closed", &R::closed),
        optional("street", &R::street, false), optional("around", &R::around, false),
        defaulted("facing", &R::facing), defaulted("track", &R::track), optional("look", &R::look, false),
        defaulted("look_rail", &R::look_rail), optional("follow", &R::follow, false),
        defaulted("follow_height", &R::follow_height), defaulted("lag", &R::lag), optional("ease", &R::ease, false),
        defaulted("tempo", &R::tempo), defaulted("fov", &R::fov), defaulted("roll", &R::roll),
        defaulted("cross", &R::cross), defaulted("fade_in", &R::fade_in), defaulted("fade_out", &R::fade_out));
};

template <>
struct Record<vakle::files::shot::File> {
    using R = vakle::files::shot::File;
    static constexpr std::string_view name = "File";
    static constexpr Extra extra = Extra::Refuse;
    // Neither key is required: a text without `shot` gives an empty list, and `board` stays unset
    // when the file names no board.
    static constexpr auto fields =
        std::make_tuple(optional("board", &R::board, false), defaulted("shot", &R::shot));
};

}  // namespace platform::record
