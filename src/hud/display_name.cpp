/*
 * Cuts a name before its first " (", so "Bot (2)" becomes "Bot"; a name that starts with " ("
 * becomes empty.
 */
#include "hud/display_name.hpp"

namespace vakle::hud {

std::string display_name(std::string_view name) {
    const auto at = name.find(" (");
    return std::string(at == std::string_view::npos ? name : name.substr(0, at));
}

}  // namespace vakle::hud
