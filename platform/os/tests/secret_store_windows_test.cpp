// The secret store over the Windows Credential Manager: one generic credential per service and
// user, its target "user.service" and its user name the user.
#ifdef _WIN32

#include <gtest/gtest.h>

#include <windows.h>
#include <wincred.h>

#include <string>

#include "platform/os/secret_store.hpp"

namespace {

using platform::os::SecretError;

// The process id keeps test programs running at the same time off each other's entries, as in
// "VakleTest4242" for process 4242. The name stays ASCII, which lets the test widen it char by
// char into the target.
std::string service_name() { return "VakleTest" + std::to_string(GetCurrentProcessId()); }

TEST(SecretStore, StoresReplacesLoadsAndDeletes) {
    const std::string service = service_name();
    // Quotes, a backslash and non-ASCII letters: escaping or re-encoding on the way would show in
    // the comparison.
    const std::string secret = R"({"token":"a\"b","battletag":"Grüße#1234"})";
    ASSERT_TRUE(platform::os::store_secret(service, "battlenet", "first").ok());
    // The second store must overwrite "first" under the same key, not fail on the existing entry.
    ASSERT_TRUE(platform::os::store_secret(service, "battlenet", secret).ok());
    auto loaded = platform::os::load_secret(service, "battlenet");
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    EXPECT_EQ(*loaded, secret);

    // The entry as other programs see it.
    const std::wstring target = L"battlenet." + std::wstring(service.begin(), service.end());
    PCREDENTIALW cred = nullptr;
    // Fatal on failure, since cred would stay null and is dereferenced below.
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred));
    EXPECT_EQ(std::wstring(cred->UserName), L"battlenet");
    EXPECT_EQ(cred->Persist, static_cast<DWORD>(CRED_PERSIST_LOCAL_MACHINE));
    // The blob carries its length and no terminator; it must hold the secret's own bytes, not a
    // UTF-16 form.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize), secret);
    CredFree(cred);

    // Another user of the same service is another entry.
    auto other = platform::os::load_secret(service, "someone");
    ASSERT_FALSE(other.ok());
    EXPECT_EQ(other.error().kind, SecretError::Kind::NotFound);

    ASSERT_TRUE(platform::os::delete_secret(service, "battlenet").ok());
    auto gone = platform::os::load_secret(service, "battlenet");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().kind, SecretError::Kind::NotFound);
    // rfind from position 0 can match only at the start, so this checks a prefix.
    EXPECT_EQ(gone.error().text.rfind("credential manager: read: ", 0), 0u) << gone.error().text;
    // Deleting an absent entry is an error, not a silent success.
    auto again = platform::os::delete_secret(service, "battlenet");
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(again.error().kind, SecretError::Kind::NotFound);
}

// An empty secret is still an entry: loading it gives "" and not NotFound.
TEST(SecretStore, EmptySecretRoundTrips) {
    const std::string service = service_name() + "-empty";
    ASSERT_TRUE(platform::os::store_secret(service, "battlenet", "").ok());
    auto loaded = platform::os::load_secret(service, "battlenet");
    ASSERT_TRUE(loaded.ok()) << loaded.error().text;
    EXPECT_EQ(*loaded, "");
    EXPECT_TRUE(platform::os::delete_secret(service, "battlenet").ok());
}

}  // namespace

#endif  // _WIN32
