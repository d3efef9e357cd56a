// The particle field renderer on a real headless context: line coverage and additive blending, trail decay
// per frame, inversion only in the composite, frames without lines or without a drawable, and resizes.
// The field is held in its text state without a coordinator, so the CPU update leaves the lines written
// here untouched and the view-projection is the orthographic pixel projection.
#include "FrameTimer.h"
#include "GpuTestContext.h"
#include "Log.h"
#include "StarRenderer.h"
#include "TestFonts.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>

// Counts C++ allocations so a test can show that steady frames allocate nothing.
namespace {
std::atomic<long> allocations{0};
}
void* operator new(std::size_t size) {
    ++allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

struct Line {
    float2 head, tail;
    float3 color;
};

struct Image {
    int width = 0, height = 0;
    std::vector<std::byte> bytes;
    // Channel c of pixel (x, y), y counted from the bottom as in the field.
    int at(int x, int y, int c) const {
        return std::to_integer<int>(bytes[(std::size_t(y) * width + x) * 4 + c]);
    }
};

class RendererTest : public gputest::GpuTest {
  protected:
    static constexpr int size = 64;

    void SetUp() override {
        GpuTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        FrameTimer::resetProcessMarks();
        renderer = std::make_unique<StarRenderer>(device());
        // A fixed frame time (the field's clock counts whole milliseconds, as the window's does), so the
        // fade, which follows the elapsed time, is the same on every run.
        renderer->setClock([this] { return static_cast<std::uint64_t>(clockMs); });
        renderer->textCoordinator.reset();
        renderer->setModeState(1);
        resize(size, size);
        // A frame uses the projection the previous update left: one frame without drawable or lines sets it.
        setLines({});
        frame(false);
    }

    void resize(int w, int h) {
        renderer->DrawableSizeChanged({std::uint64_t(w), std::uint64_t(h), 0});
        drawable.emplace(device(),
                         gpu::TextureDesc{w, h, gpu::PixelFormat::RGBA8, gpu::Sampled | gpu::RenderTarget},
                         "test drawable");
    }

    void setLines(const std::vector<Line>& lines) {
        renderer->WaitUntilCompleted();
        renderer->particleNumber = static_cast<int>(lines.size());
        for (std::size_t i = 0; i < lines.size(); ++i) {
            renderer->positionBuffer[2 * i] = {lines[i].head.x, lines[i].head.y, 0, 0};
            renderer->positionBuffer[2 * i + 1] = {lines[i].tail.x, lines[i].tail.y, 0, 0};
            renderer->colorBuffer[2 * i] = {lines[i].color.x, lines[i].color.y, lines[i].color.z, 1};
        }
    }

    Image frame(bool withDrawable = true) {
        const gpu::ColorTarget target = gpu::ColorTarget::of(*drawable);
        clockMs += frameMs;
        renderer->DrawFrame(false, withDrawable ? &target : nullptr);
        return read(*drawable);
    }

    // One pixel of a bright line under the fade alone: its red channel after each frame, from the frame
    // that drew it until it reaches 0 (or `limit` frames).
    std::vector<int> decayCurve(float fade, int limit) {
        resize(size, size);
        renderer->particleSize = 4;
        renderer->particleLength = fade;
        setLines({{{10, 32}, {50, 32}, {1, 1, 1}}});
        std::vector<int> curve{frame().at(30, 32, 0)};
        setLines({});
        while (curve.back() > 0 && static_cast<int>(curve.size()) < limit) {
            curve.push_back(frame().at(30, 32, 0));
        }
        return curve;
    }

    static Image read(const gpu::Texture& texture) {
        Image image{texture.width(), texture.height(), {}};
        image.bytes.resize(std::size_t(texture.width()) * texture.height() * 4);
        texture.readPixels(image.bytes);
        return image;
    }

    std::unique_ptr<StarRenderer> renderer;
    std::optional<gpu::Texture> drawable;
    double clockMs = 1'000'000; // far from 0: the first tick is a start, not a frame
    double frameMs = 1000.0 / 60;
};

// The first frame at or below `level`, or -1.
int framesTo(const std::vector<int>& curve, int level) {
    for (std::size_t i = 0; i < curve.size(); ++i) {
        if (curve[i] <= level) return static_cast<int>(i);
    }
    return -1;
}

// Pixels with any colour.
int litPixels(const Image& image) {
    int n = 0;
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            n += image.at(x, y, 0) + image.at(x, y, 1) + image.at(x, y, 2) > 0 ? 1 : 0;
        }
    }
    return n;
}

