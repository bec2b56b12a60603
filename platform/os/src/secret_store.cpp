#include "platform/os/secret_store.hpp"

#ifdef _WIN32
#include <windows.h>
#include <wincred.h>
#include <vector>
#else
#include <libsecret/secret.h>
#endif

namespace platform::os {

#ifdef _WIN32
namespace {

std::wstring widen(std::string_view s) {
    if (s.empty()) return {};
    int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
    std::wstring w(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
    return w;
}

SecretError last_error(const char* what) {
    DWORD code = GetLastError();
    SecretError e;
    e.kind = code == ERROR_NOT_FOUND ? SecretError::Kind::NotFound
             : code == ERROR_NO_SUCH_LOGON_SESSION ? SecretError::Kind::Unavailable
                                                   : SecretError::Kind::Failed;
    char buf[512] = {};
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, buf, sizeof buf, nullptr);
    e.text = std::string("credential manager: ") + what + ": " + buf;
    while (!e.text.empty() && (e.text.back() == '\n' || e.text.back() == '\r')) e.text.pop_back();
    return e;
}

std::wstring target_of(std::string_view service, std::string_view user) {
    return widen(std::string(user) + "." + std::string(service));
}

}  // namespace

Result<void, SecretError> store_secret(std::string_view service, std::string_view user, std::string_view secret) {
    std::wstring target = target_of(service, user);
    std::wstring name = widen(user);
    CREDENTIALW cred{};
    cred.Type = CRED_TYPE_GENERIC;
    cred.TargetName = target.data();
    cred.UserName = name.data();
    cred.CredentialBlobSize = static_cast<DWORD>(secret.size());
    cred.CredentialBlob = reinterpret_cast<LPBYTE>(const_cast<char*>(secret.data()));
    cred.Persist = CRED_PERSIST_LOCAL_MACHINE;
    if (!CredWriteW(&cred, 0)) return err(last_error("write"));
    return {};
}

Result<std::string, SecretError> load_secret(std::string_view service, std::string_view user) {
    std::wstring target = target_of(service, user);
    PCREDENTIALW cred = nullptr;
    if (!CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &cred)) return err(last_error("read"));
    std::string secret(reinterpret_cast<const char*>(cred->CredentialBlob), cred->CredentialBlobSize);
    CredFree(cred);
    return secret;
}

Result<void, SecretError> delete_secret(std::string_view service, std::string_view user) {
    std::wstring target = target_of(service, user);
    if (!CredDeleteW(target.c_str(), CRED_TYPE_GENERIC, 0)) return err(last_error("delete"));
    return {};
}

#else
namespace {

const SecretSchema* schema() {
    static const SecretSchema s = [] {
        SecretSchema x{};
        x.name = "org.quorvex.Secret";
        x.flags = SECRET_SCHEMA_NONE;
        x.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
        x.attributes[1] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return x;
    }();
    return &s;
}

SecretError from_gerror(GError* error) {
    SecretError e;
    bool no_service = error->domain == G_DBUS_ERROR || error->domain == G_IO_ERROR || error->domain == G_SPAWN_ERROR;
    e.kind = no_service ? SecretError::Kind::Unavailable : SecretError::Kind::Failed;
    e.text = no_service ? std::string("secret store: no secret service is running (") + error->message + ")"
                        : std::string("secret store: ") + error->message;
    g_error_free(error);
    return e;
}

}  // namespace

Result<void, SecretError> store_secret(std::string_view service, std::string_view user, std::string_view secret) {
    std::string svc(service), usr(user), sec(secret), label = std::string(service) + " " + std::string(user);
    GError* error = nullptr;
    secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), sec.c_str(), nullptr, &error,
                               "service", svc.c_str(), "user", usr.c_str(), nullptr);
    if (error) return err(from_gerror(error));
    return {};
}

Result<std::string, SecretError> load_secret(std::string_view service, std::string_view user) {
    std::string svc(service), usr(user);
    GError* error = nullptr;
    gchar* found = secret_password_lookup_sync(schema(), nullptr, &error, "service", svc.c_str(), "user", usr.c_str(), nullptr);
    if (error) return err(from_gerror(error));
    if (!found) return err(SecretError{SecretError::Kind::NotFound, "secret store: no entry for " + usr + "." + svc});
    std::string secret(found);
    secret_password_free(found);
    return secret;
}

Result<void, SecretError> delete_secret(std::string_view service, std::string_view user) {
    std::string svc(service), usr(user);
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", svc.c_str(), "user", usr.c_str(), nullptr);
    if (error) return err(from_gerror(error));
    if (!removed) return err(SecretError{SecretError::Kind::NotFound, "secret store: no entry for " + usr + "." + svc});
    return {};
}

#endif

}  // namespace platform::os
