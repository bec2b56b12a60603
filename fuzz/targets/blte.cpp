// BLTE streams, with one known key: a stream announcing its decoded size decodes to that size.
#include "fuzz.hpp"
#include "quorvex_casc/blte.hpp"
#include "quorvex_casc/keys.hpp"

// The key the seeds encrypt with.
constexpr std::uint64_t KEY_NAME = 0xFA1AFE1CAFE0BEEFull;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_casc;
    keys::KeyStore keys;
    keys[KEY_NAME] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    const auto stream = fuzz::bytes(data, size);
    const auto announced = blte::table_decoded_size(stream);
    for (const bool allow_missing : {false, true}) {
        auto decoded = blte::decode(stream, keys, allow_missing);
        if (decoded && announced) FUZZ_CHECK(decoded->bytes.size() == *announced);
        if (decoded && !allow_missing) FUZZ_CHECK(decoded->missing_key_blocks == 0);
    }
    return 0;
}