bool sameFloat4(float4 a, float4 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

} // namespace

TEST_F(RendererTest, LineCoversItsQuadOfTwiceTheWidthWithSquareEnds) {
    renderer->particleSize = 3; // half-width: the quad spans y 17..23, below the middle (origin bottom-left)
    setLines({{{50, 20}, {10, 20}, {1.0f, 0.5f, 0.0f}}});
    const Image image = frame();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            const bool inside = x >= 10 && x < 50 && y >= 17 && y < 23;
            const bool edge = x == 9 || x == 50 || y == 16 || y == 23;
            if (inside) {
                ASSERT_EQ(image.at(x, y, 0), 255) << x << "," << y;
                ASSERT_NEAR(image.at(x, y, 1), 128, 1) << x << "," << y;
                ASSERT_EQ(image.at(x, y, 2), 0) << x << "," << y;
            } else if (!edge) {
                ASSERT_EQ(image.at(x, y, 0), 0) << x << "," << y;
            }
            ASSERT_EQ(image.at(x, y, 3), 255); // the composite is always opaque
        }
    }
}

// A line shorter than a tenth of a pixel would cover next to no pixel centre; it is drawn as a dot of the
// line's width instead (growing towards the line's own quad as it nears a tenth), so a particle at rest stays
// visible. Lines that are meant to show nothing still do: no width, no colour, parked off screen.
TEST_F(RendererTest, LinesAtRestAreDotsOfTheLineWidth) {
    struct Case {
        const char* what;
        Line line;
        float width;
        int lit;
    };
    const Case cases[] = {
        {"head equals tail: a square of twice the half-width", {{30, 30}, {30, 30}, {1, 1, 1}}, 3, 6 * 6},
        {"a twentieth of a pixel: half a dot", {{30.05f, 30}, {30, 30}, {1, 1, 1}}, 3, 3 * 6},
        {"a pixel long: its own quad", {{21, 30}, {20, 30}, {1, 1, 1}}, 3, 1 * 6},
        {"zero width", {{10, 30}, {50, 30}, {1, 1, 1}}, 0, 0},
        {"at rest without colour", {{30, 30}, {30, 30}, {0, 0, 0}}, 3, 0},
        {"parked off screen at the widest", {{-100, -100}, {-100, -100}, {1, 1, 1}}, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        renderer->particleLength = 0; // show only this frame's lines
        renderer->particleSize = c.width;
        setLines({c.line});
        EXPECT_EQ(litPixels(frame()), c.lit);
    }
}

// The fluid mode with nothing stirring it: every particle's head is its tail. The picture shows each particle
// as a dot of the line's width rather than going black.
TEST_F(RendererTest, AFluidAtRestShowsEveryParticle) {
    renderer->particleSize = 1.5f;
    renderer->particleLength = 0;
    renderer->setPlayMode(5);
    renderer->setModeState(3);
    frame(); // the fluid starts
    constexpr int side = 8, spacing = size / side;
    std::vector<Line> lattice;
    for (int j = 0; j < side; ++j) {
        for (int i = 0; i < side; ++i) {
            const float2 at{spacing * i + 4.5f, spacing * j + 4.5f}; // dots 3 pixels wide, none overlapping
            lattice.push_back({at, at, {1, 1, 1}});
        }
    }
    setLines(lattice);
    Image image;
    for (int f = 0; f < 3; ++f) {
        image = frame();
    }
    for (int k = 0; k < side * side; ++k) {
        ASSERT_TRUE(sameFloat4(renderer->positionBuffer[2 * k], renderer->positionBuffer[2 * k + 1]))
            << "particle " << k << " is at rest";
    }
    EXPECT_EQ(litPixels(image), side * side * 3 * 3);
}

TEST_F(RendererTest, OverlappingLinesAdd) {
    renderer->particleSize = 2;
    const Line line{{40, 20}, {40, 50}, {0.25f, 0.125f, 0.0f}};
    setLines({line, line});
    const Image image = frame();
    EXPECT_NEAR(image.at(40, 35, 0), 128, 1);
    EXPECT_NEAR(image.at(40, 35, 1), 64, 1);
}

TEST_F(RendererTest, UntouchedPixelsDecayByTheFadeFactorEachFrame) {
    for (const float fade : {0.93f, 0.5f, 1.0f, 0.0f}) {
        SCOPED_TRACE(fade);
        resize(size, size); // fresh, cleared targets
        renderer->particleSize = 4;
        setLines({{{10, 32}, {50, 32}, {1.0f, 0.8f, 0.4f}}});
        renderer->particleLength = fade;
        Image image = frame();
        int expected[3] = {image.at(30, 32, 0), image.at(30, 32, 1), image.at(30, 32, 2)};
        ASSERT_EQ(expected[0], 255);
        setLines({}); // frames with no line at all still fade
        for (int f = 0; f < 6; ++f) {
            image = frame();
            for (int c = 0; c < 3; ++c) {
                // The product rounded, less a level in a share of the frames; the factor as the frame's
                // time in whole milliseconds (16 or 17) makes it.
                const double next =
                    expected[c] * double(StarRenderer::fadeForElapsed(fade, renderer->deltaMs));
                EXPECT_GE(image.at(30, 32, c), next - 2.0) << "frame " << f << " channel " << c;
                EXPECT_LE(image.at(30, 32, c), next + 1.0) << "frame " << f << " channel " << c;
                expected[c] = image.at(30, 32, c);
            }
        }
        if (fade == 1.0f) {
            EXPECT_EQ(expected[0], 255);
        }
        if (fade == 0.0f) {
            EXPECT_EQ(expected[0], 0);
        }
    }
}

// Rounded to the nearest step, a channel at 7/255 or below never left it (7 x 0.93 = 6.51): every trail left
// a grey ghost for ever. The fade must reach black, with the trail's length otherwise as it was (half
// brightness after about ten frames at 60 frames per second).
TEST_F(RendererTest, TheFadeReachesBlack) {
    const std::vector<int> curve = decayCurve(0.93f, 400);
    ASSERT_EQ(curve.front(), 255);
    std::printf("decay at 0.93: half after %d frames, zero after %d frames\n", framesTo(curve, 127),
                framesTo(curve, 0));
    EXPECT_EQ(curve.back(), 0) << "stuck at " << curve.back();
    EXPECT_LE(framesTo(curve, 0), 70);
    EXPECT_GE(framesTo(curve, 127), 9);
    EXPECT_LE(framesTo(curve, 127), 11);
    for (std::size_t i = 1; i < curve.size(); ++i) {
        ASSERT_LE(curve[i], curve[i - 1]) << "frame " << i;
    }
}

// HDR trails: lines add up beyond white in the float target, and the composite tone-maps the sum on its
// brightest channel, so it shows below white with the lines' hue.
TEST_F(RendererTest, HdrTrailsAddBeyondWhiteAndShowTheirHue) {
    renderer->setHdr(true);
    ASSERT_EQ(renderer->trailTarget()->format(), gpu::PixelFormat::RGBA16F);
    EXPECT_FALSE(renderer->trailsArePicture());
    renderer->particleSize = 3;
    renderer->particleLength = 1;
    const Line line{{10, 32}, {50, 32}, {0.6f, 0.3f, 0.0f}};
    setLines({line, line, line});
    const Image screen = frame();
    const std::vector<float> trails = renderer->trailTarget()->readFloats();
    const std::size_t at = (std::size_t(32) * size + 30) * 4;
    EXPECT_NEAR(trails[at], 1.8f, 0.01f);
    EXPECT_NEAR(trails[at + 1], 0.9f, 0.01f);
    EXPECT_GT(screen.at(30, 32, 0), 180);
    EXPECT_LT(screen.at(30, 32, 0), 255);
    EXPECT_NEAR(double(screen.at(30, 32, 1)) / screen.at(30, 32, 0), 0.5, 0.02);
    EXPECT_EQ(screen.at(30, 32, 2), 0);
    EXPECT_EQ(screen.at(5, 5, 0), 0); // black stays black under the dither
    // Back to the classic trails: 8-bit, clipped at white.
    renderer->setHdr(false);
    setLines({line, line, line});
    EXPECT_EQ(frame().at(30, 32, 0), 255);
    EXPECT_TRUE(renderer->trailsArePicture());
}

// The render scale sizes the trails, not the field: a line keeps its width in screen pixels at any scale.
TEST_F(RendererTest, TheRenderScaleSizesTheTrailsAndKeepsLineWidthsInScreenPixels) {
    struct Case {
        float scale;
        int trailSide;
    };
    for (const Case c : {Case{1, size}, Case{0.5f, size / 2}, Case{2, size * 2}}) {
        SCOPED_TRACE(c.scale);
        renderer->setRenderScale(c.scale);
        ASSERT_EQ(renderer->trailTarget()->width(), c.trailSide);
        ASSERT_EQ(renderer->trailTarget()->height(), c.trailSide);
        EXPECT_EQ(renderer->trailsArePicture(), c.scale == 1);
        renderer->particleSize = 4; // 8 screen rows: y 28..35
        renderer->particleLength = 0;
        setLines({{{10, 32}, {50, 32}, {1, 1, 1}}});
        const Image image = frame();
        int rows = 0;
        for (int y = 0; y < size; ++y)
            rows += image.at(30, y, 0) > 127 ? 1 : 0;
        EXPECT_NEAR(rows, 8, 1);
        EXPECT_GT(image.at(30, 32, 0), 240);
        EXPECT_EQ(image.at(30, 20, 0), 0);
    }
    // Out of range: the nearest end; not a number: 1.
    for (const auto& [asked, kept] : {std::pair{9.0f, 2.0f}, {0.01f, 0.25f}, {std::nanf(""), 1.0f}}) {
        renderer->setRenderScale(asked);
        EXPECT_EQ(renderer->renderScale(), kept) << asked;
    }
}

TEST_F(RendererTest, InversionChangesOnlyTheComposite) {
    renderer->particleSize = 3;
    renderer->particleLength = 1;
    setLines({{{10, 32}, {50, 32}, {0.2f, 0.4f, 1.0f}}});
    renderer->setInverse(true);
    const Image screen = frame();
    const Image stored = read(*renderer->trailTarget());
    EXPECT_EQ(screen.at(5, 5, 0), 255); // black background shows white
    EXPECT_EQ(stored.at(5, 5, 0), 0);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(screen.at(30, 32, c), 255 - stored.at(30, 32, c));
    }
    EXPECT_NEAR(stored.at(30, 32, 2), 255, 1); // the target itself is not inverted
    EXPECT_EQ(screen.at(30, 32, 3), 255);
}

