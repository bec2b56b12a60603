// Text frames from the game service.
#include "fuzz.hpp"
#include "quorvex_online/client.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    auto message = quorvex_online::client::decode_message(fuzz::text(data, size));
    if (!message) FUZZ_CHECK(!message.error().text.empty());
    return 0;
}
