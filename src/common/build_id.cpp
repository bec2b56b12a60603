/*
 * Settles the build id on first use, so a later change of VAKLE_DEV_BUILD does not alter it.
 */
#include "common/build_id.hpp"

#include <mutex>

#include "common/env.hpp"

#ifndef VAKLE_BUILD_STAMP
// Applies only when the build defines no stamp.
#define VAKLE_BUILD_STAMP "000000000000"
#endif

namespace vakle {

const char* built_stamp() { return VAKLE_BUILD_STAMP; }

const std::string& build_id() {
    static std::once_flag once;
    static std::string id;
    std::call_once(once, [] { id = env_text("VAKLE_DEV_BUILD").value_or(built_stamp()); });
    return id;
}

}  // namespace vakle