// Frames without a drawable are simulated but change nothing on screen: before the first shown frame their
// lines still add up unfaded; after it the next shown frame fades the image last shown exactly once.
TEST_F(RendererTest, FramesWithoutDrawableNeitherFadeNorDrawOnceShown) {
    renderer->particleSize = 3;
    renderer->particleLength = 0.5f;
    setLines({{{10, 32}, {50, 32}, {0.25f, 0.25f, 0.25f}}});
    EXPECT_TRUE(renderer->fadeSkipped());
    frame(false);
    frame(false);
    EXPECT_TRUE(renderer->fadeSkipped());
    Image image = frame(true); // three frames of lines, none faded
    // Three quarters of full scale: 191.25, or 192 where each quarter is stored in 8 bits (63.75 rounds to
    // 64).
    EXPECT_NEAR(image.at(30, 32, 0), 3 * 0.25 * 255, 1.5);
    EXPECT_FALSE(renderer->fadeSkipped());
    setLines({{{10, 10}, {50, 10}, {1, 1, 1}}}); // elsewhere, and only in frames that are not shown
    frame(false);
    frame(false);
    setLines({});
    image = frame(true);
    EXPECT_NEAR(image.at(30, 32, 0), 192 * StarRenderer::fadeForElapsed(0.5f, renderer->deltaMs), 2);
    EXPECT_EQ(image.at(30, 10, 0), 0);
}

