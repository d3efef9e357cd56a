// See DemoClip.h. The clip goes through the headless render command with a small gesture script: the name
// forms for three seconds, one tap in the middle releases it, then auto play's virtual fingers take over.
#include "DemoClip.h"

#include "RenderCommand.h"

#include <cstdio>
#include <fstream>
#include <system_error>

#include <unistd.h>

namespace fs = std::filesystem;

int renderDemoClip(const fs::path& assets) {
    constexpr int fps = 30;
    std::error_code ec;
    // The gesture script is only the render's input; it lives in the temporary folder for the run.
    const fs::path script =
        fs::temp_directory_path(ec) / ("starloom-demo-gestures-" + std::to_string(::getpid()) + ".json");
    struct RemoveScript {
        fs::path file;
        ~RemoveScript() {
            std::error_code ignored;
            fs::remove(file, ignored);
        }
    } cleanup{script};
    {
        std::ofstream out(script);
        out << R"({"events": [{"frame": 90, "type": "began", "touches": [[0.5, 0.5]]},)"
            << R"( {"frame": 92, "type": "ended", "touches": [[0.5, 0.5]]}]})"
            << "\n";
        if (!out) {
            std::fprintf(stderr, "starloom: cannot write %s\n", script.c_str());
            return 1;
        }
    }
    RenderOptions o;
    o.assets = assets;
    o.size = "960x540";
    o.frames = demoSeconds * fps;
    o.dtMs = 1000.0 / fps;
    o.autoplay = true;
    o.gestures = script.string();
    o.out = demoFile;
    o.fps = fps;
    int status = runRenderCommand(o);
    if (status == 0)
        std::fprintf(stderr, "starloom: %d frames at %d frames per second written to %s\n", o.frames, fps,
                     demoFile);
    return status;
}
