// The ".skip" side file, read from disk as the start check reads it.
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "fuzz.hpp"
#include "quorvex_update/check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // One file per process, removed at its end.
    static const struct File {
        std::filesystem::path path = std::filesystem::temp_directory_path() /
                                     ("vakle-fuzz-" + std::to_string(std::random_device{}()) + ".skip");
        ~File() {
            std::error_code ec;
            std::filesystem::remove(path, ec);
        }
    } file;
    const std::filesystem::path& path = file.path;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    const std::uint64_t build = quorvex_update::read_skip(path);
    if (build != 0) {
        const std::string_view text = fuzz::text(data, size);
        FUZZ_CHECK(text.find(std::to_string(build)) != std::string_view::npos);
    }
    return 0;
}
