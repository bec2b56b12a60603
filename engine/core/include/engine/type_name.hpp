// Type identity and readable type and function names, without RTTI look-ups at run time.
#pragma once

#include <string_view>

namespace engine {

// A key that is unique per type within the program.
using TypeKey = const void*;

namespace detail {
template <class T>
struct TypeKeyHolder {
    static constexpr char key = 0;
};
constexpr std::string_view between(std::string_view text, std::string_view open) {
    auto start = text.find(open);
    if (start == std::string_view::npos) return text;
    start += open.size();
    auto stop = text.find_first_of(";]", start);
    return text.substr(start, stop == std::string_view::npos ? text.size() - start : stop - start);
}
}  // namespace detail

template <class T>
constexpr TypeKey type_key() {
    return &detail::TypeKeyHolder<T>::key;
}

// "engine::Transform" for engine::Transform.
template <class T>
constexpr std::string_view type_name() {
    return detail::between(__PRETTY_FUNCTION__, "T = ");
}

// "vakle::show::run_stage" for &vakle::show::run_stage.
template <auto F>
constexpr std::string_view function_name() {
    auto name = detail::between(__PRETTY_FUNCTION__, "F = ");
    if (!name.empty() && name.front() == '&') name.remove_prefix(1);
    return name;
}

}  // namespace engine
