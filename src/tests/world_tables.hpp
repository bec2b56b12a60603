// Test helper: makes a world static fail the way a writer that throws half-way does.
#pragma once

#include <stdexcept>

#include "world/statics.hpp"

namespace vakle::world::fixtures {

template <class T>
void fail_table(StaticTable<T>& table) {
    try {
        table.write([](T&) { throw std::runtime_error("a writer gave up half-way"); });
    } catch (const std::runtime_error&) {
    }
}

}  // namespace vakle::world::fixtures
