// Field declarations of the board-file records.
#pragma once

#include "files/board.hpp"
#include "files/record.hpp"

namespace vakle::files {

// Every key of a board-file record that is not required has a default, also at the end
// of the positional form; extra keys are read and dropped.

template <>
struct Record<Picture> {
    static constexpr std::string_view name = "Picture";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(required("eye", &Picture::eye), required("look", &Picture::look));
};

template <>
struct Record<PathFile> {
    static constexpr std::string_view name = "PathFile";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(
        required("id", &PathFile::id), required("points", &PathFile::points), defaulted("rides", &PathFile::rides),
        defaulted("stops", &PathFile::stops), defaulted("stairs", &PathFile::stairs),
        defaulted("passages", &PathFile::passages), defaulted("flights", &PathFile::flights),
        defaulted("cannons", &PathFile::cannons), defaulted("vias", &PathFile::vias),
        defaulted("pattern", &PathFile::pattern), defaulted("kinds", &PathFile::kinds),
        optional("spacing", &PathFile::spacing, true), defaulted("vary", &PathFile::vary));
};

template <>
struct Record<StandFile> {
    static constexpr std::string_view name = "StandFile";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields =
        std::make_tuple(required("name", &StandFile::name), required("at", &StandFile::at),
                        optional("vendor", &StandFile::vendor, true), optional("by_water", &StandFile::by_water, true));
};

template <>
struct Record<StallPart> {
    static constexpr std::string_view name = "StallPart";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields =
        std::make_tuple(required("model", &StallPart::model), defaulted("at", &StallPart::at),
                        defaulted("turn", &StallPart::turn), defaulted("scale", &StallPart::scale));
};

template <>
struct Record<Stall> {
    static constexpr std::string_view name = "Stall";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields =
        std::make_tuple(required("size", &Stall::size), defaulted("vendor", &Stall::vendor),
                        required("parts", &Stall::parts), optional("by_water", &Stall::by_water, true));
};

template <>
struct Record<Vendor> {
    static constexpr std::string_view name = "Vendor";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(required("looks", &Vendor::looks), required("items", &Vendor::items),
                                                   defaulted("stalls", &Vendor::stalls), defaulted("free", &Vendor::free));
};

template <>
struct Enum<AmbientKind> {
    static constexpr std::string_view name = "AmbientKind";
    static constexpr std::array<std::string_view, 3> words = {"wander", "bird", "soar"};
};

template <>
struct Record<Ambient> {
    static constexpr std::string_view name = "Ambient";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(
        required("displays", &Ambient::displays), defaulted("count", &Ambient::count),
        defaulted("kind", &Ambient::kind), defaulted("scale", &Ambient::scale), defaulted("near", &Ambient::near),
        defaulted("radius", &Ambient::radius), defaulted("walk", &Ambient::walk), defaulted("run", &Ambient::run),
        defaulted("rest", &Ambient::rest), defaulted("shore", &Ambient::shore));
};

template <>
struct Record<Tune> {
    static constexpr std::string_view name = "Tune";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(defaulted("kit", &Tune::kit), defaulted("file", &Tune::file),
                                                   defaulted("volume", &Tune::volume));
};

template <>
struct Record<Atmosphere> {
    static constexpr std::string_view name = "Atmosphere";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(
        defaulted("music", &Atmosphere::music), defaulted("music_pause", &Atmosphere::music_pause),
        defaulted("ambience", &Atmosphere::ambience), defaulted("sounds", &Atmosphere::sounds),
        defaulted("sounds_every", &Atmosphere::sounds_every), defaulted("fireworks", &Atmosphere::fireworks),
        defaulted("bangs", &Atmosphere::bangs), defaulted("cries_moon", &Atmosphere::cries_moon),
        defaulted("cries", &Atmosphere::cries));
};

template <>
struct Record<BoardFile> {
    static constexpr std::string_view name = "BoardFile";
    static constexpr Extra extra = Extra::Drop;
    static constexpr auto fields = std::make_tuple(
        defaulted("id", &BoardFile::id), required("name", &BoardFile::name),
        optional("frame", &BoardFile::frame, true), defaulted("floor", &BoardFile::floor),
        defaulted("banner", &BoardFile::banner), optional("picture", &BoardFile::picture, true),
        required("map", &BoardFile::map), defaulted("time", &BoardFile::time),
        defaulted("arrival", &BoardFile::arrival), defaulted("facts", &BoardFile::facts),
        defaulted("spacing", &BoardFile::spacing), required("paths", &BoardFile::paths),
        defaulted("stands", &BoardFile::stands), optional("stands_in_play", &BoardFile::stands_in_play, true),
        optional("vendor", &BoardFile::vendor, true), defaulted("ambient", &BoardFile::ambient),
        defaulted("atmosphere", &BoardFile::atmosphere));
};

}  // namespace vakle::files
