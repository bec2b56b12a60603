/*
 * Passes an address to the platform's opener and reduces the result to a bool, logging the error
 * on failure.
 */
#include "common/browser.hpp"

#include <engine/plugins.hpp>
#include <platform/os/browser.hpp>

namespace vakle {

bool open_in_browser(std::string_view address) {
    auto opened = platform::os::open_url(address);
    if (opened) return true;
    engine::log_target("vakle::install")->warn("opening {}: {}", address, opened.error());
    return false;
}

}  // namespace vakle
