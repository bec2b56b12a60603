/*
 * Reads a WDT by checking its leading magic, then walking the chunks for flags and tile records
 * and ignoring other tags.
 */
#include "quorvex_formats/wdt.hpp"

#include "quorvex_formats/bytes.hpp"
#include "quorvex_formats/chunk.hpp"

namespace quorvex_formats::wdt {

Result<Wdt> Wdt::parse(std::span<const uint8_t> bytes) {
    if (auto ok = check_magic(bytes, "REVM", "WDT", "MVER (REVM)"); !ok) return platform::err(ok.error());
    Wdt wdt;
    for (const Chunk& c : chunks(bytes)) {
        if (c.is("DHPM")) {
            wdt.flags = c.data.size() >= 4 ? load_u32(c.data.data()) : 0;
        } else if (c.is("DIAM")) {
            // Records are 32 bytes and an incomplete tail is dropped, so 70 bytes give 2 tiles. A
            // later DIAM chunk replaces the tiles of an earlier one.
            const size_t n = c.data.size() / 32;
            wdt.tiles.clear();
            wdt.tiles.reserve(n);
            for (size_t i = 0; i < n; ++i) {
                const uint8_t* e = c.data.data() + 32 * i;
                wdt.tiles.push_back({load_u32(e), load_u32(e + 4), load_u32(e + 12)});
            }
        }
    }
    return wdt;
}

}  // namespace quorvex_formats::wdt