TEST_F(RendererTest, ResizeClearsTheTrails) {
    renderer->particleSize = 3;
    renderer->particleLength = 1; // trails would last for ever
    setLines({{{10, 32}, {50, 32}, {1, 1, 1}}});
    frame();
    ASSERT_GT(litPixels(frame()), 0);
    resize(48, 40);
    setLines({});
    const Image image = frame();
    EXPECT_EQ(image.width, 48);
    EXPECT_EQ(litPixels(image), 0);
    EXPECT_EQ(litPixels(read(*renderer->trailTarget())), 0);
}

TEST_F(RendererTest, SteadyFramesAllocateNothing) {
    renderer->setModeState(3); // the full CPU update with the 3D drift
    renderer->particleNumber = StarVertex::particleCapacity;
    const gpu::ColorTarget target = gpu::ColorTarget::of(*drawable);
    // Warm-up: the driver builds its shader variants on first use.
    for (int f = 0; f < 6; ++f) {
        renderer->DrawFrame(false, f % 2 == 0 ? &target : nullptr);
    }
    const long before = allocations.load();
    for (int f = 0; f < 10; ++f) {
        renderer->DrawFrame(false, f % 2 == 0 ? &target : nullptr);
    }
    EXPECT_EQ(allocations.load() - before, 0);
}

