// Type identity and readable type and function names, without RTTI look-ups at run time.
//
// The names are cut from the compiler's text for the current function (__PRETTY_FUNCTION__ under
// GCC and Clang, __FUNCSIG__ under MSVC). The cut is the same code for both.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace engine {

// A key that is unique per type within the program.
using TypeKey = const void*;

namespace detail {
template <class T>
struct TypeKeyHolder {
    static constexpr char key = 0;
};

// The text after `open` up to the first character of `stops` outside (), <> and [] brackets; the
// whole text when `open` does not occur.
constexpr std::string_view signature_cut(std::string_view text, std::string_view open, std::string_view stops) {
    auto start = text.find(open);
    if (start == std::string_view::npos) return text;
    start += open.size();
    int depth = 0;
    for (auto i = start; i < text.size(); ++i) {
        char c = text[i];
        if (depth == 0 && stops.find(c) != std::string_view::npos) return text.substr(start, i - start);
        if (c == '(' || c == '<' || c == '[') ++depth;
        else if ((c == ')' || c == '>' || c == ']') && depth > 0) --depth;
    }
    return text.substr(start);
}

// MSVC spells class types with their keyword ("struct engine::Transform", also inside template
// arguments): the length of the text without them, and the text itself.
constexpr std::string_view TYPE_KEYWORDS[] = {"struct ", "class ", "enum ", "union "};
constexpr std::size_t keyword_at(std::string_view text, std::size_t i) {
    if (i != 0) {
        char before = text[i - 1];
        if (before != '<' && before != ',' && before != '(' && before != ' ') return 0;
    }
    for (auto k : TYPE_KEYWORDS)
        if (text.substr(i, k.size()) == k) return k.size();
    return 0;
}
constexpr std::size_t without_keywords_size(std::string_view text) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size();) {
        if (auto k = keyword_at(text, i)) {
            i += k;
        } else {
            ++n;
            ++i;
        }
    }
    return n;
}
template <std::size_t N>
constexpr std::array<char, N> without_keywords(std::string_view text) {
    std::array<char, N> out{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < text.size() && n < N;) {
        if (auto k = keyword_at(text, i)) {
            i += k;
        } else {
            out[n++] = text[i++];
        }
    }
    return out;
}

// The template argument of `fn<...>(void)` in an MSVC __FUNCSIG__ text (keywords still in).
constexpr std::string_view funcsig_argument(std::string_view funcsig, std::string_view fn) {
    auto arg = signature_cut(funcsig, fn, ">");  // fn: "raw_type_name<" or "raw_function_name<"
    while (!arg.empty() && arg.back() == ' ') arg.remove_suffix(1);  // "...<int> >(void)"
    return arg;
}
// A function named in a template argument: "&ns::f" or "void __cdecl ns::f(int)" become "ns::f".
constexpr std::string_view function_in_argument(std::string_view arg) {
    if (!arg.empty() && arg.front() == '&') arg.remove_prefix(1);
    if (auto cc = arg.rfind("__cdecl "); cc != std::string_view::npos) {
        arg.remove_prefix(cc + 8);
        arg = arg.substr(0, arg.find('('));
    }
    return arg;
}

#if defined(_MSC_VER) && !defined(__clang__)
template <class T>
constexpr std::string_view raw_type_name() {
    return funcsig_argument(__FUNCSIG__, "raw_type_name<");
}
template <class T>
struct TypeNameHolder {
    static constexpr std::string_view raw = raw_type_name<T>();
    static constexpr auto text = without_keywords<without_keywords_size(raw)>(raw);
    static constexpr std::string_view value{text.data(), text.size()};
};
template <auto F>
constexpr std::string_view raw_function_name() {
    return function_in_argument(funcsig_argument(__FUNCSIG__, "raw_function_name<"));
}
#endif
}  // namespace detail

template <class T>
constexpr TypeKey type_key() {
    return &detail::TypeKeyHolder<T>::key;
}

// "engine::Transform" for engine::Transform.
template <class T>
constexpr std::string_view type_name() {
#if defined(_MSC_VER) && !defined(__clang__)
    return detail::TypeNameHolder<T>::value;
#else
    return detail::signature_cut(__PRETTY_FUNCTION__, "T = ", ";]");
#endif
}

// "vakle::show::run_stage" for &vakle::show::run_stage.
template <auto F>
constexpr std::string_view function_name() {
#if defined(_MSC_VER) && !defined(__clang__)
    return detail::raw_function_name<F>();
#else
    return detail::function_in_argument(detail::signature_cut(__PRETTY_FUNCTION__, "F = ", ";]"));
#endif
}

}  // namespace engine
