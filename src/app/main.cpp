// Entry point: the command line (CLI11) and the dispatch to the application window or the `render` command.
#include "RenderCommand.h"

#include <CLI/CLI.hpp>

#include <cstdio>

int main(int argc, char** argv) {
    CLI::App app{"Starloom: glowing particle lines you pull into figures", "starloom"};
    app.set_version_flag("--version", "starloom 0.1.0");
    RenderOptions renderOptions;
    CLI::App* render = addRenderCommand(app, renderOptions);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& error) {
        if (error.get_exit_code() == 0) {
            return app.exit(error); // --help, --version
        }
        std::fprintf(stderr, "starloom: %s\n", error.what());
        return 2;
    }
    if (render->parsed()) {
        return runRenderCommand(renderOptions);
    }
    std::fprintf(stderr, "starloom: the application window is not part of this build yet; try `starloom render`\n");
    return 1;
}