// The brush pass draws the drawing mode's stamps: recorded samples of the stamp style, each with a tip kind,
// a size and its remaining life as opacity. The fade factor 0 shows only the current frame.
class BrushPassTest : public RendererTest {
  protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        renderer->playMode = 7;
        renderer->drawingStyle = 3;
        renderer->particleLength = 0;
    }
    void addSample(float2 at, float size, float angle, int kind, float life) {
        StrokeSample s;
        s.x = at.x;
        s.y = at.y;
        s.size = size;
        s.angle = angle;
        s.kind = kind;
        s.life = life;
        renderer->drawingInstructions.push_back(s);
    }
};

TEST_F(BrushPassTest, EachTipStaysInsideItsStampAndTheSoftRoundFillsItsCore) {
    const float2 centre{32, 32};
    const float stampSize = 40;
    for (int kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        renderer->drawingInstructions.clear();
        addSample(centre, stampSize, 0.6f, kind, StrokeSample::initialLifeMs);
        const Image image = frame();
        int lit = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x) {
                const float r = std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y);
                if (image.at(x, y, 0) > 0) {
                    ++lit;
                    ASSERT_LE(r, stampSize / 2 * std::sqrt(2.0f) + 1)
                        << x << "," << y; // within the turned quad
                }
                ASSERT_EQ(image.at(x, y, 0), image.at(x, y, 2)); // white stays grey
            }
        }
        EXPECT_GT(lit, 40) << "the tip leaves a visible mark";
        if (kind == 0) {
            EXPECT_EQ(image.at(32, 32, 0), 255);
            for (const float2 p : {float2{27, 32}, float2{32, 37}, float2{36, 28}}) {
                EXPECT_GE(image.at(int(p.x), int(p.y), 0), 250);
            }
            for (int x = 0; x < size; ++x) {
                for (int y = 0; y < size; ++y) {
                    if (std::hypot(x + 0.5f - centre.x, y + 0.5f - centre.y) > stampSize / 2 + 1) {
                        ASSERT_EQ(image.at(x, y, 0), 0) << x << "," << y; // round: nothing beyond its rim
                    }
                }
            }
        }
    }
}

