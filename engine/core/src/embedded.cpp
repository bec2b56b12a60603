/*
 * Keeps a process-wide, mutex-guarded table of named byte ranges that are registered once and
 * looked up as bytes or text. Names are stored without PREFIX, so a lookup works with or without
 * it.
 */
#include "engine/embedded.hpp"

#include <algorithm>
#include <map>
#include <mutex>

namespace engine::embedded {

namespace {
struct Registry {
    std::mutex m;
    std::map<std::string, std::span<const std::uint8_t>, std::less<>> files;
};
Registry& registry() {
    static Registry r;
    return r;
}
std::string_view strip(std::string_view name) {
    if (name.substr(0, PREFIX.size()) == PREFIX) name.remove_prefix(PREFIX.size());
    return name;
}
}  // namespace

void register_asset(std::string_view name, const std::uint8_t* data, std::size_t size) {
    auto& r = registry();
    std::lock_guard lock(r.m);
    // Stores a view, not a copy, so the data must outlive its use here. Registering the same name
    // again replaces the earlier range.
    r.files.insert_or_assign(std::string(strip(name)), std::span<const std::uint8_t>(data, size));
}

std::optional<std::span<const std::uint8_t>> find(std::string_view name) {
    auto& r = registry();
    std::lock_guard lock(r.m);
    auto it = r.files.find(strip(name));
    if (it == r.files.end()) return std::nullopt;
    return it->second;
}

std::optional<std::string_view> text(std::string_view name) {
    auto bytes = find(name);
    if (!bytes) return std::nullopt;
    return std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size());
}

// Matches against the stored names, so the argument must not carry PREFIX. An empty prefix lists
// everything, in sorted order.
std::vector<std::string> names(std::string_view prefix) {
    auto& r = registry();
    std::lock_guard lock(r.m);
    std::vector<std::string> out;
    for (auto& [name, bytes] : r.files)
        if (name.compare(0, prefix.size(), prefix) == 0) out.push_back(name);
    return out;
}

}  // namespace engine::embedded
