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
#include <span>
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
    using is_transparent = void;
    uint64_t seed = 0;
    size_t operator()(std::string_view s) const noexcept {
        uint64_t h = 0xcbf29ce484222325ull ^ seed;
        for (char c : s) h = (h ^ static_cast<uint8_t>(c)) * 0x100000001b3ull;
        return static_cast<size_t>(h ^ (h >> 29));
    }
};

// One SoundKitEntry row as the sound-kit entry index holds it.
struct SoundKitFile {
    uint32_t file_data_id = 0;
    float volume = 1.0f;
    uint32_t frequency = 1;
};

namespace character {

// One ChrCustomizationElement row as the customisation element index holds it.
struct CustomizationElement {
    uint32_t related_choice = 0;
    uint32_t geoset = 0;
    uint32_t material = 0;
    uint32_t skinned_model = 0;
};

}  // namespace character

// CreatureDisplayInfoID -> (GeosetIndex, GeosetValue) pairs in table order.
using CreatureGeosetIndex = std::unordered_map<uint32_t, std::vector<std::pair<uint8_t, uint8_t>>>;
// ChrCustomizationChoiceID -> elements in table order.
using CustomisationElementIndex = std::unordered_map<uint32_t, std::vector<character::CustomizationElement>>;
// SoundKitID -> files in table order.
using SoundKitEntryIndex = std::unordered_map<uint32_t, std::vector<SoundKitFile>>;

// Row positions of one table grouped by the exact value of one integer column; rows without a
// value in that column are left out. Each group keeps table order.
struct ColumnIndex {
    std::shared_ptr<const quorvex_formats::db2::Table> table;
    std::unordered_map<int64_t, std::vector<uint32_t>> groups;

    // Positions of the rows whose column equals `value`, in table order.
    std::span<const uint32_t> rows(int64_t value) const {
        auto it = groups.find(value);
        if (it == groups.end()) return {};
        return it->second;
    }

    static ColumnIndex build(std::shared_ptr<const quorvex_formats::db2::Table> table, std::string_view column);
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

    // The rows of `table` grouped by `column`, built once per table and column and then shared.
    // Fails only with the error of getting the table.
    Result<std::shared_ptr<const ColumnIndex>> index_by(std::string_view table, std::string_view column) const;

    // Once-filled indexes; their contents belong to the look-ups that fill them.
    OnceCell<CreatureGeosetIndex> creature_geoset_index;         // CreatureDisplayInfoGeosetData
    OnceCell<RowGroups> model_resource_index;                    // ModelFileData ids by ModelResourcesID
    OnceCell<RowGroups> texture_resource_index;                  // TextureFileData ids by MaterialResourcesID
    OnceCell<CustomisationElementIndex> customisation_element_index;  // ChrCustomizationElement
    OnceCell<SoundKitEntryIndex> sound_kit_entry_index;          // SoundKitEntry

    // For tests and tools that hold an opened storage already.
    GameData(std::filesystem::path dbd_dir, std::shared_ptr<quorvex_casc::casc::Storage> storage);
    GameData(const GameData&) = delete;
    GameData& operator=(const GameData&) = delete;

private:
    std::filesystem::path dbd_dir_;
    std::shared_ptr<quorvex_casc::casc::Storage> storage_;
    mutable std::mutex cache_mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const quorvex_formats::db2::Table>, SeededHash,
                               std::equal_to<>>
        cache_;
    mutable std::mutex index_mutex_;
    mutable std::unordered_map<std::string, std::shared_ptr<const ColumnIndex>, SeededHash, std::equal_to<>> indexes_;
};

// A duration as "1.37s", "12ms", "3.50µs": the natural unit, `decimals` places, rounded.
std::string format_duration(std::chrono::nanoseconds d, int decimals);

}  // namespace quorvex_data
