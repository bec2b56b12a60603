// The release manifest: the envelope, the release record and the whole check against a key.
#include "fuzz.hpp"
#include "quorvex_update/manifest.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace quorvex_update;
    const std::string_view text = fuzz::text(data, size);
    if (auto envelope = read_signed(text)) {
        if (auto release = read_release(envelope->payload)) (void)validate_release(*release);
        if (auto signature = decode_base64(envelope->signature)) FUZZ_CHECK(signature->size() * 4 / 3 <= size);
    }
    if (auto release = read_release(text)) (void)validate_release(*release);
    const PublicKey key{1, 2, 3};
    (void)verify_manifest(text, key);
    return 0;
}
