// The system's folder-choice dialog.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/result.hpp"

namespace platform::os {

// Shows a folder-choice dialog with this title and waits until it closes: the chosen folder, or
// none when the user cancels; an error when no dialog can be shown. On Linux the dialog is the
// program "zenity" (--file-selection --directory, no shell), whose exit 0 with a path is a choice
// and any other end a cancel; on Windows the system's folder dialog.
// Blocks: call it on a worker thread, never on a frame thread.
Result<std::optional<std::filesystem::path>, std::string> pick_folder(const std::string& title);

}  // namespace platform::os
