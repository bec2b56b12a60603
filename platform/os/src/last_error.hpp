#pragma once

#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#endif

namespace platform::os::detail {

// The calling thread's last system error: GetLastError() on Windows, errno elsewhere.
inline std::error_code last_error() {
#ifdef _WIN32
    return std::error_code(static_cast<int>(GetLastError()), std::system_category());
#else
    return std::error_code(errno, std::generic_category());
#endif
}

}  // namespace platform::os::detail
