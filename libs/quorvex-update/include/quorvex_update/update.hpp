// The update library: status, manifest, side files, check thread and start check.
#pragma once

#include "quorvex_update/check.hpp"
#include "quorvex_update/manifest.hpp"
#include "quorvex_update/side_files.hpp"
#include "quorvex_update/start.hpp"
#include "quorvex_update/status.hpp"
