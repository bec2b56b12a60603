// Embedded assets: files compiled into the program by the build (vakle_embed_assets in
// engine/core/Embed.cmake) and looked up by their relative name, such as
// "quorvex_render/m2.wesl". References may carry the "embedded://" prefix.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine::embedded {

inline constexpr std::string_view PREFIX = "embedded://";

// Registers bytes under a name (static storage; not copied). Registering the same name again
// replaces the earlier entry.
void register_asset(std::string_view name, const std::uint8_t* data, std::size_t size);
std::optional<std::span<const std::uint8_t>> find(std::string_view name);
std::optional<std::string_view> text(std::string_view name);
// Every registered name that starts with the prefix, sorted.
std::vector<std::string> names(std::string_view prefix = {});

}  // namespace engine::embedded
