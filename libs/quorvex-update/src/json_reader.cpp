#include "json_reader.hpp"

#include <algorithm>
#include <limits>


namespace quorvex_update::json {

namespace {

std::string_view kind_name(Field::Kind k) {
    switch (k) {
        case Field::Kind::Text: return "a string";
        case Field::Kind::U64: return "u64";
        case Field::Kind::U32: return "u32";
        case Field::Kind::TextList: return "a sequence";
    }
    return "a value";
}

std::string type_error(const Document& doc, const Value& v, std::string_view expected) {
    // A whole number of the wrong sign or size has the right type but a wrong value.
    bool integer_field = expected == "u64" || expected == "u32";
    std::string what = integer_field && v.is_number() && v.integral()
                           ? "invalid value: "
                           : "invalid type: ";
    return what + describe(v) + ", expected " + std::string(expected) +
           doc.at(v.end == 0 ? 0 : v.end - 1);
}

// Reads one member value into its field.
platform::Result<void, std::string> read_field(const Document& doc, const Value& v,
                                               const Field& f) {
    switch (f.kind) {
        case Field::Kind::Text:
            if (v.kind != Value::Kind::String) return platform::err(type_error(doc, v, "a string"));
            *static_cast<std::string*>(f.out) = v.s;
            return {};
        case Field::Kind::U64:
        case Field::Kind::U32: {
            bool ok = v.kind == Value::Kind::Unsigned &&
                      (f.kind == Field::Kind::U64 || v.u <= std::numeric_limits<std::uint32_t>::max());
            if (!ok) return platform::err(type_error(doc, v, kind_name(f.kind)));
            if (f.kind == Field::Kind::U64) {
                *static_cast<std::uint64_t*>(f.out) = v.u;
            } else {
                *static_cast<std::uint32_t*>(f.out) = static_cast<std::uint32_t>(v.u);
            }
            return {};
        }
        case Field::Kind::TextList: {
            if (v.kind != Value::Kind::Array) return platform::err(type_error(doc, v, "a sequence"));
            std::vector<std::string> out;
            for (const auto& item : v.items) {
                if (item.kind != Value::Kind::String)
                    return platform::err(type_error(doc, item, "a string"));
                out.push_back(item.s);
            }
            *static_cast<std::vector<std::string>*>(f.out) = std::move(out);
            return {};
        }
    }
    return {};
}

}  // namespace

platform::Result<Document, std::string> parse(std::string_view text) {
    platform::json::Options options;
    options.reader = platform::json::Reader::Exact;
    auto root = platform::json::parse(text, options);
    if (!root) return platform::err(std::move(root).error());
    return Document{text, std::move(root).value()};
}

std::string describe(const Value& v) {
    switch (v.kind) {
        case Value::Kind::Null: return "null";
        case Value::Kind::Boolean: return v.boolean ? "boolean `true`" : "boolean `false`";
        case Value::Kind::Unsigned:
        case Value::Kind::Signed:
        case Value::Kind::Float:
            return std::string(v.integral() ? "integer `" : "floating point `") + v.s + "`";
        case Value::Kind::String: {
            std::string out = "string \"";
            for (char c : v.s) {
                if (c == '"' || c == '\\') out += '\\';
                out += c;
            }
            return out + "\"";
        }
        case Value::Kind::Array: return "sequence";
        case Value::Kind::Object: return "map";
    }
    return "value";
}

platform::Result<void, std::string> read_record(const Document& doc, const Value& v,
                                                std::string_view record_name,
                                                std::span<const Field> fields) {
    if (v.kind == Value::Kind::Array) {
        // Declared order; members with a default may be left off the end.
        std::size_t min = fields.size();
        while (min > 0 && !fields[min - 1].required) --min;
        if (v.items.size() < min) {
            return platform::err("invalid length " + std::to_string(v.items.size()) +
                                 ", expected " + std::string(record_name) + " with " +
                                 std::to_string(fields.size()) + " elements" +
                                 doc.at(v.end - 1));
        }
        if (v.items.size() > fields.size()) {
            return platform::err("trailing characters" + doc.at(v.items[fields.size()].begin));
        }
        for (std::size_t k = 0; k < v.items.size(); ++k) {
            auto r = read_field(doc, v.items[k], fields[k]);
            if (!r) return r;
        }
        return {};
    }
    if (v.kind != Value::Kind::Object) return platform::err(type_error(doc, v, record_name));

    std::vector<bool> seen(fields.size(), false);
    for (const auto& m : v.members) {
        auto it = std::find_if(fields.begin(), fields.end(),
                               [&](const Field& f) { return m.key == f.key; });
        if (it == fields.end()) continue;
        auto idx = static_cast<std::size_t>(it - fields.begin());
        if (seen[idx]) {
            return platform::err("duplicate field `" + m.key + "`" + doc.at(m.key_end - 1));
        }
        seen[idx] = true;
        auto r = read_field(doc, m.value, *it);
        if (!r) return r;
    }
    for (std::size_t k = 0; k < fields.size(); ++k) {
        if (fields[k].required && !seen[k]) {
            return platform::err("missing field `" + std::string(fields[k].key) + "`" +
                                 doc.at(v.end - 1));
        }
    }
    return {};
}

}  // namespace quorvex_update::json
