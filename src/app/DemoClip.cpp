// See DemoClip.h. The clip goes through the headless render command with a small gesture script: the name
// forms for three seconds, one tap in the middle releases it, then auto play's virtual fingers take over.
#include "DemoClip.h"

#include "RenderCommand.h"

#include <cstdio>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

int renderDemoClip(const fs::path& assets) {
    constexpr int fps = 30;
    const fs::path folder = demoFolder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        std::fprintf(stderr, "starloom: cannot create %s (%s)\n", folder.c_str(), ec.message().c_str());
        return 1;
    }
    const fs::path script = folder / "demo-gestures.json";
    {
        std::ofstream out(script);
        out << R"({"events": [{"frame": 90, "type": "began", "touches": [[0.5, 0.5]]},)"
            << R"( {"frame": 92, "type": "ended", "touches": [[0.5, 0.5]]}]})" << "\n";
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
    o.out = folder.string();
    int status = runRenderCommand(o);
    if (status == 0)
        std::fprintf(stderr, "starloom: %d frames at %d frames per second written to %s (frame_00000.png ...)\n",
                     o.frames, fps, folder.c_str());
    return status;
}
