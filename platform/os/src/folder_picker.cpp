/*
 * Asks the user for a folder, through the COM file dialog on Windows and through the zenity
 * program elsewhere. Both variants block until the dialog is closed and share one contract: a path
 * when a folder was chosen, an empty optional when none was, and an error only when the dialog
 * could not be started.
 */
#include "platform/os/folder_picker.hpp"

#include <string_view>
#include <vector>

#include "platform/os/process.hpp"

#ifdef _WIN32
#include <windows.h>
#include <shobjidl.h>
#endif

namespace platform::os {

#ifdef _WIN32

Result<std::optional<std::filesystem::path>, std::string> pick_folder(const std::string& title) {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // RPC_E_CHANGED_MODE means the thread already runs COM in another mode. COM is usable then,
    // but this call took no reference, which is why CoUninitialize() below depends on `init`
    // having succeeded.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE) return err(std::string("cannot start COM"));
    std::optional<std::filesystem::path> chosen;
    std::string failure;
    IFileOpenDialog* dialog = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) {
        FILEOPENDIALOGOPTIONS options = 0;
        dialog->GetOptions(&options);
        // Added to the existing options so the defaults survive; only folders with a real file
        // system path can be picked.
        dialog->SetOptions(options | FOS_PICKFOLDERS | FOS_FORCEFILESYSTEM);
        const std::wstring wide = std::filesystem::path(std::u8string(title.begin(), title.end())).wstring();
        dialog->SetTitle(wide.c_str());
        // Cancelling makes Show() fail, which leaves `chosen` empty and is not an error.
        if (SUCCEEDED(dialog->Show(nullptr))) {
            IShellItem* item = nullptr;
            if (SUCCEEDED(dialog->GetResult(&item))) {
                PWSTR path = nullptr;
                if (SUCCEEDED(item->GetDisplayName(SIGDN_FILESYSPATH, &path))) {
                    chosen = std::filesystem::path(path);
                    CoTaskMemFree(path);
                }
                item->Release();
            }
        }
        dialog->Release();
    } else {
        failure = "cannot create the folder dialog";
    }
    if (SUCCEEDED(init)) CoUninitialize();
    if (!failure.empty()) return err(std::move(failure));
    return chosen;
}

#else

Result<std::optional<std::filesystem::path>, std::string> pick_folder(const std::string& title) {
    const auto program = find_in_path("zenity");
    if (program.empty()) return err(std::string("zenity not found in PATH"));
    auto run = run_for_output(program, {"--file-selection", "--directory", "--title=" + title});
    if (!run) return err("zenity: " + run.error().message());
    // Cancelling gives a non-zero exit code, so that counts as nothing chosen.
    if (run->exit_code != 0) return std::optional<std::filesystem::path>{};
    std::string_view path = run->output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) path.remove_suffix(1);
    if (path.empty()) return std::optional<std::filesystem::path>{};
    return std::optional<std::filesystem::path>(std::filesystem::path(std::string(path)));
}

#endif

}  // namespace platform::os