TEST_F(BrushPassTest, OpacityFollowsTheRemainingLife) {
    struct Case {
        float2 at;
        float life;
        int expected;
    };
    const Case cases[] = {{{12, 12}, 10000, 255}, {{32, 32}, 5000, 128}, {{52, 52}, 2500, 64}};
    for (const Case& c : cases) {
        addSample(c.at, 16, 0, 0, c.life);
    }
    const Image image = frame();
    ASSERT_EQ(renderer->frameBrushStamps().size(), 3u);
    for (const Case& c : cases) {
        EXPECT_NEAR(image.at(int(c.at.x), int(c.at.y), 0), c.expected, 3) << c.life;
    }
    // Out of the drawing mode the pass draws nothing.
    renderer->playMode = 8;
    EXPECT_EQ(litPixels(frame()), 0);
}

// The opening text's drawable-sized targets exist only while the field shows text: made by its first frame,
// released by the first frame after it left the text state.
class RendererTextTest : public gputest::GpuTest {};

TEST_F(RendererTextTest, TextTargetsLiveOnlyInTheTextState) {
    StarRenderer renderer(device());
    // scripts/setup installs the fonts, so a missing coordinator means one of its programs failed.
    if (!renderer.textCoordinator && !anyTestFontInstalled()) {
        GTEST_SKIP() << "no font for the opening text (scripts/setup installs " << kNotoCjkPath << ")";
    }
    ASSERT_TRUE(renderer.textCoordinator) << "the text coordinator failed although a font is installed";
    renderer.setModeState(1);
    renderer.DrawableSizeChanged({64, 64, 0});
    EXPECT_FALSE(renderer.textCoordinator->HasTargets());
    renderer.DrawFrame(false, nullptr);
    EXPECT_TRUE(renderer.textCoordinator->HasTargets());
    renderer.setModeState(3);
    renderer.DrawFrame(false, nullptr);
    EXPECT_FALSE(renderer.textCoordinator->HasTargets());
    renderer.DrawableSizeChanged({48, 40, 0}); // a resize out of the text state makes none
    renderer.DrawFrame(false, nullptr);
    EXPECT_FALSE(renderer.textCoordinator->HasTargets());
}

// The renderer hands the application's resource folder to the text coordinator, which looks for the bundled
// font in its fonts/ folder before the system's. Which file was chosen shows only in the log.
TEST_F(RendererTextTest, TheBundledFontIsLookedForInTheAssetsFolder) {
    if (!std::filesystem::is_regular_file(kNotoCjkPath)) GTEST_SKIP() << kNotoCjkPath << " is not installed";
    const auto assets =
        std::filesystem::temp_directory_path() / ("starloom-assets-" + std::to_string(getpid()));
    std::filesystem::create_directories(assets / "fonts");
    const auto bundled = assets / "fonts" / "NotoSansCJK-Regular.ttc";
    std::filesystem::create_symlink(kNotoCjkPath, bundled);
    std::string log;
    {
        logging::Capture capture(logging::Stream::err);
        StarRenderer renderer(device(), assets);
        log = capture.text();
        EXPECT_TRUE(renderer.textCoordinator);
    }
    std::filesystem::remove_all(assets);
    EXPECT_NE(log.find("Found font in Assets folder: " + bundled.string()), std::string::npos) << log;
}
