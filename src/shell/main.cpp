// The program: every argument goes to vakle::main, which returns the exit code.
#include <string>
#include <vector>

#include "shell/startup.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv, argv + argc);
    return vakle::main(args);
}
