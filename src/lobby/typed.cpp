/*
 * Copies the reader's pending messages into a vector of its own, in the order they are read.
 */
#include "lobby/typed.hpp"

namespace vakle::lobby {

std::vector<engine::KeyboardInput> collect_typed_keys(engine::MessageReader<engine::KeyboardInput>& reader) {
    std::vector<engine::KeyboardInput> out;
    for (const engine::KeyboardInput& key : reader.read()) out.push_back(key);
    return out;
}

}  // namespace vakle::lobby
