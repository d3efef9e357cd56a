// Runs the starloom binary the test was built against (STARLOOM_BINARY) as a shell command in a folder of the
// test's: standard output is discarded (the field logs there), standard error kept for the test to read.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/wait.h>

struct Outcome {
    int status = -1; // the exit status; -1 when the process did not exit normally
    std::string err;
};

// `args` and `env` (assignments put before the command) are shell text; `dir` takes the captured stderr.
inline Outcome runStarloom(const std::string& args, const std::filesystem::path& dir,
                           const std::string& env = "") {
    const std::filesystem::path errFile = dir / "stderr.txt";
    const std::string command =
        env + " " + STARLOOM_BINARY + " " + args + " > /dev/null 2> '" + errFile.string() + "'";
    const int raw = std::system(command.c_str());
    std::stringstream err;
    err << std::ifstream(errFile).rdbuf();
    return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, err.str()};
}
