// Shared pieces of the update tests: those of test_files.hpp, and signing keys and manifests.
#pragma once

#include <nlohmann/json.hpp>
#include <sodium.h>

#include "support/update/signing.hpp"
#include "test_files.hpp"

namespace update_test {

using support::update::envelope;
using support::update::KeyPair;
using support::update::program_bytes;
using support::update::release_json;
using support::update::sha256_hex;
using support::update::signed_manifest;

}  // namespace update_test
