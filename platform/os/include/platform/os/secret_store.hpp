// The operating system's credential store: one secret per (service, user).
// Linux: the freedesktop secret service through libsecret. Windows: a generic credential
// of the Credential Manager whose target is "user.service" and whose user name is the user.
#pragma once

#include <string>
#include <string_view>

#include "platform/result.hpp"

namespace platform::os {

struct SecretError {
    enum class Kind {
        Unavailable,  // no store: no secret service runs, or the platform has none
        NotFound,     // no entry for this service and user
        Failed,       // the store answered with an error
    };
    Kind kind = Kind::Failed;
    std::string text;
    const std::string& to_string() const { return text; }
};

// Writes the secret, replacing an older one.
Result<void, SecretError> store_secret(std::string_view service, std::string_view user, std::string_view secret);
Result<std::string, SecretError> load_secret(std::string_view service, std::string_view user);
// Removes the entry; NotFound when there was none.
Result<void, SecretError> delete_secret(std::string_view service, std::string_view user);

}  // namespace platform::os
