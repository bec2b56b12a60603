// The build stamp of this program.
#pragma once

#include <string>

namespace vakle {

// The stamp fixed when the program was built (12 hexadecimal characters).
const char* built_stamp();
// VAKLE_DEV_BUILD when set and valid UTF-8, else the built stamp; made once on first use.
const std::string& build_id();

}  // namespace vakle
