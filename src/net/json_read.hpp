// The match records' JSON values and the refusal of one that does not read.
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/result.hpp"

namespace vakle::net {

using Json = nlohmann::json;

struct ReadError {
    std::string text;
    const std::string& to_string() const { return text; }
};

}  // namespace vakle::net
