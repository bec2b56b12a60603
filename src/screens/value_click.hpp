// One click observer for every button that only records which of its kind was clicked: the
// clicked node's component value is copied into an optional field of a screen's state, which the
// screen's input system takes in the next frame.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <tuple>

#include "engine/observer.hpp"
#include "engine/system.hpp"
#include "engine/ui/ui.hpp"

namespace vakle {

namespace detail {
template <class M>
struct MemberOf;
template <class C, class T>
struct MemberOf<T C::*> {
    using Owner = C;
    using Type = T;
};
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

// `Value` names the 64-bit value of the tested component (e.g. &GameMenuButton::index), `Field`
// the optional field of the resource it fills (e.g. &GameMenu::clicked). A click whose current
// node lacks the component changes and marks nothing; otherwise the value is stored and the
// resource marked changed. Nothing is ever cleared here: the field is the input system's to take.
template <auto Value, auto Field>
void on_value_click(
    engine::On<engine::ui::UiClick> click,
    engine::Query<const typename detail::MemberOf<decltype(Value)>::Owner> tested,
    engine::ResMut<typename detail::MemberOf<decltype(Field)>::Owner> resource) {
    using ValueType = typename detail::MemberOf<decltype(Value)>::Type;
    using FieldType = typename detail::MemberOf<decltype(Field)>::Type;
    static_assert(std::unsigned_integral<ValueType> && sizeof(ValueType) == sizeof(std::uint64_t),
                  "the tested component carries one 64-bit value");
    static_assert(detail::IsOptional<FieldType>::value, "the filled field is optional");
    const auto got = tested.get(click->current);
    if (!got) return;
    const ValueType value = std::get<0>(*got).*Value;
    (*resource).*Field = static_cast<typename FieldType::value_type>(value);
}

}  // namespace vakle
