// This frame's keyboard messages, for the screens that take typed text.
#pragma once

#include <vector>

#include "engine/input.hpp"
#include "engine/message.hpp"

namespace vakle::lobby {

// Every keyboard input message of this frame not yet read by this reader, cloned, in order.
std::vector<engine::KeyboardInput> collect_typed_keys(engine::MessageReader<engine::KeyboardInput>& reader);

}  // namespace vakle::lobby
