// Field declarations of the bake record.
#pragma once

#include "files/bake.hpp"
#include "files/record.hpp"

namespace platform::record {

template <>
struct Record<vakle::files::bake::Bake> {
    using R = vakle::files::bake::Bake;
    static constexpr std::string_view name = "Bake";
    static constexpr Extra extra = Extra::Refuse;
    // All seven keys are required, so adding a field here makes existing bake texts fail to parse,
    // and find_bake then skips them. The hash alone is marked u64 because it uses the full 64-bit
    // range.
    static constexpr auto fields = std::make_tuple(
        required("board", &R::board), required("hash", &R::hash).u64(), required("wow_build", &R::wow_build),
        required("spaces", &R::spaces), required("routes", &R::routes), required("slots", &R::slots),
        required("views", &R::views));
};

}  // namespace platform::record
