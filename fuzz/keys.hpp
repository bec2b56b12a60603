// What a decode of model tracks holds, counted as the bytes its keys stand for in the file: 16
// for each sequence's pair of arrays, 4 for each timestamp and the stored size of each value.
// The readers bound it by m2::KEY_BYTES_PER_BYTE times the bytes of the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz.hpp"
#include "quorvex_formats/m2.hpp"

namespace fuzz {

// Also checks what the readers' bounds checks give without animation data: a track cannot hold
// more sequences, timestamps or values than the `size` bytes have room for. (The timestamp and
// value counts of one sequence need not agree.)
template <class T>
std::uint64_t held(const quorvex_formats::m2::Track<T>& track, std::size_t value_size, std::size_t size) {
    check(track.keys.size() * 8 <= size, "a track's sequences fit its bytes");
    std::uint64_t bytes = 16 * std::uint64_t{track.keys.size()};
    for (const auto& keys : track.keys) {
        check(keys.timestamps.size() * 4 <= size && keys.values.size() * value_size <= size, "keys fit their bytes");
        bytes += 4 * keys.timestamps.size() + value_size * keys.values.size();
    }
    return bytes;
}

inline std::uint64_t held(const quorvex_formats::m2::Bone& b, std::size_t size) {
    return held(b.translation, 12, size) + held(b.rotation, 8, size) + held(b.scale, 12, size);
}

inline std::uint64_t held(const std::vector<quorvex_formats::m2::Bone>& bones, std::size_t size) {
    std::uint64_t bytes = 0;
    for (const auto& b : bones) bytes += held(b, size);
    return bytes;
}

inline std::uint64_t held(const quorvex_formats::m2::ColorTracks& tracks, std::size_t size) {
    std::uint64_t bytes = 0;
    for (const auto& c : tracks.colors) bytes += held(c.color, 12, size) + held(c.alpha, 2, size);
    for (const auto& w : tracks.texture_weights) bytes += held(w, 2, size);
    for (const auto& t : tracks.texture_transforms)
        bytes += held(t.translation, 12, size) + held(t.rotation, 16, size) + held(t.scaling, 12, size);
    return bytes;
}

// A decode of `size` bytes holds no more than the readers let it.
inline void check_held(std::uint64_t bytes, std::size_t size) {
    check(bytes <= quorvex_formats::m2::KEY_BYTES_PER_BYTE * std::uint64_t{size},
          "the keys a decode holds stay within the budget of its bytes");
}

}  // namespace fuzz
