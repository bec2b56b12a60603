/*
 * Steps through tagged chunks of 8 header bytes plus payload.
 */
#include "quorvex_formats/chunk.hpp"

#include <limits>

#include "quorvex_formats/bytes.hpp"

namespace quorvex_formats {

void ChunkRange::iterator::load() {
    const size_t len = buf_.size();
    // Fewer than 8 bytes left end the walk quietly.
    if (cursor_ > len || len - cursor_ < 8) {
        done_ = true;
        return;
    }
    done_ = false;
    const uint8_t* p = buf_.data() + cursor_;
    std::memcpy(cur_.tag.data(), p, 4);
    cur_.declared_size = load_u32(p + 4);
    const size_t start = cursor_ + 8;
    // An oversized length saturates and is cut to the buffer, so data may be shorter than
    // declared_size.
    size_t end = start > std::numeric_limits<size_t>::max() - cur_.declared_size
                     ? std::numeric_limits<size_t>::max()
                     : start + cur_.declared_size;
    if (end > len) end = len;
    cur_.offset = start;
    cur_.data = buf_.subspan(start, end - start);
}

}  // namespace quorvex_formats
