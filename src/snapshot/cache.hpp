// The game's cache folder under the data folder.
#pragma once

#include <filesystem>

namespace vakle::snapshot {

// The data folder joined with "cache/vakle", computed anew on every call.
std::filesystem::path cache_dir();

}  // namespace vakle::snapshot
