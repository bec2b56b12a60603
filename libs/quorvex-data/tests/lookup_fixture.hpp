// Small game data made of table-builder tables, for the look-up tests.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "support/data.hpp"

namespace lookup_test {

using support::db2::Col;
using support::db2::TableBuilder;
using support::db2::Type;
using support::db2::Value;

inline Value ints(std::vector<int64_t> v) { return Value::ints(std::move(v)); }
inline Value floats(std::vector<float> v) { return Value::floats(std::move(v)); }

// Tables added before open(); the opened game data afterwards.
class Tables {
public:
    support::data::DataFixture fx;
    std::shared_ptr<quorvex_data::GameData> data;

    Tables& add(const TableBuilder& t) {
        fx.add_table(t);
        return *this;
    }
    // A table with only an id column and the given row ids.
    Tables& add_ids(const std::string& name, std::vector<uint32_t> ids = {}) {
        TableBuilder b(name);
        b.id();
        for (uint32_t id : ids) b.row(id, {});
        return add(b);
    }
    const quorvex_data::GameData& open() {
        auto opened = fx.open();
        if (!opened.ok()) throw std::runtime_error("opening the game data: " + opened.error());
        data = *opened;
        return *data;
    }
};

// The error text of a failed result, or a marker when it succeeded.
template <class R>
std::string error_text(const R& r) {
    return r.ok() ? std::string("<ok>") : r.error().to_string();
}

}  // namespace lookup_test
