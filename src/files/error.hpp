// The refusal of a record reader: the message and, for TOML texts, where it stands.
#pragma once

#include "platform/record_error.hpp"

namespace vakle::files {

using Error = platform::record::Error;

}  // namespace vakle::files
