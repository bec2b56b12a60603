#include "text.hpp"

#include "platform/utf8.hpp"

namespace quorvex_formats::text {

std::string_view trim_start(std::string_view s) { return platform::utf8::trim_start(s); }

std::string_view trim_end(std::string_view s) { return platform::utf8::trim_end(s); }

std::string utf8_lossy(std::span<const uint8_t> bytes) {
    return platform::utf8::lossy(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace quorvex_formats::text
