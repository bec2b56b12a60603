// Field declarations of the board-file records.
#pragma once

#include "files/board.hpp"
#include "files/record.hpp"

namespace platform::record {

// Every key of a board-file record that is not required has a default, also at the end
// of the positional form; extra keys are read and dropped.

template <>
struct Record<vakle::files::Picture> {
    static constexpr std::string_view name = "Picture";
    static constexpr Extra extra = Extra::Drop;
    // Both points are required once the table exists, so a picture with only an eye is refused;
    // leaving out the whole picture is fine, as BoardFile holds it as an optional.
    static constexpr auto fields = std::make_tuple(required("eye", &vakle::files::Picture::eye), required("look", &vakle::files::Picture::look));
};

template <>
struct Record<vakle::files::PathFile> {
    static constexpr std::string_view name = "PathFile";
    // Dropping extra keys means a misspelt optional key goes unnoticed: "patern" is ignored and
    // pattern stays "B". A misspelt required key still fails, because the real one is then
    // missing.
    static constexpr Extra extra = Extra::Drop;
    // Only id and points must be given. A path with just those two has empty number lists, pattern
    // "B", no spacing and vary true. The default values are not repeated here; they are the member
    // initializers in board.hpp, so change them there. The order of the entries is the order of
    // the positional form, so a new key belongs at the end.
    static constexpr auto fields = std::make_tuple(
        required("id", &vakle::files::PathFile::id), required("points", &vakle::files::PathFile::points), defaulted("rides", &vakle::files::PathFile::rides),
        defaulted("stops", &vakle::files::PathFile::stops), defaulted("stairs", &vakle::files::PathFile::stairs),
        defaulted("passages", &vakle::files::PathFile::passages), defaulted("flights", &vakle::files::PathFile::flights),
        defaulted("cannons", &vakle::files::PathFile::cannons), defaulted("vias", &vakle::files::PathFile::vias),
        defaulted("pattern", &vakle::files::PathFile::pattern), defaulted("kinds", &vakle::files::PathFile::kinds),
        optional("spacing", &vakle::files::PathFile::spacing, true), defaulted("vary", &vakle::files::PathFile::vary));
};

template <>
struct Record<vakle::files::StandFile> {
    static constexpr std::string_view name = "StandFile";
    static constexpr Extra extra = Extra::Drop;
    // The two optional keys map to std::optional members, so code using a stand can tell a missing
    // key from a given one. A stand with only name and at has neither.
    static constexpr auto fields =
        std::make_tuple(required("name", &vakle::files::StandFile::name), required("at", &vakle::files::StandFile::at),
                        optional("vendor", &vakle::files::StandFile::vendor, true), optional("by_water", &vakle::files::StandFile::by_water, true));
};

template <>
struct Record<vakle::files::StallPart> {
    static constexpr std::string_view name = "StallPart";
    static constexpr Extra extra = Extra::Drop;
    // The model alone is enough: such a part sits at {0, 0} with turn 0 and scale 1.
    static constexpr auto fields =
        std::make_tuple(required("model", &vakle::files::StallPart::model), defaulted("at", &vakle::files::StallPart::at),
                        defaulted("turn", &vakle::files::StallPart::turn), defaulted("scale", &vakle::files::StallPart::scale));
};

template <>
struct Record<vakle::files::Stall> {
    static constexpr std::string_view name = "Stall";
    static constexpr Extra extra = Extra::Drop;
    // The defaulted vendor stands between two required keys. With keys it can be left out, but in
    // the positional form it has to be written, since only entries at the end can be omitted:
    // size, vendor, parts.
    static constexpr auto fields =
        std::make_tuple(required("size", &vakle::files::Stall::size), defaulted("vendor", &vakle::files::Stall::vendor),
                        required("parts", &vakle::files::Stall::parts), optional("by_water", &vakle::files::Stall::by_water, true));
};

template <>
struct Record<vakle::files::Vendor> {
    static constexpr std::string_view name = "Vendor";
    static constexpr Extra extra = Extra::Drop;
    // A board may have no vendor at all, but a vendor table must bring both looks and items;
    // without stalls the list is empty, and free is false.
    static constexpr auto fields = std::make_tuple(required("looks", &vakle::files::Vendor::looks), required("items", &vakle::files::Vendor::items),
                                                   defaulted("stalls", &vakle::files::Vendor::stalls), defaulted("free", &vakle::files::Vendor::free));
};

template <>
struct Enum<vakle::files::AmbientKind> {
    static constexpr std::string_view name = "AmbientKind";
    // A word's place in this array is the enum's value: "bird" is at 1, which is
    // AmbientKind::Bird. Reordering one side without the other would still compile but read files
    // with the wrong kind, and a new kind needs its word at the matching index and a larger array
    // size.
    static constexpr std::array<std::string_view, 3> words = {"wander", "bird", "soar"};
};

template <>
struct Record<vakle::files::Ambient> {
    static constexpr std::string_view name = "Ambient";
    static constexpr Extra extra = Extra::Drop;
    // Only displays is required. An entry that gives nothing else has count 1, kind wander, scale
    // 1, radius 14, walk 1.2 and run 4.5, with near and rest empty and shore false.
    static constexpr auto fields = std::make_tuple(
        required("displays", &vakle::files::Ambient::displays), defaulted("count", &vakle::files::Ambient::count),
        defaulted("kind", &vakle::files::Ambient::kind), defaulted("scale", &vakle::files::Ambient::scale), defaulted("near", &vakle::files::Ambient::near),
        defaulted("radius", &vakle::files::Ambient::radius), defaulted("walk", &vakle::files::Ambient::walk), defaulted("run", &vakle::files::Ambient::run),
        defaulted("rest", &vakle::files::Ambient::rest), defaulted("shore", &vakle::files::Ambient::shore));
};

template <>
struct Record<vakle::files::Tune> {
    static constexpr std::string_view name = "Tune";
    static constexpr Extra extra = Extra::Drop;
    // No key is required, so the reader does not insist on a kit or a file; code that plays a tune
    // has to cope with both being 0.
    static constexpr auto fields = std::make_tuple(defaulted("kit", &vakle::files::Tune::kit), defaulted("file", &vakle::files::Tune::file),
                                                   defaulted("volume", &vakle::files::Tune::volume));
};

template <>
struct Record<vakle::files::Atmosphere> {
    static constexpr std::string_view name = "Atmosphere";
    static constexpr Extra extra = Extra::Drop;
    // Each key defaults on its own: a table with only music still has music_pause {6, 16} and
    // sounds_every {12, 28}, and its other lists are empty.
    static constexpr auto fields = std::make_tuple(
        defaulted("music", &vakle::files::Atmosphere::music), defaulted("music_pause", &vakle::files::Atmosphere::music_pause),
        defaulted("ambience", &vakle::files::Atmosphere::ambience), defaulted("sounds", &vakle::files::Atmosphere::sounds),
        defaulted("sounds_every", &vakle::files::Atmosphere::sounds_every), defaulted("fireworks", &vakle::files::Atmosphere::fireworks),
        defaulted("bangs", &vakle::files::Atmosphere::bangs), defaulted("cries_moon", &vakle::files::Atmosphere::cries_moon),
        defaulted("cries", &vakle::files::Atmosphere::cries));
};

// The nested tables and lists are read through the records above. A specialization must be
// declared before the first use that would instantiate its template, so a source file that reads a
// BoardFile has to include this header, as board.cpp does.
template <>
struct Record<vakle::files::BoardFile> {
    static constexpr std::string_view name = "BoardFile";
    static constexpr Extra extra = Extra::Drop;
    // Name, map and paths are the required keys. The id is not: a text without it still parses and
    // leaves id empty, so a caller that needs an id must check for that.
    static constexpr auto fields = std::make_tuple(
        defaulted("id", &vakle::files::BoardFile::id), required("name", &vakle::files::BoardFile::name),
        optional("frame", &vakle::files::BoardFile::frame, true), defaulted("floor", &vakle::files::BoardFile::floor),
        defaulted("banner", &vakle::files::BoardFile::banner), optional("picture", &vakle::files::BoardFile::picture, true),
        required("map", &vakle::files::BoardFile::map), defaulted("time", &vakle::files::BoardFile::time),
        defaulted("arrival", &vakle::files::BoardFile::arrival), defaulted("facts", &vakle::files::BoardFile::facts),
        defaulted("spacing", &vakle::files::BoardFile::spacing), required("paths", &vakle::files::BoardFile::paths),
        defaulted("stands", &vakle::files::BoardFile::stands), optional("stands_in_play", &vakle::files::BoardFile::stands_in_play, true),
        optional("vendor", &vakle::files::BoardFile::vendor, true), defaulted("ambient", &vakle::files::BoardFile::ambient),
        defaulted("atmosphere", &vakle::files::BoardFile::atmosphere));
};

}  // namespace platform::record
