/*
 * Registers the log-capturing environment during static initialisation, before any test runs.
 */
#include "log_capture.hpp"

namespace {
const auto* const log_environment = testing::AddGlobalTestEnvironment(new online_test::LogEnvironment);
}
