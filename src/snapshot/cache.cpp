/*
 * Builds the cache path from the app's data folder and two fixed subfolder names.
 */
#include "snapshot/cache.hpp"

#include "quorvex_casc/config.hpp"
#include "common/settings.hpp"

namespace vakle::snapshot {

std::filesystem::path cache_dir() {
    return quorvex_casc::config::app_dir(vakle::settings::APP_NAME) / "cache" / "vakle";
}

}  // namespace vakle::snapshot
