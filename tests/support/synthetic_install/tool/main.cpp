// Writes the synthetic client install into a folder, for trying the game by hand:
//   synthetic_install <folder>; then start the game from that folder (it holds quorvex.toml).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "support/synthetic_install.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: synthetic_install <folder>\n", stderr);
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::absolute(argv[1]);
    // A folder that cannot be written is one line naming the path and the reason.
    const auto cannot_write = [](const std::filesystem::path& path, const std::string& reason) {
        std::fprintf(stderr, "synthetic_install: cannot write %s: %s\n", path.string().c_str(), reason.c_str());
        return 1;
    };
    try {
        auto written = support::install::write_install(folder);
        if (!written.ok()) {
            std::fprintf(stderr, "synthetic_install: %s\n", written.error().c_str());
            return 1;
        }
        std::printf("wrote %s (%zu files, %zu tables, %zu tiles of %s)\n", written.value().settings.string().c_str(),
                    written.value().manifest.files.size(), written.value().manifest.tables.size(),
                    written.value().manifest.tiles.size(), written.value().manifest.map.c_str());
        return 0;
    } catch (const std::filesystem::filesystem_error& e) {
        return cannot_write(e.path1().empty() ? folder : e.path1(), e.code().message());
    } catch (const std::exception& e) {
        return cannot_write(folder, e.what());
    }
}
