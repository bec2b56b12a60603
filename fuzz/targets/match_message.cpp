// Match messages between the players' games: a message that reads writes JSON that reads back
// equal.
#include <nlohmann/json.hpp>

#include "fuzz.hpp"
#include "net/msg.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace vakle::net;
    Json value = Json::parse(fuzz::text(data, size), nullptr, false);
    if (value.is_discarded()) return 0;
    auto msg = Msg::deserialize(std::move(value));
    if (!msg) return 0;
    auto again = Msg::deserialize(Json::parse(msg->to_json().dump()));
    FUZZ_CHECK(again.ok() && *again == *msg);
    return 0;
}
