// Field declarations of the bake record.
#pragma once

#include "files/bake.hpp"
#include "files/record.hpp"

namespace vakle::files {

template <>
struct Record<bake::Bake> {
    using R = bake::Bake;
    static constexpr std::string_view name = "Bake";
    static constexpr Extra extra = Extra::Refuse;
    static constexpr auto fields = std::make_tuple(
        required("board", &R::board), required("hash", &R::hash).u64(), required("wow_build", &R::wow_build),
        required("spaces", &R::spaces), required("routes", &R::routes), required("slots", &R::slots),
        required("views", &R::views));
};

}  // namespace vakle::files
