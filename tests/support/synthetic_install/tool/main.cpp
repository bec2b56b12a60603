// Writes the synthetic client install into a folder, for trying the game by hand:
//   synthetic_install <folder>; then start the game from that folder (it holds quorvex.toml).
#include <cstdio>
#include <filesystem>

#include "support/synthetic_install.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("usage: synthetic_install <folder>\n", stderr);
        return 2;
    }
    auto written = support::install::write_install(std::filesystem::absolute(argv[1]));
    if (!written.ok()) {
        std::fprintf(stderr, "synthetic_install: %s\n", written.error().c_str());
        return 1;
    }
    std::printf("wrote %s (%zu files, %zu tables, %zu tiles of %s)\n", written.value().settings.string().c_str(),
                written.value().manifest.files.size(), written.value().manifest.tables.size(),
                written.value().manifest.tiles.size(), written.value().manifest.map.c_str());
    return 0;
}
