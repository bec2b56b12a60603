// The opened game data: the storage with its listfile, the definitions folder and the cache of
// bound client tables. Shared read-only among all loaders (hold it in a shared pointer).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "quorvex_casc/casc.hpp"
#include "quorvex_casc/config.hpp"
#include "quorvex_data/error.hpp"
#include "quorvex_formats/db2.hpp"

namespace quorvex_data {

// A cell filled at most once and never changed afterwards. Values are built without a lock;
// when two threads race, the first stored value is kept and the other is dropped.
template <class T>
class OnceCell {
public:
    OnceCell() = default;
    OnceCell(const OnceCell&) = delete;
    OnceCell& operator=(const OnceCell&) = delete;
    ~OnceCell() { delete value_.load(std::memory_order_acquire); }

    const T* get() const { return value_.load(std::memory_order_acquire); }

    // The stored value, building it with `make` when the cell is empty.
    template <class F>
    const T& get_or_init(F&& make) const {
        if (const T* v = get()) return *v;
        auto built = std::make_unique<T>(std::forward<F>(make)());
        T* expected = nullptr;
        if (value_.compare_exchange_strong(expected, built.get(), std::memory_order_acq_rel)) return *built.release();
        return *expected;
    }

private:
    mutable std::atomic<T*> value_{nullptr};
};

// Row positions of a table grouped by the value of one of its columns, in table order.
using RowGroups = std::unordered_map<uint32_t, std::vector<uint32_t>>;

// String hash keyed per map with random bits, so table-name hashing is not predictable.
struct SeededHash {
    uint64_t seed = 0;
    size_t operator()(const std::string& s) const noexcept {
        uint64_t h = 0xcbf29ce484222325ull ^ seed;
        for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

class GameData {
public:
    // Opens the storage from the settings while the listfile loads on a second thread.
    static Result<std::shared_ptr<GameData>> open(const quorvex_casc::config::Config& config);

    // A client table bound to its definition, read once and then shared.
    Result<std::shared_ptr<const quorvex_formats::db2::Table>> table(std::string_view name) const;

    const std::filesystem::path& dbd_dir() const { return dbd_dir_; }
    const quorvex_casc::casc::Storage& storage() const { return *storage_; }
    const std::shared_ptr<quorvex_casc::casc::Storage>& storage_handle() const { return storage_; }

    // Once-filled indexes; their contents belong to the look-ups that fill them.
    OnceCell<RowGroups> creature_geoset_index;     // CreatureDisplayInfoGeosetData by CreatureDisplayInfoID
    OnceCell<RowGroups> model_resource_index;      // ModelFileData by ModelResourcesID
    OnceCell<RowGroups> texture_resource_index;    // TextureFileData by MaterialResourcesID
    OnceCell<RowGroups> customisation_element_index;  // ChrCustomizationElement by ChrCustomizationChoiceID
    OnceCell<RowGroups> sound_kit_entry_index;     // SoundKitEntry by SoundKitID

    // For tests and tools that hold an opened storage already.
    GameData(std::filesystem::path dbd_dir, std::shared_ptr<quorvex_casc::casc::Storage> storage);
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

private:
    std::filesystem::path dbd_dir_;
    std::shared_ptr<quorvex_casc::casc::Storage> storage_;
    mutable std::mutex cache_mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const quorvex_formats::db2::Table>, SeededHash> cache_;
};

// A duration as "1.37s", "12ms", "3.50µs": the natural unit, `decimals` places, rounded.
std::string format_duration(std::chrono::nanoseconds d, int decimals);

}  // namespace quorvex_data
