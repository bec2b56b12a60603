// A readable name for an entity (for logs, tools and tests); plain data, no lookup by name.
#pragma once

#include <string>

namespace engine {

struct Name {
    std::string text;
    bool operator==(const Name&) const = default;
};

}  // namespace engine
