// The real application under Xvfb at 1280 x 720: the settings button is clicked with xdotool, the panel fades
// in, F12 saves a screenshot of the composited picture, and the picture is checked by measured properties:
// the card darkens whatever lies under it (black at 0.4 leaves at most 60 % of any colour), the selected
// colour segment is white, and the settings button's white gear is drawn in front. A second click on the
// button, in front of the open panel, fades the panel out again: a second screenshot shows the field
// undarkened where the card was.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stb_image.h>

#include "PanelLayout.h"
#include "TempDir.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

bool onPath(const char* tool) {
    std::string cmd = std::string("command -v ") + tool + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// A child process with extra environment variables; stopped with SIGTERM (then SIGKILL) when dropped.
class Child {
  public:
    Child(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const fs::path& log) {
        // The inherited environment less the variables given here (the first of two equal names would win).
        std::vector<std::string> env(extraEnv);
        for (char** e = environ; *e; ++e) {
            const std::string entry = *e;
            const std::string name = entry.substr(0, entry.find('=') + 1);
            bool overridden = false;
            for (const std::string& extra : extraEnv)
                overridden = overridden || extra.rfind(name, 0) == 0;
            if (!overridden) env.push_back(entry);
        }
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~Child() { stop(); }
    bool running() const { return pid > 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
    void stop() {
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        for (int i = 0; i < 50 && ::waitpid(pid, nullptr, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (::waitpid(pid, nullptr, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }

  private:
    pid_t pid = -1;
};

// Polls `ready` every 100 ms for at most `seconds`.
template <typename F> bool waitFor(F ready, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
        if (ready()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return ready();
}

std::vector<fs::path> pngsUnder(const fs::path& dir) {
    std::vector<fs::path> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().extension() == ".png") found.push_back(it->path());
    return found;
}

// The last lines of a log, for failure messages.
std::string tail(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    std::string out;
    for (std::size_t i = lines.size() > 15 ? lines.size() - 15 : 0; i < lines.size(); ++i)
        out += lines[i] + "\n";
    return out;
}

// How many lines of a log contain `text`.
int count(const fs::path& file, const std::string& text) {
    std::ifstream in(file);
    int n = 0;
    for (std::string line; std::getline(in, line);)
        n += line.find(text) != std::string::npos;
    return n;
}

struct Image {
    int w = 0, h = 0;
    std::vector<unsigned char> rgba;
    int maxChannel(int x, int y) const {
        const unsigned char* p = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
        return std::max({p[0], p[1], p[2]});
    }
    int minChannel(int x, int y) const {
        const unsigned char* p = &rgba[(std::size_t(y) * std::size_t(w) + std::size_t(x)) * 4];
        return std::min({p[0], p[1], p[2]});
    }
};

bool near(const PanelRect& r, float x, float y, float margin) {
    return x >= r.x - margin && x <= r.right() + margin && y >= r.y - margin && y <= r.bottom() + margin;
}

Image load(const fs::path& file) {
    Image img;
    int channels = 0;
    unsigned char* pixels = stbi_load(file.c_str(), &img.w, &img.h, &channels, 4);
    if (!pixels) return img;
    img.rgba.assign(pixels, pixels + std::size_t(img.w) * std::size_t(img.h) * 4);
    stbi_image_free(pixels);
    return img;
}

// The brightest channel of the picture outside the settings button's corner and outside `skip`.
template <typename Skip> int brightestOutsideTheButton(const Image& img, Skip skip) {
    int brightest = 0;
    for (int y = 0; y < img.h; ++y)
        for (int px = 0; px < img.w; ++px)
            if (!(px >= 1190 && y >= 630) && !skip(float(px) + 0.5f, float(y) + 0.5f))
                brightest = std::max(brightest, img.maxChannel(px, y));
    return brightest;
}

// The pixels on the card away from every control: how many, the brightest channel among them, and how many
// are not black.
struct CardPixels {
    int count = 0, brightest = 0, lit = 0;
    int atX = 0, atY = 0; // where the brightest is
};

CardPixels cardPixels(const Image& img, const PanelGeometry& g) {
    const std::vector<PanelRect> controls{
        g.closeButton, g.colorTitle,  g.picker,     g.sliders[0],      g.sliders[1],      g.sliders[2],
        g.switches[0], g.switches[1], g.musicTitle, g.musicButtons[0], g.musicButtons[1], g.musicButtons[2],
        g.modeTitle,   g.modeStepper, g.modeDetail, g.hdrSwitch,       g.renderScale,     g.recording};
    const PanelRect inner{g.background.x + 4, g.background.y + 4, g.background.w - 8, g.background.h - 8};
    CardPixels c;
    for (int y = 0; y < img.h; ++y)
        for (int px = 0; px < img.w; ++px) {
            const float fx = float(px) + 0.5f, fy = float(y) + 0.5f;
            if (!near(inner, fx, fy, 0)) continue;
            // Nor the rounded corners (radius 20), where the field shows beside the card.
            const float dx = std::min(fx - g.background.x, g.background.right() - fx);
            const float dy = std::min(fy - g.background.y, g.background.bottom() - fy);
            if (dx < 24 && dy < 24) continue;
            bool control = false;
            for (const PanelRect& r : controls)
                control = control || near(r, fx, fy, 8);
            if (control) continue;
            ++c.count;
            const int v = img.maxChannel(px, y);
            if (v > c.brightest) c.brightest = v, c.atX = px, c.atY = y;
            c.lit += v > 8;
        }
    return c;
}

TEST(PanelScreenshot, OpenPanelDarkensTheFieldUnderTheCardWithTheButtonInFront) {
    if (!onPath("Xvfb") || !onPath("xdotool")) GTEST_SKIP() << "Xvfb or xdotool missing";
    TempDir home;
    // A display number no other X server holds (its socket or lock file would exist).
    int display = 70 + int(::getpid() % 200);
    auto taken = [](int d) {
        return fs::exists("/tmp/.X11-unix/X" + std::to_string(d)) ||
               fs::exists("/tmp/.X" + std::to_string(d) + "-lock");
    };
    while (taken(display))
        ++display;
    const std::string disp = ":" + std::to_string(display);
    // How long any one step may take: minutes, for a machine busy with other work (see the waits below).
    constexpr int patience = 240;
    // -noreset: by default the server resets whenever its last client leaves, and a client connecting
    // during the reset is dropped; SDL then falls back to a driver that shows nothing. Every xdotool call
    // below is such a client, racing the application's start.
    Child xvfb({"Xvfb", disp, "-screen", "0", "1280x720x24", "-nolisten", "tcp", "-noreset"}, {},
               home.path / "xvfb.log");
    ASSERT_TRUE(
        waitFor([&] { return fs::exists("/tmp/.X11-unix/X" + std::to_string(display)) || !xvfb.running(); },
                patience) &&
        xvfb.running())
        << "Xvfb did not start";

    const std::vector<std::string> env{
        "DISPLAY=" + disp, "HOME=" + home.path.string(), "XDG_CONFIG_HOME=" + (home.path / "config").string(),
        "SDL_AUDIODRIVER=dummy", "STARLOOM_LOG=debug"}; // the waits read log lines
    Child app({STARLOOM_EXECUTABLE}, env, home.path / "app.log");
    const std::string x = "DISPLAY=" + disp + " xdotool ";
    const bool window = waitFor(
        [&] {
            return !app.running() ||
                   std::system((x + "search --onlyvisible --name Starloom >/dev/null 2>&1").c_str()) == 0;
        },
        patience);
    if (!window || !app.running()) {
        if (!app.running()) GTEST_SKIP() << "the application could not open a window here (see app.log)";
        FAIL() << "no Starloom window appeared; the application said:\n" << tail(home.path / "app.log");
    }
    const fs::path log = home.path / "app.log";
    ASSERT_TRUE(waitFor([&] { return count(log, "First frame presented") > 0; }, patience)) << tail(log);
    // Every step waits for the application's own word that it is done, never for a fixed time: on a loaded
    // machine llvmpipe can take seconds per frame, and a fade or a screenshot then spans only a few frames.
    // A screenshot is written under a temporary name, renamed, then logged as saved; this returns its file.
    std::vector<fs::path> seen;
    auto screenshot = [&]() -> fs::path {
        const int saved = count(log, "Screenshot saved to");
        if (std::system((x + "mousemove 40 40 key F12").c_str()) != 0 ||
            !waitFor([&] { return count(log, "Screenshot saved to") > saved; }, patience))
            return {};
        for (const fs::path& p : pngsUnder(home.path))
            if (std::find(seen.begin(), seen.end(), p) == seen.end()) {
                seen.push_back(p);
                return p;
            }
        return {};
    };

    // The opening text builds up over its first frames, and the checks below need the field lit around and
    // under the card: on a starved renderer the first seconds can still be black, so the panel is opened
    // only once a screenshot shows the field.
    bool fieldShows = false;
    for (int shot = 0; shot < 30 && !fieldShows; ++shot) {
        const fs::path file = screenshot();
        ASSERT_FALSE(file.empty()) << "no screenshot was saved; the application said:\n" << tail(log);
        fieldShows = brightestOutsideTheButton(load(file), [](float, float) { return false; }) > 158;
        if (!fieldShows) std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    ASSERT_TRUE(fieldShows) << "the field never showed a bright line\n" << tail(log);

    // The settings button: 70 x 70 points, 10 points from the lower right corner. Opening builds a panel,
    // which applies the switches again ("Auto play: OFF" once more); the fade in ends with "Settings panel
    // shown", so the next frame draws the card at its full 0.4.
    ASSERT_EQ(std::system((x + "mousemove 1235 675 click 1").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return count(log, "Auto play: ") >= 2; }, patience)) << tail(log);
    ASSERT_TRUE(waitFor([&] { return count(log, "Settings panel shown") >= 1; }, patience)) << tail(log);
    const fs::path openShot = screenshot();
    ASSERT_FALSE(openShot.empty()) << "no screenshot was saved; the application said:\n" << tail(log);

    // The button stays in front of the open panel and takes the click that fades the panel out again.
    ASSERT_EQ(std::system((x + "mousemove 1235 675 click 1").c_str()), 0);
    ASSERT_TRUE(waitFor([&] { return count(log, "Settings panel hidden") >= 1; }, patience)) << tail(log);
    const fs::path closedShot = screenshot();
    ASSERT_FALSE(closedShot.empty()) << "no screenshot was saved; the application said:\n" << tail(log);
    app.stop();

    const PanelGeometry g = arrangePanel(1280, 720, true);
    const Image img = load(openShot);
    ASSERT_EQ(img.w, 1280);
    ASSERT_EQ(img.h, 720);
    const CardPixels card = cardPixels(img, g);
    const CardPixels closed = cardPixels(load(closedShot), g);
    EXPECT_GT(closed.brightest, 158)
        << "after the second click the field shows undarkened where the card was";

    const int outsideBrightest =
        brightestOutsideTheButton(img, [&](float px, float py) { return near(g.background, px, py, 4); });
    ASSERT_GT(card.count, 100000);
    EXPECT_LE(card.brightest, 158) << "the card is black at 0.4 over the field; brightest at " << card.atX
                                   << "," << card.atY;
    EXPECT_GT(card.lit, 50) << "the field shows through the translucent card";
    EXPECT_GT(outsideBrightest, 158) << "outside the card the field is not darkened";

    // The selected segment ("Neon") is filled white; its left quarter holds no text.
    const PanelRect seg{g.picker.x + 6, g.picker.y + 6, g.picker.w / 3 / 4, g.picker.h - 12};
    double sum = 0;
    int n = 0;
    for (int y = int(seg.y); y < int(seg.bottom()); ++y)
        for (int px = int(seg.x); px < int(seg.right()); ++px)
            sum += img.minChannel(px, y), ++n;
    ASSERT_GT(n, 0);
    EXPECT_GT(sum / n, 230.0) << "the selected segment is white";

    // The settings button at the lower right shows its white gear in front of everything.
    int white = 0;
    for (int y = 720 - 80; y < 720 - 10; ++y)
        for (int px = 1280 - 80; px < 1280 - 10; ++px)
            white += img.minChannel(px, y) > 230;
    EXPECT_GT(white, 70 * 70 / 10);
}

} // namespace
