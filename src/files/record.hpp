// The record readers and writers as the game's files use them.
#pragma once

#include "files/error.hpp"
#include "platform/record.hpp"

namespace vakle::files {

using platform::record::read_json;
using platform::record::read_json_value;
using platform::record::read_toml;
using platform::record::to_json;
using platform::record::to_toml;

}  // namespace vakle::files
