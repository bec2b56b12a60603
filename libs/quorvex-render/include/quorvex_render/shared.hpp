// Shared, reference-counted snapshots with copy on write.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

namespace quorvex_render {

// A handle to shared data. Cloning the handle shares the data; a writer calls make_mut(), which
// copies the data first when another holder still shares it, so holders never see a change.
template <class T>
class Shared {
public:
    Shared() : p_(std::make_shared<T>()) {}
    explicit Shared(T value) : p_(std::make_shared<T>(std::move(value))) {}

    const T& get() const { return *p_; }
    const T* operator->() const { return p_.get(); }
    const T& operator*() const { return *p_; }

    // Exclusive access for writing (copy on write).
    T& make_mut() {
        if (p_.use_count() != 1) p_ = std::make_shared<T>(*p_);
        return *p_;
    }
    bool shares_with(const Shared& other) const { return p_ == other.p_; }
    long holders() const { return p_.use_count(); }

private:
    std::shared_ptr<T> p_;
};

// A ground-plane cell key (x index, z index).
struct CellKey {
    int32_t x = 0;
    int32_t z = 0;
    friend bool operator==(const CellKey&, const CellKey&) = default;
    friend auto operator<=>(const CellKey&, const CellKey&) = default;
};

struct CellKeyHash {
    std::size_t operator()(const CellKey& k) const noexcept {
        uint64_t v = (static_cast<uint64_t>(static_cast<uint32_t>(k.x)) << 32) | static_cast<uint32_t>(k.z);
        v ^= v >> 33;
        v *= 0xff51afd7ed558ccdULL;
        v ^= v >> 33;
        return static_cast<std::size_t>(v);
    }
};

// An inclusive rectangle of cells x0..=x1 by z0..=z1 (empty when x0 > x1 or z0 > z1).
struct CellRect {
    int32_t x0 = 0, z0 = 0, x1 = -1, z1 = -1;
    bool empty() const { return x0 > x1 || z0 > z1; }
    // Number of cells, 0 when empty; saturates at the largest u64 (2^32 x 2^32 does not fit).
    uint64_t count() const {
        if (empty()) return 0;
        const uint64_t w = static_cast<uint64_t>(int64_t{x1} - x0) + 1;
        const uint64_t h = static_cast<uint64_t>(int64_t{z1} - z0) + 1;
        if (w > UINT64_MAX / h) return UINT64_MAX;
        return w * h;
    }
    bool contains(CellKey k) const { return k.x >= x0 && k.x <= x1 && k.z >= z0 && k.z <= z1; }
};

}  // namespace quorvex_render
