// The encoding file: content key -> decoded size and encoding keys.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/result.hpp"
#include "quorvex_casc/error.hpp"
#include "quorvex_casc/util.hpp"

namespace quorvex_casc::encoding {

struct Record {
    std::uint64_t decoded_size = 0;
    std::span<const util::Key> ekeys;
};

class Encoding {
public:
    // Parses the decoded encoding file (CE pages; the EKey-layout pages are not needed).
    static platform::Result<Encoding, Error> parse(std::span<const std::uint8_t> bytes);

    std::optional<Record> find(const util::Key& ckey) const;
    std::size_t size() const { return entries_.size(); }

private:
    struct Item {
        util::Key ckey;
        std::uint64_t decoded_size;
        std::uint32_t first;  // index into ekeys_
        std::uint32_t count;
    };
    std::vector<Item> entries_;  // sorted by ckey
    std::vector<util::Key> ekeys_;
};

}  // namespace quorvex_casc::encoding
