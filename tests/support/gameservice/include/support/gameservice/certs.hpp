// Certificates made at run time for tests of TLS connections: a throw-away certificate
// authority and the leaf certificates it signs, all P-256 keys, as PEM texts.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace support::gameservice {

// A certificate and its private key.
struct Pem {
    std::string certificate;
    std::string key;
};

class TestAuthority {
public:
    // A fresh key and a self-signed authority certificate with that common name, valid for a day.
    explicit TestAuthority(const std::string& common_name);

    const std::string& certificate() const { return own_.certificate; }
    // A server certificate for the DNS names and IP addresses given, valid for a day.
    Pem issue(const std::string& common_name, const std::vector<std::string>& dns,
              const std::vector<std::string>& ips) const;
    // Writes the authority's certificate to a file, as a client's trusted roots.
    void write_certificate(const std::filesystem::path& path) const;

private:
    Pem own_;
};

}  // namespace support::gameservice
