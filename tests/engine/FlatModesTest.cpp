// The flat play modes (wave, particle, gravity, electric, linear, HD field): one step of each rule from a
// known state against the formulas written out here, and properties of whole frames (colour step, bolts,
// rays, figures, degenerate drawables, reproducibility).
#include "modes/FlatModes.h"
#include "EngineFixture.h"
#include "modes/ColourStep.h"
#include "modes/ModeFrame.h"
#include "modes/ModeParticle.h"
#include "modes/NearestBlock.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace {

// Single-precision pi for the angle arithmetic the tests repeat in float.
constexpr float pi = 3.14159265f;

// Vectors shorter than 1e-6 are returned unchanged rather than divided, so a zero difference gives
// a zero kick instead of NaN.
float2 unit(float2 v) {
    const float l = length(v);
    return l > 1e-6f ? v / l : v;
}
float dist(float2 a, float2 b) {
    return length(a - b);
}
// Drops depth and w, so head and tail positions can be compared as 2D points.
float2 xy(float4 v) {
    return {v.x, v.y};
}

// Each test puts a particle in a known state, calls one mode's update for it, and recomputes the
// expected head, velocity and colour, replaying the field's random draws from a copy of its
// generator.
class FlatModeTest : public FieldTest {
  protected:
    // Play mode `mode` with these fingers down and one frame of 20 ms run (step factor 1.25), so the touch
    // summary and the frame constants are in place for calls of the rules themselves.
    // A drawable of another size (portrait) replaces the fixture's after the start.
    void enter(int mode, std::initializer_list<float2> fingers, int particles = 100,
               float2 size = {width, height}) {
        // The field starts at the fixture's size; a different size is applied afterwards through
        // ResetVertex, before the mode is set.
        startField(particles);
        if (size.x != width || size.y != height) field->ResetVertex(size.x, size.y);
        field->setPlayMode(mode);
        touchDown(fingers);
        // One 20 ms frame fills in the touch summary (centroid, sorted fingers, perimeter) that
        // the rules read when called directly.
        frame(20);
        // Every kick below multiplies by this step factor, so all the expected values depend on it
        // being 1.25.
        ASSERT_FLOAT_EQ(field->stepFactor, 1.25f);
    }
    // Particle i at `at` with velocity `v`; the tail is put elsewhere so that "tail = head" shows.
    void put(int i, float2 at, float2 v = {}) {
        // Positions interleave head (2i) and tail (2i + 1) for each particle.
        positions[2 * i] = {at.x, at.y, 0, 0};
        // A tail far off the screen, so a rule that sets tail = head, or tail = start, shows
        // clearly.
        positions[2 * i + 1] = {-7, -7, 0, 0};
        // power holds the particle's velocity; its depth component is cleared.
        field->power[i] = {v.x, v.y, 0};
    }
    // The centroid the rules use is held in integers; the tests compare against that rounded
    // value, not the exact mean.
    float2 C() const { return {float(field->touchCentroidInt.x), float(field->touchCentroidInt.y)}; }
    float2 t(int j) const { return field->touchPoints[j]; }
    // sortedTouches holds pointers into the touch points, so it is dereferenced here.
    float2 s(int j) const { return *field->sortedTouches[j]; }
    float k() const { return field->stepFactor; }
    float D() const { return field->diagonal; }

    using Tolerance = float (*)(float);
    // Loose tolerance for cases that mix many float steps: 2e-3 absolute plus 2e-5 relative, e.g.
    // 0.022 for a value of 1000.
    static float tol(float v) { return 2e-3f + 2e-5f * std::fabs(v); }
    // Within float rounding of the rule's arithmetic: 1e-5 relative, and at least 1e-5.
    static float close(float v) { return 1e-5f * (1 + std::fabs(v)); }
    void expectHead(int i, float2 h, const std::string& what, Tolerance within = tol) {
        EXPECT_NEAR(head(i).x, h.x, within(h.x)) << what;
        EXPECT_NEAR(head(i).y, h.y, within(h.y)) << what;
    }
    void expectPower(int i, float2 v, const std::string& what, Tolerance within = tol) {
        EXPECT_NEAR(field->power[i].x, v.x, within(v.x)) << what;
        EXPECT_NEAR(field->power[i].y, v.y, within(v.y)) << what;
    }
    // head = start + v, power = v x damping, tail = start: the common end of a case.
    void expectMoved(int i, float2 start, float2 v, float damping, const std::string& what,
                     Tolerance within = tol) {
        // The head moves by the undamped velocity; only the stored velocity is damped.
        expectHead(i, start + v, what, within);
        expectPower(i, v * damping, what, within);
        EXPECT_EQ(xy(tail(i)), start) << what << ": the tail stays where the head was";
    }
    // Each channel within 1e-6, since colours are blends of values in 0 to 1.
    static void expectColour(float4 got, float4 want, const std::string& what) {
        EXPECT_NEAR(got.x, want.x, 1e-6) << what;
        EXPECT_NEAR(got.y, want.y, 1e-6) << what;
        EXPECT_NEAR(got.z, want.z, 1e-6) << what;
        EXPECT_NEAR(got.w, want.w, 1e-6) << what;
    }
    // Linear mix of rgb towards `to` by f, alpha kept: 0.2 blended towards 1 by 0.25 gives 0.4.
    static float4 blended(float4 c, float3 to, float f) {
        return {c.x * (1 - f) + to.x * f, c.y * (1 - f) + to.y * f, c.z * (1 - f) + to.z * f, c.w};
    }
    // The kick of the rules: normalize(d) x s x k.
    float2 kick(float2 d, float s) const { return unit(d) * (s * k()); }
    float2 randomKick(EngineRandom& r, float s) const {
        // Two draws in -5000 to 5000, x first then y, consumed in the same order as the rules draw
        // them.
        const float r1 = float(r() % 10001 - 5000);
        const float r2 = float(r() % 10001 - 5000);
        return kick({r1, r2}, s);
    }
    float2 wideKick(EngineRandom& r, float s) const {
        // Draws span the diagonal, centred on zero; on a 1280 x 720 screen D is about 1468.6, so n
        // = 1468, half = 734, and values run from -734 to 733.
        const int n = int(D()), half = int(D() / 2);
        const float r1 = float(r() % n - half);
        const float r2 = float(r() % n - half);
        return kick({r1, r2}, s);
    }
    // A bolt of two to five fingers from F to the head at `to`, `dist` away, replayed with the draws of r
    // (coarse jitter 0 .. J D): it must be the extra lines from `first` on, one polyline starting on F, both
    // ends of segment s coloured colour(s, nf). Returns the number of segments.
    template <class Colour>
    int expectBolt(EngineRandom& r, float2 F, float2 to, float dist, float J, int first, Colour colour) {
        // Segment count as a float: a distance of 0.205 D gives nf = 20.5 and n = 20, so the last
        // partial step is not drawn and the chain stops short of the head.
        const float nf = dist / (0.01f * D());
        const int n = static_cast<int>(nf);
        // Jitter ranges are truncated to whole pixels; r() % fine and r() % coarse need them above
        // zero.
        const int fine = int(0.015f * D()), coarse = int(J * D());
        float4 start{F.x, F.y, 0, 0};
        for (int s = 1; s <= n; ++s) {
            float2 j{};
            // Even segments get a fine jitter centred on zero first (two draws), then every
            // segment gets a coarse one (two more), matching the rule's draw order.
            if (s % 2 == 0) {
                j.x = float(r() % fine) - 0.0075f * D();
                j.y = float(r() % fine) - 0.0075f * D();
            }
            j.x += float(r() % coarse);
            j.y += float(r() % coarse);
            // Segment s ends a fraction s / nf of the way from F to the head, plus its jitter.
            const float2 end = F + (to - F) * (float(s) / nf) + j;
            // Bolt segments are written as extra lines after the particles, from index `first` on.
            const int line = field->particleNumber + first + s - 1;
            const std::string what = "segment " + std::to_string(s);
            // Each segment starts where the previous one was actually drawn, and the first on F.
            EXPECT_TRUE(sameFloat4(positions[2 * line], start)) << what << " starts where the last one ended";
            EXPECT_NEAR(positions[2 * line + 1].x, end.x, close(end.x)) << what;
            EXPECT_NEAR(positions[2 * line + 1].y, end.y, close(end.y)) << what;
            EXPECT_EQ(positions[2 * line + 1].z, 0) << what;
            expectColour(colors[2 * line], colour(s, nf), what);
            expectColour(colors[2 * line + 1], colour(s, nf), what);
            // Continuing from the drawn end rather than the predicted one keeps one failing
            // segment from failing all the rest.
            start = positions[2 * line + 1];
        }
        return n;
    }
    // Advances the field's generator until draw number `which` of the next step is (strike) or is not a
    // multiple of 10: the electric mode's chance of a bolt.
    void arrangeChance(int which, bool strike) {
        // Each try looks ahead on a copy; when draw `which` does not fall as wanted, the real
        // generator is advanced by one draw and the look-ahead is repeated.
        for (;;) {
            EngineRandom r = field->rng;
            for (int k = 0; k < which; ++k)
                r();
            if ((r() % 10 == 0) == strike) return;
            field->rng();
        }
    }
    // One step of the HD field's nine-finger rule for particle i at `at` with velocity v0, heading for sorted
    // finger `from`: it must head for finger `to` shifted by `shift`, and restart at 0 along the longer axis,
    // tail on the edge, when it heads for finger 0 and passes the longer side.
    void expectNineFingerStep(int i, std::uint32_t from, std::uint32_t to, float2 at, float2 v0, float2 shift,
                              bool restarts) {
        const std::string what = "i " + std::to_string(i);
        // particleKind holds the sorted finger the particle is heading for.
        field->particleKind[i] = from;
        put(i, at, v0);
        field->UpdateHD(i);
        EXPECT_EQ(field->particleKind[i], to) << what;
        // The expected target: the sorted finger `to`, moved by one screen length when the case
        // says so.
        const float2 T = s(int(to)) + shift;
        const float PS = field->touchPerimeter / field->screenPerimeter;
        // Pull strength -i D / 48000000 - P / S is negative, so the kick points from `at` towards
        // T and grows slowly with the index.
        const float2 v = v0 + kick(at - T, -float(i) * (D() / 48000000) - PS);
        const float2 moved = at + v;
        expectPower(i, v * 0.97f, what, close);
        const float W = field->screenSize.x, H = field->screenSize.y, M = field->maxSide;
        // A restart happens only for particles heading for finger 0 that pass maxSide along the
        // longer axis; the test's own case data must agree.
        ASSERT_EQ(to == 0 && (W > H ? moved.x : moved.y) > M, restarts) << what;
        // Landscape restart: x goes to 0, y is kept, and the tail sits on the left edge so no
        // streak crosses the screen.
        if (restarts && W > H) {
            EXPECT_EQ(head(i).x, 0) << what;
            EXPECT_NEAR(head(i).y, moved.y, close(moved.y)) << what;
            EXPECT_EQ(xy(tail(i)), (float2{0, head(i).y})) << what;
        } else if (restarts) {
            EXPECT_NEAR(head(i).x, moved.x, close(moved.x)) << what;
            EXPECT_EQ(head(i).y, 0) << what;
            EXPECT_EQ(xy(tail(i)), (float2{head(i).x, 0})) << what;
        } else {
            expectHead(i, moved, what, close);
            EXPECT_EQ(xy(tail(i)), at) << what;
        }
    }
    // Velocity of a particle launched against direction a.
    float2 launch(EngineRandom& r, float a) const {
        // Speeds from D / 200 up to D / 200 + D / 100 - 1 on each axis, angles jittered by up to
        // 0.15 rad; draws come in the order sx, ax, sy, ay.
        const float sx = D() / 200 + float(r() % int(D() / 100));
        const float ax = a + float((r() % 31 - 15) * 0.01);
        const float sy = D() / 200 + float(r() % int(D() / 100));
        const float ay = a + float((r() % 31 - 15) * 0.01);
        // Negated, so the velocity points against direction a.
        return {-sx * std::cos(ax), -sy * std::sin(ay)};
    }
};

} // namespace

// ---- wave (mode 0) ---------------------------------------------------------------------------------------

TEST_F(FlatModeTest, WaveOneFingerPushesAwayBouncesAndRelaunches) {
    enter(0, {{600, 300}});
    const float2 t0 = t(0);
    const float W = width, H = height, M = field->maxSide, E = field->edgeMargin;
    {
        // Odd particles near the finger are pushed away from it.
        SCOPED_TRACE("odd, near the finger: kicked away, damping 0.98");
        put(1, {640, 320}, {1, -2});
        field->UpdateWave(1);
        // A positive scale pushes along the particle minus the finger, away from it.
        const float2 v = float2{1, -2} + kick(float2{640, 320} - t0, D() / 1000);
        expectMoved(1, {640, 320}, v, 0.98f, "");
    }
    {
        // Far from the finger, a small random kick replaces the push.
        SCOPED_TRACE("odd, far: a random kick of M / 10000, damping 0.99");
        put(3, {100, 100}, {0.5f, 0.5f});
        EngineRandom r = field->rng;
        field->UpdateWave(3);
        const float2 v = float2{0.5f, 0.5f} + randomKick(r, M / 10000);
        expectMoved(3, {100, 100}, v, 0.99f, "");
    }
    {
        SCOPED_TRACE("odd, over the right edge: the x velocity turns back and the line collapses");
        // 1275 + 10 passes the right edge of 1280 but stays within the edge margin.
        put(5, {1275, 300}, {10, 0});
        EngineRandom r = field->rng;
        field->UpdateWave(5);
        const float2 v = float2{10, 0} + randomKick(r, M / 10000);
        expectHead(5, float2{1275, 300} + v, "");
        // The x velocity is turned back and damped; y is only damped.
        expectPower(5, {-v.x * 0.99f, v.y * 0.99f}, "");
        EXPECT_EQ(xy(tail(5)), xy(head(5)));
    }
    {
        SCOPED_TRACE("odd, beyond the edge margin: back on the finger");
        // 1270 + 100 = 1370 lands beyond W + E, so the particle restarts on the finger.
        put(7, {1270, 300}, {100, 0});
        field->UpdateWave(7);
        ASSERT_GT(1370, W + E);
        EXPECT_EQ(xy(head(7)), t0);
        EXPECT_EQ(xy(tail(7)), t0);
    }
    {
        // Even particles get a push four times weaker than odd ones.
        SCOPED_TRACE("even: kicked away by D / 4000, damping 0.98");
        put(0, {640, 360});
        field->UpdateWave(0);
        expectMoved(0, {640, 360}, kick(float2{640, 360} - t0, D() / 4000), 0.98f, "");
    }
    {
        SCOPED_TRACE("even, leaving while the finger rests: reappears next to it without velocity");
        put(2, {1279, 360}, {5, 0});
        EngineRandom r = field->rng;
        field->UpdateWave(2);
        // The rule draws an angle in 0 to 6.27 rad and places the particle a ten-thousandth of D
        // from the finger.
        const float a = float((r() % 628) * 0.01);
        expectHead(2, t0 + float2{std::cos(a), std::sin(a)} * (D() * 0.0001f), "");
        EXPECT_EQ(xy(tail(2)), xy(head(2)));
        EXPECT_EQ(field->power[2].x, 0);
        EXPECT_EQ(field->power[2].y, 0);
    }
    {
        SCOPED_TRACE("even, leaving while the finger moves: launched from it against its travel");
        // The finger travels 60 px right between the two frames, so it counts as moving.
        touchMove({{660, 300}}); // moving right
        frame(20);
        put(4, {1279, 360}, {5, 0});
        EngineRandom r = field->rng;
        field->UpdateWave(4);
        // The travel direction is atan2(0, 60) = 0; launch negates it, so x comes out negative.
        const float2 v = launch(r, std::atan2(0.0f, 60.0f));
        EXPECT_EQ(xy(head(4)), t(0));
        expectPower(4, v, "");
        EXPECT_LT(field->power[4].x, 0) << "thrown back along the finger's path";
    }
    (void)H;
}

TEST_F(FlatModeTest, WaveTwoToFiveFingers) {
    {
        SCOPED_TRACE(
            "two fingers: pulled to the centroid inside the fingers' reach, wrapped in an M x M square");
        // Centroid (640, 360).
        enter(0, {{400, 360}, {880, 360}});
        const float2 c = C();
        put(0, {600, 380}, {1, 1});
        field->UpdateWave(0);
        const float2 e = c - float2{600, 380};
        // With the particle at (600, 380), e = (40, -20), e2 = 2000 and the factor 300 / 2100 x
        // 1.25 is about 0.179, a pull of about (7.1, -3.6).
        const float e2 = e.x * e.x + e.y * e.y;
        expectMoved(0, {600, 380}, float2{1, 1} + e * (300 / (e2 + 100) * k()), 0.98f, "");

        put(1, {100, 100});
        EngineRandom r = field->rng;
        field->UpdateWave(1);
        // Far particles get a random kick of maxSide / 8000 instead.
        expectMoved(1, {100, 100}, randomKick(r, field->maxSide / 8000), 0.99f, "far: random kick");

        // Past the bottom of a landscape screen but inside the square: no wrap.
        put(2, {100, 710}, {0, 30});
        field->UpdateWave(2);
        EXPECT_GT(head(2).y, height);
        // 1275 + 30 = 1305 passes M = 1280 along x and wraps to 0.
        put(3, {1275, 100}, {30, 0});
        field->UpdateWave(3);
        EXPECT_EQ(head(3).x, 0) << "past the longer side: wrapped";
        EXPECT_EQ(xy(tail(3)), xy(head(3)));
    }
    {
        SCOPED_TRACE(
            "three fingers: swirl around the centroid; leaving the region: launched from the centroid");
        enter(0, {{500, 300}, {780, 300}, {640, 500}});
        const float2 c = C();
        put(0, {700, 400}, {0, 0});
        EngineRandom r = field->rng;
        field->UpdateWave(0);
        // The angle draw happens for each particle, so the replay must skip it even when it is not
        // used.
        r(); // the angle is drawn for every particle
        const float2 e = c - float2{700, 400};
        const float rr = length(e);
        // A turn perpendicular to e; its length is 2 rr^2 / (rr^2 + 100) x k, which tends to 2.5
        // far from the centroid.
        const float2 v = float2{e.y, -e.x} * (10 / (rr * rr + 100) * rr * 0.2f * k());
        expectMoved(0, {700, 400}, v, 0.94f, "");

        // Off the left edge: the particle restarts on the centroid, launched against a freshly
        // drawn angle.
        put(1, {-5, 100}, {-3, 0});
        r = field->rng;
        field->UpdateWave(1);
        const float a = float((r() % 628) * 0.01);
        EXPECT_EQ(xy(head(1)), c);
        expectPower(1, launch(r, a), "launched");
    }
    {
        SCOPED_TRACE("four fingers: towards the particle's finger, the next one once within sqrt(50 M)");
        enter(0, {{300, 200}, {900, 200}, {900, 500}, {300, 500}});
        // The particle's kind picks its target among the sorted fingers.
        field->particleKind[0] = 2;
        put(0, {640, 360});
        field->UpdateWave(0);
        const float2 T = s(2);
        const float N = float(field->particleNumber);
        // For i = 0 the index term vanishes and only the perimeter term sets the pull.
        const float2 v =
            kick(float2{640, 360} - T, -((0 / (10 * N)) * D() / 300 + field->touchPerimeter / 4000));
        expectMoved(0, {640, 360}, v, 0.97f, "");
        EXPECT_EQ(field->particleKind[0], 2u);

        field->particleKind[10] = 3;
        // Five px from its finger, well inside sqrt(50 M), so it moves on to the next.
        put(10, s(3) + float2{3, 4});
        field->UpdateWave(10);
        EXPECT_EQ(field->particleKind[10], 0u) << "after the last finger comes the first";
        // Finger 0 seen from the right half of a landscape screen lies one width further right.
        const float2 start = s(3) + float2{3, 4};
        // From the right half of the screen, finger 0 is aimed at one width further right so the
        // chain keeps flowing rightwards.
        const float2 T0 = start.x > width / 2 ? s(0) + float2{width, 0} : s(0);
        const float2 v10 = kick(start - T0, -((10 / (10 * N)) * D() / 300 + field->touchPerimeter / 4000));
        expectHead(10, start + v10, "");
        // Damping grows with the index, i / (100 N) + 0.97; only x is checked here.
        EXPECT_NEAR(field->power[10].x, v10.x * (10 / (100 * N) + 0.97f), 1e-3);
    }
    {
        SCOPED_TRACE("five fingers: streaming along the centroid's travel");
        enter(0, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}});
        const float2 c = C();
        // The previous centroid lies 10 px to the left, so the centroid travelled right.
        field->prevTouchCentroid = {int(c.x) - 10, int(c.y)}; // the centroid moved right
        put(0, {100, 100});
        EngineRandom r = field->rng;
        field->UpdateWave(0);
        // atan2(0, -10) = pi, jittered by up to 0.25 rad; the negative speed then points the
        // stream along +x, the centroid's travel.
        const float a = std::atan2(0.0f, -10.0f) + float((r() % 51 - 25) * 0.01);
        const float2 v = float2{std::cos(a), std::sin(a)} * (-D() / 480 * k());
        expectMoved(0, {100, 100}, v, 0.9f, "");
        EXPECT_GT(v.x, 0);

        // An unmoved centroid gives only a small random kick.
        field->prevTouchCentroid = {int(c.x), int(c.y)}; // resting centroid: only a small random kick
        put(1, {100, 100});
        r = field->rng;
        field->UpdateWave(1);
        expectMoved(1, {100, 100}, randomKick(r, field->maxSide / 38400), 0.99f, "");
    }
}

TEST_F(FlatModeTest, WaveFourFingersReachFingerZeroTheLongWayAndRestartAlongTheLongerSide) {
    // A particle heading for finger 0 from the far half of the longer axis aims one screen length beyond it;
    // once past the longer side it starts again at 0 on that axis with its tail on the edge. Only particles
    // heading for finger 0 restart.
    struct Case {
        // One case: screen size, particle index, the finger it heads for, start position and
        // velocity, target shift and whether it restarts.
        const char* what;
        float2 size;
        int i;
        std::uint32_t kind;
        float2 at, v;
        float2 shift; // added to finger 0 for the target
        bool restarts;
    };
    const float W = width, H = height;
    // Landscape cases start beyond x = 640 for the far half and below it for the near half; the
    // portrait cases do the same along y.
    const Case cases[] = {
        {"landscape, far half: aims at s_0 + (W, 0), passes x = M",
         {W, H},
         20,
         0,
         {1275, 100},
         {20, 0},
         {W, 0},
         true},
        {"landscape, near half: aims at s_0", {W, H}, 21, 0, {100, 650}, {0, 0}, {0, 0}, false},
        {"landscape, heading for finger 2: no restart", {W, H}, 22, 2, {1275, 100}, {20, 0}, {0, 0}, false},
        {"landscape, leaving on the left: no wrap", {W, H}, 23, 0, {2, 100}, {-6, 0}, {0, 0}, false},
        {"portrait, far half: aims at s_0 + (0, H), passes y = M",
         {H, W},
         20,
         0,
         {360, 1275},
         {0, 20},
         {0, W},
         true},
        {"portrait, near half: aims at s_0", {H, W}, 21, 0, {100, 500}, {0, 0}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Landscape and portrait get finger rectangles of the same layout, turned to fit the
        // screen.
        if (c.size.x > c.size.y)
            enter(0, {{300, 200}, {900, 200}, {900, 500}, {300, 500}}, 100);
        else
            enter(0, {{200, 300}, {500, 300}, {500, 900}, {200, 900}}, 100, c.size);
        // N must match the particle count passed to enter.
        const float M = field->maxSide, N = 100;
        field->particleKind[c.i] = c.kind;
        put(c.i, c.at, c.v);
        // For M = 1280 the arrival radius is about 253 px; each case starts farther than that so
        // the kind stays the same.
        ASSERT_GE(dist(c.at, s(int(c.kind))), std::sqrt(50 * M)) << "not yet at its finger";
        field->UpdateWave(c.i);
        EXPECT_EQ(field->particleKind[c.i], c.kind);
        const float2 T = s(int(c.kind)) + c.shift;
        const float fi = float(c.i);
        const float2 v =
            c.v +
            kick(c.at - T, -((fi / (10 * N)) * D() / 300 + field->touchPerimeter / field->screenPerimeter));
        const float2 moved = c.at + v;
        // Index-dependent damping: for i = 20 and N = 100, 20 / 10000 + 0.97 = 0.972.
        expectPower(c.i, v * (fi / (100 * N) + 0.97f), "", close);
        // Non-restarting cases move normally and keep their tail on the start point.
        if (!c.restarts) {
            expectHead(c.i, moved, "", close);
            EXPECT_EQ(xy(tail(c.i)), c.at);
        } else if (c.size.x > c.size.y) {
            // The restart premise is checked first so a failure shows which side was wrong.
            ASSERT_GT(moved.x, M);
            EXPECT_EQ(head(c.i).x, 0);
            EXPECT_NEAR(head(c.i).y, moved.y, close(moved.y));
            EXPECT_EQ(xy(tail(c.i)), (float2{0, head(c.i).y}));
        } else {
            ASSERT_GT(moved.y, M);
            EXPECT_NEAR(head(c.i).x, moved.x, close(moved.x));
            EXPECT_EQ(head(c.i).y, 0);
            EXPECT_EQ(xy(tail(c.i)), (float2{head(c.i).x, 0}));
        }
    }
}

// ---- particle (mode 1)
// -------------------------------------------------------------------------------------

TEST_F(FlatModeTest, BoomPullsJittersAndCirclesTheFingers) {
    {
        // One finger pulls each particle with a constant strength of D / 1500.
        SCOPED_TRACE("one finger: a steady pull");
        enter(1, {{600, 300}});
        put(0, {100, 600}, {2, 0});
        field->UpdateBoom(0);
        expectMoved(0, {100, 600}, float2{2, 0} + kick(float2{100, 600} - t(0), -D() / 1500), 0.98f, "");
    }
    {
        SCOPED_TRACE("two fingers");
        enter(1, {{400, 360}, {880, 360}}, 100);
        const float2 c = C();
        // P / S is the fingers' perimeter over the screen's.
        const float PS = field->touchPerimeter / field->screenPerimeter;
        put(0, {700, 400});
        EngineRandom r = field->rng;
        field->UpdateBoom(0);
        // h is drawn from -5 to 5 in steps of 0.1, so the radial kick may point in or out.
        const float h = float((r() % 101) * 0.1 - 5);
        expectMoved(0, {700, 400}, kick(float2{700, 400} - c, -(D() / 1000) * PS * h), 0.95f,
                    "first half: radial");

        // Far beyond the margin: the tail goes to the centroid and the head to the centroid plus
        // the old velocity.
        put(1, {-200, 400}, {3, 3});
        field->UpdateBoom(1);
        EXPECT_EQ(xy(tail(1)), c) << "strayed beyond the margin: onto the centroid";
        expectHead(1, c + float2{3, 3}, "");

        put(60, {700, 400});
        r = field->rng;
        field->UpdateBoom(60);
        const float r1 = float(r() % 10001 - 5000), r2 = float(r() % 10001 - 5000);
        // Index 60 of 100 is in the second half, which only jitters.
        expectMoved(60, {700, 400}, kick({r1, r2}, field->maxSide / 38400), 0.99f, "second half: jitter");
    }
    {
        SCOPED_TRACE("three fingers: to the sorted finger of the particle's kind");
        enter(1, {{200, 150}, {1000, 150}, {640, 700}}, 100);
        const float N = 100;
        // i = 0 and i = 7 give i % 3 of 0 and 1, so the middle term differs between them.
        for (int i : {0, 7}) {
            field->particleKind[i] = 1;
            put(i, {640, 360});
            field->UpdateBoom(i);
            // The pull, written out term by term: a base of D / 700 reduced by an i % 3 term and
            // raised by an index term.
            const float s3 =
                -(D() / 700 - (N / 40000) * (D() / 3200) * float(i % 3) + (float(i) / 20) * D() / 9600000);
            expectMoved(i, {640, 360}, kick(float2{640, 360} - s(1), s3), 0.96f, "i " + std::to_string(i));
        }
        field->particleKind[3] = 2;
        // Within reach of finger 2, the last of three, so the kind wraps to 0.
        put(3, s(2) + float2{5, 0});
        field->UpdateBoom(3);
        EXPECT_EQ(field->particleKind[3], 0u);
    }
    {
        SCOPED_TRACE("four fingers: the five orders of the unsorted fingers");
        enter(1, {{300, 200}, {900, 200}, {900, 500}, {300, 500}});
        struct Case {
            int i;
            std::uint32_t from, to;
        };
        // Indices 0 to 4 each use one of the five orders and index 5 steps along index 0's order
        // again, from 0 to 1.
        for (Case c :
             {Case{0, 2, 0}, Case{1, 3, 1}, Case{2, 1, 3}, Case{3, 0, 2}, Case{4, 3, 0}, Case{5, 0, 1}}) {
            field->particleKind[c.i] = c.from;
            put(c.i, t(int(c.from)) + float2{10, 10});
            field->UpdateBoom(c.i);
            EXPECT_EQ(field->particleKind[c.i], c.to) << "i " << c.i;
            const float PS = field->touchPerimeter / field->screenPerimeter;
            const float2 start = t(int(c.from)) + float2{10, 10};
            // Four fingers aim at unsorted touch points, not the sorted ones.
            const float2 v =
                kick(start - t(int(c.to)), -((D() / 800) * PS + (D() * float(c.i) / 4800000) / 20));
            expectMoved(c.i, start, v, 0.98f, "i " + std::to_string(c.i));
        }
    }
    {
        SCOPED_TRACE("five fingers: between the centroid and a circle around it");
        enter(1, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}});
        const float2 c = C();
        const float PS = field->touchPerimeter / field->screenPerimeter;
        put(0, {100, 100});
        // A zero target means the particle has none yet.
        field->boomTargets[0] = {};
        EngineRandom r = field->rng;
        field->UpdateBoom(0);
        int a = r() % 628;
        // The first target lies on a circle of radius W x P / S, twice the later one.
        float2 B = c + float2{std::cos(a * 0.01f), std::sin(a * 0.01f)} * (width / 2 * 2 * PS);
        EXPECT_NEAR(field->boomTargets[0].x, B.x, 1e-2) << "no target yet: a circle twice as wide";
        EXPECT_NEAR(field->boomTargets[0].y, B.y, 1e-2);
        expectMoved(0, {100, 100}, kick(float2{100, 100} - B, -D() / 600), 0.93f, "");

        // Arrived at the circle point: back to the centroid.
        put(1, {700, 400});
        // A target one pixel away counts as reached.
        field->boomTargets[1] = {700, 401, 0};
        field->boomArmed[1] = 0;
        field->UpdateBoom(1);
        // Reaching the circle point arms the particle and sends it back to the centroid.
        EXPECT_EQ(field->boomArmed[1], 1);
        EXPECT_EQ((float2{field->boomTargets[1].x, field->boomTargets[1].y}), c);
        // Arrived at the centroid: out to a point on the circle of radius (W / 2) P / S.
        put(2, c + float2{1, 1});
        field->boomTargets[2] = {c.x, c.y, 0};
        field->boomArmed[2] = 1;
        r = field->rng;
        field->UpdateBoom(2);
        a = r() % 628;
        B = c + float2{std::cos(a * 0.01f), std::sin(a * 0.01f)} * (width / 2 * PS);
        EXPECT_EQ(field->boomArmed[2], 0);
        EXPECT_NEAR(dist({field->boomTargets[2].x, field->boomTargets[2].y}, B), 0, 1e-2);
    }
}

// ---- gravity (mode 2)
// ----------------------------------------------------------------------------------------

TEST_F(FlatModeTest, GravityCasesMoveAsWritten) {
    {
        SCOPED_TRACE("one finger: a swirl whose sense depends on the index parity");
        enter(2, {{600, 300}}, 100);
        for (int i : {0, 1, 60, 99}) {
            put(i, {700, 450}, {1, 1});
            field->UpdateGrav(i);
            const float2 d = t(0) - float2{700, 450};
            // A pull that falls off with squared distance, softened by 100 so it stays finite on
            // the finger.
            const float f = 10 / (d.x * d.x + d.y * d.y + 100);
            // Even and odd indices rotate d in opposite senses, mixed with the radial part.
            const float2 w = i % 2 == 0 ? float2{d.y + d.x, d.y - d.x} : float2{d.x - d.y, d.x + d.y};
            // float(4 * i / 100) is integer division: 0 for i = 0 and 1, 2 for i = 60, 3 for i =
            // 99.
            const float2 v = float2{1, 1} + w * (-f * (D() / 100 + float(4 * i / 100)) * k());
            expectMoved(i, {700, 450}, v, 0.9f, "i " + std::to_string(i));
        }
        // 1279 + 20 leaves the screen.
        put(5, {1279, 300}, {20, 0});
        EngineRandom r = field->rng;
        field->UpdateGrav(5);
        // The new place is drawn x first, then y, within the screen.
        const float x = float(r() % 1280), y = float(r() % 720);
        EXPECT_EQ(xy(head(5)), (float2{x, y})) << "left the screen: a random place";
        EXPECT_EQ(xy(tail(5)), (float2{x, y}));
    }
    {
        SCOPED_TRACE("three fingers: around the mean of the fingers, scaled by 5 P / S");
        enter(2, {{300, 200}, {900, 200}, {640, 600}}, 100);
        // Three fingers use the exact mean of their points, not the rounded centroid.
        const float2 g = (t(0) + t(1) + t(2)) / 3;
        put(30, {200, 600});
        field->UpdateGrav(30);
        const float2 d = g - float2{200, 600};
        const float f = 10 / (d.x * d.x + d.y * d.y + 100);
        const float2 w{d.y * f - d.x * f, -d.y * f - d.x * f};
        // The gravity strength is scaled by 5 P / S, so wider finger spreads swirl harder.
        const float scale =
            (D() / 100 + float(4 * 30 / 100)) * 5 * field->touchPerimeter / field->screenPerimeter;
        expectMoved(30, {200, 600}, w * (-scale * k()), 0.9f, "");
    }
    {
        SCOPED_TRACE("four fingers: caught by the finger, sent to the centroid; every fifth keeps its tail");
        enter(2, {{300, 200}, {900, 200}, {900, 500}, {300, 500}}, 100);
        put(6, {100, 100});
        // Particle 6 belongs to finger 6 % 4 = 2.
        field->UpdateGrav(6);
        const float2 d = t(2) - float2{100, 100};
        // Pulled by d x 100 / (|d|^2 + 100), almost the full distance when close and weak far
        // away.
        expectMoved(6, {100, 100}, d * (100 / (d.x * d.x + d.y * d.y + 100) * k()), 0.98f, "");
        for (int i : {1, 5}) {
            // Particles 1 and 5 both sit 3 px from finger 1 (1 % 4 and 5 % 4).
            put(i, t(i % 4) + float2{3, 0});
            field->UpdateGrav(i);
            EXPECT_EQ(xy(head(i)), C());
            // Only every fifth particle keeps its tail, leaving a streak to the centroid.
            if (i % 5 == 0)
                EXPECT_NE(xy(tail(i)), C()) << "a streak to the centroid";
            else
                EXPECT_EQ(xy(tail(i)), C());
        }
    }
    {
        SCOPED_TRACE("five fingers: a constant pull to finger i mod 5");
        enter(2, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}}, 100);
        put(8, {50, 650}, {2, 2});
        // Particle 8 is pulled to finger 8 % 5 = 3.
        field->UpdateGrav(8);
        expectMoved(8, {50, 650}, float2{2, 2} + kick(float2{50, 650} - t(3), -D() / 1000), 0.985f, "");
    }
}

TEST_F(FlatModeTest, GravityTwoFingersSwirlEvenAndOddParticlesInOppositeSenses) {
    enter(2, {{400, 360}, {880, 360}}, 1000);
    // Angular momentum of each particle's velocity about its own finger after a few frames.
    for (int n = 0; n < 5; ++n)
        frame(20);
    int even = 0, odd = 0, evenTurning = 0, oddTurning = 0;
    for (int i = 0; i < 1000; ++i) {
        const float2 r = xy(head(i)) - t(i % 2);
        const float3 v = field->power[i];
        // The 2D cross product of the offset from the finger and the velocity: positive for
        // anticlockwise turning.
        const float turn = r.x * v.y - r.y * v.x;
        if (i % 2 == 0) {
            ++even;
            evenTurning += turn > 0;
        } else {
            ++odd;
            oddTurning += turn < 0;
        }
    }
    // At least nine in ten must turn the expected way; a few may sit in transient states.
    EXPECT_GT(evenTurning, even * 9 / 10) << "even particles turn anticlockwise around finger 0";
    EXPECT_GT(oddTurning, odd * 9 / 10) << "odd particles turn clockwise around finger 1";
}

TEST_F(FlatModeTest, GravityTwoFingersRestartOutOfBoundsParticlesAtTheirFinger) {
    enter(2, {{400, 360}, {880, 360}});
    // Landscape: x is bounded by the screen, y reaches from m - M to M, beyond the screen.
    struct Case {
        float2 at;
        bool restarts;
    };
    // With m = 720 and M = 1280, y may run from -560 to 1280: 1000 and -400 stay, -3 in x, 1300
    // and -600 in y restart.
    for (Case c : {Case{{100, 1000}, false}, Case{{100, -400}, false}, Case{{-3, 300}, true},
                   Case{{100, 1300}, true}, Case{{100, -600}, true}}) {
        put(3, c.at);
        EngineRandom r = field->rng;
        field->UpdateGrav(3);
        // Particle 3 is odd, so it restarts on finger 1.
        EXPECT_EQ(xy(head(3)) == t(1), c.restarts) << c.at.x << ", " << c.at.y;
        if (!c.restarts) continue;
        const float a = float((r() % 628) * 0.01);
        // The restart velocity has speeds from D / 800 up to D / 800 + D / 400 - 1 with jittered
        // angles, not negated and scaled by k.
        const float sx = D() / 800 + float(r() % int(D() / 400));
        const float ax = a + float((r() % 31 - 15) * 0.01);
        const float sy = D() / 800 + float(r() % int(D() / 400));
        const float ay = a + float((r() % 31 - 15) * 0.01);
        expectPower(3, {k() * sx * std::cos(ax), k() * sy * std::sin(ay)}, "restart velocity");
    }
}

TEST_F(FlatModeTest, GravityTwoFingersSwirlAroundTheOwnFingerAndKickOffANearFinger) {
    // Even particles circle finger 0, odd ones finger 1 the other way (push -w x r / 10, damping 0.92); a
    // particle that then lies within D / 30 of finger 0, or else of finger 1, is kicked off it by D / 100.
    enter(2, {{400, 360}, {880, 360}}, 100);
    struct Case {
        int i;
        float2 at, v;
        int kickedOff; // the finger within D / 30 after the move, -1 for none
    };
    for (Case c :
         {Case{0, {300, 200}, {1, -2}, -1}, Case{1, {1000, 500}, {0, 0}, -1}, Case{2, {420, 370}, {0, 0}, 0},
          Case{4, {865, 385}, {0.5f, 0}, 1}, Case{3, {385, 345}, {0, 0}, 0}}) {
        const std::string what = "i " + std::to_string(c.i);
        put(c.i, c.at, c.v);
        field->UpdateGrav(c.i);
        // The particle's own finger is its index parity.
        const int j = c.i % 2;
        const float2 d = t(j) - c.at;
        const float r = length(d), g = 10 / (r * r + 100);
        // Even particles turn one way around finger 0, odd ones the other way around finger 1.
        const float2 w = j == 0 ? float2{-d.y, d.x} * g : float2{d.y, -d.x} * g;
        const float2 v = c.v + w * (-r * 0.1f * k());
        const float2 moved = c.at + v;
        float2 after = v * 0.92f;
        // D / 30 is about 49 px on a 1280 x 720 screen; finger 0 is checked before finger 1.
        if (c.kickedOff >= 0) {
            ASSERT_LT(dist(moved, t(c.kickedOff)), D() / 30) << what;
            // The push-off adds to the already damped velocity.
            after = after + kick(moved - t(c.kickedOff), D() / 100);
        } else {
            ASSERT_GE(dist(moved, t(0)), D() / 30) << what;
            ASSERT_GE(dist(moved, t(1)), D() / 30) << what;
        }
        expectHead(c.i, moved, what, close);
        expectPower(c.i, after, what, close);
        EXPECT_EQ(xy(tail(c.i)), c.at) << what;
    }
}

// ---- linear (mode 4) ------------------------------------------------------------------------------------

TEST_F(FlatModeTest, LinearCasesMoveAndColourAsWritten) {
    {
        SCOPED_TRACE("one finger: swirl; on the finger: scatter with a palette colour");
        enter(4, {{600, 300}}, 100);
        for (int i : {0, 1}) {
            put(i, {800, 500}, {1, 0});
            field->UpdateLinear(i);
            const float2 d = t(0) - float2{800, 500};
            // The softening 2D keeps f finite on the finger; the parity sign of g sets the swirl's
            // sense.
            const float f = 10 / (d.x * d.x + d.y * d.y + 2 * D()), g = i % 2 == 0 ? f : -f;
            const float2 v =
                float2{1, 0} - float2{-f * d.x - g * d.y, g * d.x - f * d.y} * (D() * 0.01f * k());
            expectMoved(i, {800, 500}, v, 0.85f, "i " + std::to_string(i));
        }
        // The palette index is offset by this cursor.
        field->paletteCursor = -1; // as OnSecond leaves it after palette entry 0
        put(7, t(0) + float2{2, 2});
        // Particle 7's head colour, with alpha 0.2 to show it is reset.
        colors[14] = {0, 0, 0, 0.2f};
        EngineRandom r = field->rng;
        field->UpdateLinear(7);
        const int a = r() % 628;
        // Speed from 0 up to just under int(0.06 D), drawn after the angle.
        const float speed = float((r() % 1000) * 0.001 * int(D() * 0.06f));
        const float2 v{std::cos(a * 0.01f) * speed, std::sin(a * 0.01f) * speed};
        expectMoved(7, t(0) + float2{2, 2}, v, 0.85f, "scatter");
        // Palette index (cursor + i + 20) % 20: (-1 + 7 + 20) % 20 = 6.
        const float3 p = field->palette[(-1 + 7 + 20) % 20];
        EXPECT_TRUE(sameFloat4(colors[14], {p.x, p.y, p.z, 1}));
    }
    {
        SCOPED_TRACE("two fingers: near the other finger scatter in the base colour");
        enter(4, {{400, 360}, {880, 360}}, 100);
        put(0, {640, 300}, {0, 0});
        field->UpdateLinear(0);
        const float2 d = t(0) - float2{640, 300};
        // No softening term in the two-finger swirl.
        const float f = 10 / (d.x * d.x + d.y * d.y);
        // The premise that particle 0 is far enough from finger 1 not to scatter.
        ASSERT_GE(dist(t(1), {640, 300}), f * D() * 290);
        const float2 v = float2{-f * d.x - f * d.y, f * d.x - f * d.y} * (-D() * 0.025f * k());
        expectMoved(0, {640, 300}, v, 0.9f, "");
        put(2, t(1) + float2{1, 0});
        field->UpdateLinear(2);
        // Particle 2's head colour takes the base colour at full alpha.
        EXPECT_EQ(colors[4].w, 1);
        EXPECT_EQ(colors[4].x, field->baseColor.x);
    }
    {
        SCOPED_TRACE("three fingers: a swirl around the centroid that pulses with |sin(tick x 200)|");
        enter(4, {{300, 200}, {900, 200}, {640, 600}}, 100);
        struct Case {
            int i;
            float tick;
            float2 at;
            float3 v;
        };
        for (Case c : {Case{0, 0.0042f, {100, 650}, {1, 2, 0.5f}}, Case{5, 0.0042f, {1000, 100}, {0, 0, -1}},
                       Case{7, 0.0125f, {700, 300}, {0, 0, 0}}}) {
            const std::string what = "i " + std::to_string(c.i);
            // tick 0.0042 gives sin 0.84, a pulse of about 0.745; tick 0.0125 gives sin 2.5, about
            // 0.598.
            field->tick = c.tick;
            put(c.i, c.at, {c.v.x, c.v.y});
            field->power[c.i].z = c.v.z;
            field->UpdateLinear(c.i);
            const float pulse = std::fabs(std::sin(c.tick * 200));
            const float2 d = (C() - c.at) * pulse;
            const float f = 10 / (d.x * d.x + d.y * d.y + D());
            const float2 w{-f * d.x - f * d.y, f * d.x - f * d.y};
            // The scale is written as the rule writes it; P / D times D leaves 0.015 P k.
            const float2 v = float2{c.v.x, c.v.y} - w * ((field->touchPerimeter / D()) * D() * 0.015f * k());
            expectMoved(c.i, c.at, v, 0.97f, what, close);
            // Only the depth velocity of 0.5 or -1 shows this; it is damped with the rest.
            EXPECT_NEAR(field->power[c.i].z, c.v.z * 0.97f, 1e-6)
                << what << ": the depth velocity is damped too";
        }
    }
    {
        SCOPED_TRACE("four fingers: the first third jitters in the base colour, the rest circles");
        // Exactly the first N / 3 particles in whole numbers jitter (33 of 99, and 33 of 100): with a white
        // base colour they alone turn grey, the others take darker palette colours.
        for (int n : {99, 100}) {
            enter(4, {{300, 200}, {900, 200}, {900, 500}, {300, 500}}, n);
            field->baseColor = {1, 1, 1};
            // Colours start black; a jittering particle blends towards the white base by fc =
            // deltaMs / 1000, so all three channels end at exactly fc.
            const float fc = field->deltaMs / 1000;
            int jittering = 0, last = -1;
            for (int i = 0; i < n; ++i) {
                colors[2 * i] = {0, 0, 0, 1};
                field->UpdateLinear(i);
                if (colors[2 * i].x == fc && colors[2 * i].y == fc && colors[2 * i].z == fc) {
                    ++jittering;
                    last = i;
                }
            }
            EXPECT_EQ(jittering, 33) << n;
            EXPECT_EQ(last, 32) << n;
        }
        enter(4, {{300, 200}, {900, 200}, {900, 500}, {300, 500}}, 99);
        put(32, {640, 360});
        colors[64] = {0, 0, 0, 1};
        EngineRandom r = field->rng;
        field->UpdateLinear(32);
        // The last jittering index gets a random kick of D x 0.00005, damping 0.94.
        expectMoved(32, {640, 360}, randomKick(r, D() * 0.00005f), 0.94f, "i 32");
        const float fc = field->deltaMs / 1000;
        EXPECT_NEAR(colors[64].x, field->baseColor.x * fc, 1e-6);

        field->particleKind[33] = 1;
        put(33, {640, 360});
        colors[66] = {0, 0, 0, 1};
        r = field->rng;
        field->UpdateLinear(33);
        // The circling strength pulses with |sin(tick x 0.02 x i)|.
        const float sn = std::fabs(std::sin(field->tick * 0.02f * 33));
        // q runs from -0.075 to -0.124, so the kick pulls towards the finger.
        const float q = float((r() % 50 + 75) * -0.001);
        const float P = field->touchPerimeter;
        const float2 v = kick(float2{640, 360} - s(1), sn * D() * 0.005f * (P / D()) * q);
        expectMoved(33, {640, 360}, v, 0.94f, "i 33");
        // The palette offset is 4 (i % 5); for i = 33 that is 4 x 3 = 12.
        const float3 pc = field->palette[(field->paletteCursor + 4 * 3 + 20) % 20];
        EXPECT_NEAR(colors[66].x, pc.x * fc, 1e-6) << "palette shifted by 4 (i mod 5)";
    }
    {
        SCOPED_TRACE("five fingers: a spiral around the centroid");
        enter(4, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}}, 100);
        const float2 c = C();
        for (int i : {10, 11}) {
            put(i, {800, 300});
            field->UpdateLinear(i);
            const float r = dist({800, 300}, c);
            // Angle from the centroid to the particle, turned by 5 r / D one way or the other by
            // parity, plus 0.2 pi i / 100.
            const float a = std::atan2(300 - c.y, 800 - c.x) + (i % 2 == 0 ? 5 * r / D() : -5 * r / D()) +
                            0.2f * pi * float(i) / 100;
            expectMoved(i, {800, 300}, float2{std::cos(a), std::sin(a)} * (D() * 0.001f * k()), 0.96f, "");
        }
    }
}

TEST_F(FlatModeTest, LinearDrawsRaysPointingAwayFromTheCentre) {
    enter(4, {{300, 200}}, 2000);
    for (int n = 0; n < 3; ++n)
        frame(16);
    const float2 centre{width / 2, height / 2};
    // The ray length that the test expects from the particle size, worked out once here.
    const float L = D() / (80 / ((10 - (11 / field->particleSize * 0.5f + 0.5f)) * 0.5f));
    int rays = 0;
    for (int i = 0; i < 2000; ++i) {
        const float2 h = xy(head(i)), ray = xy(tail(i)) - h;
        // Heads wrapped this frame have head and tail together; they are not counted.
        if (length(ray) < 1e-3f) continue; // wrapped this frame
        ++rays;
        EXPECT_NEAR(length(ray), L, 1e-2) << i;
        // The cross product near zero makes the ray collinear with the line from the centre.
        EXPECT_NEAR(ray.x * (h - centre).y - ray.y * (h - centre).x, 0, 1e-2f * length(h - centre) * L) << i;
        // A positive dot product puts the tail farther from the centre than the head.
        EXPECT_GT(ray.x * (h - centre).x + ray.y * (h - centre).y, 0) << i << " points away from the centre";
        EXPECT_TRUE(sameFloat4(colors[2 * i + 1], {})) << "transparent tail";
    }
    // Most of the 2000 particles must carry a ray.
    EXPECT_GT(rays, 1900);
    // A half-width of 0 gives no ray rather than an infinite one.
    field->setParticleSize(0);
    // With size 0 the length formula divides by zero; the tails must still be finite.
    frame(16);
    for (int i = 0; i < 2000; ++i)
        ASSERT_TRUE(finite4(tail(i))) << i;
}

TEST_F(FlatModeTest, LinearFiveFingersSendLeavingParticlesToTheCentroidInsteadOfWrapping) {
    enter(4, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}}, 10);
    // A head at 1279 with x velocity 30 leaves the screen on the next frame.
    positions[0] = {1279, 100, 0, 0};
    field->power[0] = {30, 0, 0};
    frame(16);
    EXPECT_EQ(xy(head(0)), C());
    EXPECT_EQ(xy(tail(0)), C());

    enter(4, {{300, 200}}, 10);
    positions[0] = {1279, 100, 0, 0};
    field->power[0] = {30, 0, 0};
    frame(16);
    // With one finger the same particle wraps to x = 0 instead.
    EXPECT_EQ(head(0).x, 0) << "other counts wrap";
}

// ---- the colour step and the drift
// ---------------------------------------------------------------------------

TEST_F(FlatModeTest, ColourStepBlendsTowardsTheBaseColourInModesZeroToTwo) {
    for (int mode : {0, 1, 2}) {
        enter(mode, {{600, 300}}, 10);
        colors[0] = {0, 0.5f, 1, 0.25f};
        // A 20 ms frame gives a blend fraction of 0.02 towards the base colour.
        const float fc = 20.0f / 1000;
        frame(20);
        const float3 b = field->baseColor;
        // Red starts at 0, so it ends at base x fc.
        EXPECT_NEAR(colors[0].x, b.x * fc, 1e-6) << mode;
        EXPECT_NEAR(colors[0].y, 0.5f * (1 - fc) + b.y * fc, 1e-6) << mode;
        EXPECT_EQ(colors[0].w, 0.25f) << "alpha kept";
        EXPECT_TRUE(sameFloat4(colors[1], colors[0])) << "tail colour copies the head colour";
    }
}

TEST_F(FlatModeTest, WithoutFingersTheFlatModesDriftAndTheWaveWrapsInItsSquare) {
    enter(0, {{600, 300}}, 10);
    // The frame after touchUp takes in the release before the particles are placed.
    touchUp();
    frame(20);
    positions[0] = {100, 100, 0, 0};
    field->power[0] = {0, 0, 0};
    positions[2] = {1279.9f, 100, 0, 0};
    // power[1] belongs to particle 1, whose head is positions[2].
    field->power[1] = {5, 0, 0};
    EngineRandom r = field->rng;
    frame(20);
    // Two draws in the rule's order, x then y, for the drift of particle 0.
    const float r1 = float(r() % 10001 - 5000), r2 = float(r() % 10001 - 5000);
    const float2 v = unit({r1, r2}) * (field->maxSide / 38400 * k());
    expectHead(0, float2{100, 100} + v, "drift");
    expectPower(0, v * 0.99f, "drift damping");
    // 1279.9 + 5 passes the longer side of 1280 and wraps to a small x.
    EXPECT_LT(head(1).x, 10) << "wave: wrapped past the longer side";
}

// ---- electric (mode 3)
// -------------------------------------------------------------------------------------

namespace {
// Bolts as written into the extra lines: each a chain of segments whose first one starts on a finger.
struct Bolts {
    // Counts over the extra lines: segments, chains begun on a finger, segments that neither
    // continue nor start on a finger, and a first segment off every finger.
    int segments = 0, chains = 0, broken = 0, unanchored = 0;
};
// A segment that continues the previous one counts in no bucket, even when it also starts on a
// finger.
Bolts readBolts(const StarVertex& f, std::span<const float2> fingers) {
    Bolts b;
    b.segments = f.extraLineCount;
    for (int s = 0; s < f.extraLineCount; ++s) {
        const int line = f.particleNumber + s;
        const float4 start = f.positionBuffer[2 * line];
        const bool onFinger = std::any_of(fingers.begin(), fingers.end(),
                                          [&](float2 p) { return p.x == start.x && p.y == start.y; });
        // Line - 1's end is the tail element just before this line's head element.
        const bool continues = s > 0 && sameFloat4(start, f.positionBuffer[2 * line - 1]);
        if (onFinger && !continues) {
            ++b.chains;
        } else if (!continues) {
            ++b.broken;
        }
        if (s == 0 && !onFinger) ++b.unanchored;
    }
    return b;
}
} // namespace

TEST_F(FlatModeTest, ElectricBoltsAreConnectedPolylinesFromTheFingersAndNeverExceedTheExtraLines) {
    struct Case {
        std::vector<float2> fingers;
        int particles;
    };
    const std::vector<Case> cases = {
        {{{640, 360}}, 40000},
        {{{500, 360}, {800, 360}}, 40000},
        {{{500, 300}, {800, 300}, {640, 500}}, 40000},
        {{{300, 200}, {900, 200}, {900, 500}, {300, 500}}, 40000},
        {{{300, 200}, {900, 200}, {900, 500}, {300, 500}, {640, 360}}, 40000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fingers.size()) + " fingers");
        startField(c.particles);
        field->setPlayMode(3);
        // Touches are written directly, previous equal to current, so the fingers are down without
        // motion.
        field->touch->count = int(c.fingers.size());
        for (std::size_t j = 0; j < c.fingers.size(); ++j)
            field->touch->current[j] = field->touch->previous[j] = c.fingers[j];
        field->touch->ended = false;
        field->TouchBegan();
        int most = 0;
        for (int n = 0; n < 12; ++n) {
            frame(16);
            // Bolts must never write past the extra-line capacity.
            ASSERT_LE(field->extraLineCount, StarVertex::extraLineCapacity);
            most = std::max(most, field->extraLineCount);
            const Bolts b = readBolts(*field, c.fingers);
            EXPECT_EQ(b.broken, 0) << "every segment starts where the previous one ended or on a finger";
            EXPECT_EQ(b.unanchored, 0);
            for (int s = 0; s < field->extraLineCount; ++s) {
                const int line = field->particleNumber + s;
                ASSERT_TRUE(finite4(positions[2 * line + 1]));
                // Both ends of a segment must share one alpha.
                ASSERT_EQ(colors[2 * line].w, colors[2 * line + 1].w) << "both ends in one colour";
            }
        }
        EXPECT_GT(most, 0) << "bolts are drawn";
    }
}

TEST_F(FlatModeTest, ElectricOneFingerBoltReachesTheParticleInSegmentsOfAHundredthOfTheDiagonal) {
    enter(3, {{640, 360}}, 1);
    // A particle 0.2 D from the finger; seed the draw so that the bolt is certain to be struck.
    const float2 at{640 + 0.205f * D(), 360};
    for (int attempt = 0; attempt < 50; ++attempt) {
        put(0, at);
        field->extraLineCount = 0;
        EngineRandom r = field->rng;
        // The first draw decides the strike: a bolt only when the distance is below draw % int(0.8
        // D).
        const int draw = r();
        field->UpdateLightning(0);
        if (0.205f * D() >= float(draw % int(0.8f * D()))) {
            EXPECT_EQ(field->extraLineCount, 0) << "no bolt when the draw falls short";
            continue;
        }
        // 0.205 D / 0.01 D = 20.5, truncated to 20.
        ASSERT_EQ(field->extraLineCount, 20) << "(int)(0.205 D / 0.01 D) segments";
        const int first = field->particleNumber;
        EXPECT_TRUE(sameFloat4(positions[2 * first], {640, 360, 0, 0}));
        // The test expects segment 1 one hundredth of D along x within 0.01 px.
        EXPECT_NEAR(positions[2 * first + 1].x, 640 + 0.01f * D(), 1e-2) << "segment 1 without jitter";
        const float4 last = positions[2 * (first + 19) + 1];
        // The last end may miss the head by the unfinished half step plus jitter.
        EXPECT_NEAR(last.x, at.x, 0.0015f * D() + 0.01f * D() + 1);
        const float3 p12 = field->palette[12];
        // One-finger bolts start in palette entry 12 at alpha 0.3.
        EXPECT_TRUE(sameFloat4(colors[2 * first], {p12.x, p12.y, p12.z, 0.3f}));
        return;
    }
    FAIL() << "no bolt in 50 tries";
}

TEST_F(FlatModeTest, ElectricOneFingerMeasuresTheHeadAfterItsWrap) {
    // A head just off the left edge wraps to the right edge, 150 px from the finger: the bolt's segments and
    // the pull towards the finger are those of the wrapped head (unwrapped, it would be almost the width away
    // and pulled the other way).
    enter(3, {{width - 150, 360}}, 1);
    for (int attempt = 0; attempt < 50; ++attempt) {
        // The head sits 1 px off the left edge, so it wraps before anything is measured.
        put(0, {-1, 360});
        field->extraLineCount = 0;
        EngineRandom r = field->rng;
        const int draw = r();
        field->UpdateLightning(0);
        // Only attempts in which 150 px falls short of the draw strike.
        if (150 >= float(draw % int(0.8f * D()))) continue;
        EXPECT_LT(field->power[0].x, 0) << "pulled left, towards the finger";
        EXPECT_EQ(field->extraLineCount, int(150 / (0.01f * D()))) << "segments of 0.01 D over 150 px";
        return;
    }
    FAIL() << "no bolt in 50 tries";
}

TEST_F(FlatModeTest, ElectricColoursStruckParticlesAndLeavesThemWhenTheExtraLinesAreUsedUp) {
    enter(3, {{300, 200}, {900, 200}, {900, 500}, {300, 500}}, 10);
    // 0.105 D from finger 2 gives 10 segments.
    const float2 at = t(2) + float2{0.105f * D(), 0};
    put(0, at);
    colors[0] = colors[1] = {0, 0, 0, 0.1f};
    EngineRandom r = field->rng;
    field->extraLineCount = 0;
    field->UpdateLightning(0);
    // These two draws are consumed only to keep the replay in step; they are not compared.
    r(), r(); // the re-entry point is drawn whether it is used or not
    ASSERT_EQ(field->extraLineCount, 10) << "(int)(0.105 D / 0.01 D) segments";
    const float3 p = field->palette[8], seg = field->palette[6];
    // The struck particle takes palette 8 at alpha 0.7, its bolt palette 6 at alpha 0.3.
    EXPECT_TRUE(sameFloat4(colors[0], {p.x, p.y, p.z, 0.7f})) << "the struck particle";
    EXPECT_TRUE(sameFloat4(colors[1], colors[0]));
    EXPECT_TRUE(sameFloat4(colors[2 * field->particleNumber], {seg.x, seg.y, seg.z, 0.3f})) << "the bolt";

    // With the extra lines used up: no segment, no colour, the motion all the same.
    put(1, at);
    colors[2] = colors[3] = {0, 0, 0, 0.1f};
    // Full capacity leaves no room for a segment, so the strike draws nothing and colours nothing.
    field->extraLineCount = StarVertex::extraLineCapacity;
    field->UpdateLightning(1);
    EXPECT_EQ(field->extraLineCount, StarVertex::extraLineCapacity);
    EXPECT_EQ(colors[2].w, 0.1f);
    // The particle still moves, so the motion does not depend on room for a bolt.
    EXPECT_NE(xy(head(1)), at);
}

// Two, three and five fingers one particle at a time: which finger strikes, the bolt's segments (replayed
// from a copy of the generator), the colours, and the motion after it.
TEST_F(FlatModeTest, ElectricTwoFingersPullTowardsFingerZeroAndPushOffFingerOne) {
    enter(3, {{400, 360}, {880, 360}}, 100);
    // A starting colour distinct from every palette entry.
    const float4 was{0.2f, 0.4f, 0.6f, 0.5f};
    struct Case {
        int i;
        float2 at;
        int finger; // the nearest finger, -1 when neither is within 0.3 D
        bool jumps; // within 0.02 D of finger 0: thrown onto finger 1
        const char* what;
    };
    const Case cases[] = {
        {0, {520, 300}, 0, false, "nearest finger 0: a bolt, pulled in, towards palette 12"},
        {1, {800, 420}, 1, false, "nearest finger 1: a bolt, pushed off, towards palette 0"},
        {2, {410, 365}, 0, true, "on finger 0: thrown onto finger 1"},
        {7, {100, 650}, 0, false, "finger 0 at 0.28 D: still in reach"},
        {3, {100, 700}, -1, false, "out of reach: a small wide kick, no colour"},
        {5, {-10, 300}, 1, false, "off the screen: back on finger i mod 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.i, c.at, {1, -1});
        field->power[c.i].z = 0.4f;
        colors[2 * c.i] = was;
        // An impossible tail colour shows whether the rule copies the head colour to the tail.
        colors[2 * c.i + 1] = {9, 9, 9, 9};
        // Cleared so the bolt starts at the first extra line.
        field->extraLineCount = 0;
        EngineRandom r = field->rng;
        field->UpdateLightning(c.i);

        const bool off = c.at.x < 0 || c.at.x > width || c.at.y < 0 || c.at.y > height;
        // Off the screen, the particle restarts on finger i % 2 before anything else.
        const float2 h = off ? t(c.i % 2) : c.at;
        float2 v{1, -1};
        if (c.finger < 0) {
            // 0.3 D is about 440 px on a 1280 x 720 screen; the case at (100, 700) lies about 453
            // px from finger 0.
            ASSERT_GE(dist(h, t(0)), 0.3f * D());
            ASSERT_GE(dist(h, t(1)), 0.3f * D());
            v = v + wideKick(r, -0.00001f * D());
            expectMoved(c.i, h, v, 0.99f, "", close);
            EXPECT_EQ(field->extraLineCount, 0);
            expectColour(colors[2 * c.i], was, "colour untouched");
        } else {
            const int f = c.finger;
            ASSERT_LT(dist(h, t(f)), dist(h, t(1 - f)));
            ASSERT_LT(dist(h, t(f)), 0.3f * D());
            const float3 pc = field->palette[f == 0 ? 12 : 0];
            // Alpha grows along the bolt as 0.3 s / nf, faint at the finger.
            const int n = expectBolt(r, t(f), h, dist(h, t(f)), 0.01f, 0, [&](int s, float nf) {
                return float4{pc.x, pc.y, pc.z, 0.3f * float(s) / nf};
            });
            EXPECT_EQ(field->extraLineCount, n);
            // Towards finger 0, away from finger 1.
            v = v + kick(t(f) - h, (f == 0 ? 0.0001f : -0.0001f) * D());
            expectPower(c.i, v * 0.99f, "", close);
            if (c.jumps) {
                // Within 0.02 D of finger 0 the particle is thrown onto finger 1, head and tail
                // together.
                ASSERT_LT(dist(h, t(0)), 0.02f * D());
                EXPECT_EQ(xy(head(c.i)), t(1));
                EXPECT_TRUE(sameFloat4(tail(c.i), head(c.i)));
            } else {
                expectHead(c.i, h + v, "", close);
                EXPECT_EQ(xy(tail(c.i)), h);
            }
            // The colour blends towards the finger's palette entry by deltaMs / 300, e.g. 20 / 300
            // per frame.
            const float4 colour = blended(was, pc, field->deltaMs / 300);
            expectColour(colors[2 * c.i], colour, "head colour");
            expectColour(colors[2 * c.i + 1], colour, "tail colour");
        }
        // The depth velocity 0.4 is damped by 0.99 too.
        EXPECT_NEAR(field->power[c.i].z, 0.4f * 0.99f, 1e-6) << "all of the velocity is damped";
    }
}

TEST_F(FlatModeTest, ElectricThreeFingersStrikeOneParticleInTenAndSwirlItAroundTheCentroid) {
    enter(3, {{300, 200}, {900, 200}, {640, 600}}, 100);
    const float4 was{0.2f, 0.4f, 0.6f, 0.5f};
    const float PS = field->touchPerimeter / field->screenPerimeter;
    struct Case {
        int i;
        float2 at;
        bool chance; // the third draw is a multiple of 10
        int finger;  // the finger that strikes, -1 for none
        const char* what;
    };
    const Case cases[] = {
        {0, {1000, 260}, true, 1, "struck from finger 1 in palette 6, swirled"},
        {1, {1000, 260}, false, -1, "no strike: a small wide kick"},
        {2, {1300, 100}, false, -1, "off the screen: to a random point, no strike"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.i, c.at, {1, -1});
        field->power[c.i].z = 0.4f;
        colors[2 * c.i] = was;
        colors[2 * c.i + 1] = was;
        field->extraLineCount = 0;
        // The third draw of the step is the three-finger strike chance.
        arrangeChance(2, c.chance);
        EngineRandom r = field->rng;
        field->UpdateLightning(c.i);

        // Replays the re-entry point, then the chance, in the rule's order.
        const int rx = r(), ry = r(); // the re-entry point, drawn whether used or not
        r();                          // the chance
        const bool off = c.at.x < 0 || c.at.x > width || c.at.y < 0 || c.at.y > height;
        const float2 h = off ? float2{float(rx % 1280), float(ry % 720)} : c.at;
        float2 v{1, -1};
        if (c.finger >= 0) {
            for (int j = 0; j < 3; ++j)
                ASSERT_LE(dist(h, t(c.finger)), dist(h, t(j)));
            // Three-finger bolts reach up to 0.7 D.
            ASSERT_LT(dist(h, t(c.finger)), 0.7f * D());
            // Palette entry 1 + 5 x finger: 6 for finger 1.
            const float3 pc = field->palette[1 + 5 * c.finger];
            const int n = expectBolt(r, t(c.finger), h, dist(h, t(c.finger)), 0.01f, 0, [&](int, float) {
                return float4{pc.x, pc.y, pc.z, 0.3f};
            });
            ASSERT_GT(n, 0);
            EXPECT_EQ(field->extraLineCount, n);
            const float2 e = C() - h;
            const float f = 10 / (e.x * e.x + e.y * e.y + 100);
            // The swirl around the centroid, scaled by P / S.
            v = v + float2{e.y - e.x, -e.y - e.x} * (f * D() * 0.02f * PS * k());
            expectColour(colors[2 * c.i], {pc.x, pc.y, pc.z, 0.7f}, "struck: head colour");
            expectColour(colors[2 * c.i + 1], {pc.x, pc.y, pc.z, 0.7f}, "struck: tail colour");
        } else {
            v = v + wideKick(r, -0.00001f * D());
            EXPECT_EQ(field->extraLineCount, 0);
            expectColour(colors[2 * c.i], was, "colour untouched");
        }
        expectMoved(c.i, h, v, 0.98f, "", close);
        EXPECT_NEAR(field->power[c.i].z, 0.4f * 0.98f, 1e-6);
    }
}

TEST_F(FlatModeTest, ElectricFiveFingersStrikeCloseParticlesAndSwirlThemAroundTheirFinger) {
    enter(3, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}}, 100);
    const float4 was{0.2f, 0.4f, 0.6f, 0.5f};
    struct Case {
        int i;
        float2 at;
        bool chance; // the first draw is a multiple of 10
        int finger;  // the finger that strikes, -1 for none
        const char* what;
    };
    const Case cases[] = {
        {0, {840, 540}, true, 2, "struck from finger 2 in palette 8, swirled around it"},
        {1, {840, 540}, false, -1, "no strike: a wide kick outwards"},
        {3, {100, 700}, true, -1, "beyond 0.15 D of every finger: no strike"},
        {7, {-5, 400}, true, 2, "off the screen: onto finger i mod 5, a bolt of no segment"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put(c.i, c.at, {1, -1});
        field->power[c.i].z = 0.4f;
        colors[2 * c.i] = was;
        colors[2 * c.i + 1] = was;
        field->extraLineCount = 0;
        // For five fingers the first draw is the chance.
        arrangeChance(0, c.chance);
        EngineRandom r = field->rng;
        field->UpdateLightning(c.i);

        r(); // the chance
        const bool off = c.at.x < 0 || c.at.x > width || c.at.y < 0 || c.at.y > height;
        const float2 h = off ? t(c.i % 5) : c.at;
        float2 v{1, -1};
        if (c.finger >= 0) {
            for (int j = 0; j < 5; ++j)
                ASSERT_LE(dist(h, t(c.finger)), dist(h, t(j)));
            // Five-finger bolts reach only 0.15 D, with coarse jitter 0.02 D.
            ASSERT_LT(dist(h, t(c.finger)), 0.15f * D());
            // Palette entry 4 x finger: 8 for finger 2.
            const float3 pc = field->palette[4 * c.finger];
            const int n = expectBolt(r, t(c.finger), h, dist(h, t(c.finger)), 0.02f, 0, [&](int, float) {
                return float4{pc.x, pc.y, pc.z, 0.3f};
            });
            EXPECT_EQ(field->extraLineCount, n);
            const float2 e = t(c.finger) - h;
            const float f = 10 / (e.x * e.x + e.y * e.y + 100);
            v = v + float2{e.y - e.x, -e.y - e.x} * (f * D() * 0.005f * k());
            // A head restarted on its finger is at distance 0: no segment, so its colour stays as
            // it was.
            const float4 colour = n > 0 ? float4{pc.x, pc.y, pc.z, 0.7f} : was;
            expectColour(colors[2 * c.i], colour, "head colour");
            expectColour(colors[2 * c.i + 1], colour, "tail colour");
        } else {
            if (c.chance) {
                for (int j = 0; j < 5; ++j) {
                    ASSERT_GE(dist(h, t(j)), 0.15f * D()) << "out of reach of finger " << j;
                }
            }
            // A positive scale, unlike the two- and three-finger wide kicks.
            v = v + wideKick(r, 0.0001f * D());
            EXPECT_EQ(field->extraLineCount, 0);
            expectColour(colors[2 * c.i], was, "colour untouched");
        }
        expectMoved(c.i, h, v, 0.98f, "", close);
        EXPECT_NEAR(field->power[c.i].z, 0.4f * 0.98f, 1e-6);
    }
}

TEST_F(FlatModeTest, ElectricReleaseAfterAHoldBurstsFromTheFingerWhileTheCountdownRuns) {
    enter(3, {{640, 360}}, 1000);
    // A finger held 3 seconds before release.
    field->holdSeconds[0] = 3;
    touchUp();
    // Release puts the burst origin at the finger and starts a countdown of 900.
    EXPECT_EQ(field->boltStart, (float2{640, 360}));
    EXPECT_DOUBLE_EQ(field->countdowns[1], 900);
    // A particle off the screen restarts near the burst origin.
    positions[0] = {-50, -50, 0, 0};
    frame(20);
    // Restarted near the origin, within the launch spread of one frame.
    EXPECT_LT(dist(xy(head(0)), {640, 360}), 0.001f * D() * 1.5f + 20);
    EXPECT_LT(field->countdowns[1], 900);
    // 60 more frames of 20 ms, 1200 ms, run the countdown out.
    for (int n = 0; n < 60; ++n)
        frame(20);
    EXPECT_LE(field->countdowns[1], 0) << "the countdown runs out";
}

TEST_F(FlatModeTest, NearestBlockGivesEachHeadItsNearestFingerAndTheUnitVectorTowardsIt) {
    // Heads between fingers, on a tie, on a finger (a zero vector stays zero), beyond the bound of the search
    // (10^7 in squared distance: finger 0 at distance sqrt(10^7)), and off the plane (depth and w count).
    enter(3, {{100, 100}, {500, 100}, {300, 400}, {900, 600}, {1200, 100}});
    // Heads that cover between fingers, a tie, exactly on a finger, far beyond the search bound,
    // and with nonzero depth and w.
    const std::vector<float4> heads = {{300, 100, 0, 0},   {100, 100, 0, 0},  {700, 350, 0, 0},
                                       {4000, 4000, 0, 0}, {150, 90, 40, -3}, {1199.5f, 100.25f, 0, 0},
                                       {-20, 700, 2, 2}};
    for (std::size_t h = 0; h < heads.size(); ++h)
        positions[2 * h] = heads[h];
    const modes::ModeFrame frame(*field);
    // The block is computed for Count fingers and compared head by head with each particle's own
    // nearest-finger search.
    const auto check = [&]<int Count>() {
        SCOPED_TRACE(Count);
        modes::NearestBlock block;
        block.compute<Count>(*field, frame, 0, static_cast<int>(heads.size()));
        for (int i = 0; i < static_cast<int>(heads.size()); ++i) {
            const modes::ModeParticle q(*field, frame, i);
            const modes::Nearest want = q.nearestFinger<Count>();
            const float2 toward = engine_math::normalizeSmall(frame.t[want.j] - q.at());
            // holds confirms the block was computed for this exact head.
            EXPECT_TRUE(block.holds(i, q.head)) << i;
            EXPECT_EQ(block.nearestOf(i).j, want.j) << i;
            EXPECT_EQ(block.nearestOf(i).dist, want.dist) << i;
            // Exact equality: the block must give the same float bits as the per-particle path.
            EXPECT_EQ(block.towardOf(i).x, toward.x) << i;
            EXPECT_EQ(block.towardOf(i).y, toward.y) << i;
        }
        EXPECT_FALSE(block.holds(2, {700, 351, 0, 0})) << "a moved head is not the one computed";
    };
    check.operator()<1>();
    check.operator()<2>();
    check.operator()<5>();
}

// ---- HD field (mode 6)
// ------------------------------------------------------------------------------------------

TEST_F(FlatModeTest, HDFieldCasesMoveAsWritten) {
    {
        SCOPED_TRACE("one finger");
        enter(6, {{600, 300}}, 100);
        const float M = field->maxSide;
        put(3, {100, 100});
        EngineRandom r = field->rng;
        field->UpdateHD(3);
        const int draw = r();
        // Integer division: for M = 1280, 1280 / 192 = 6 and 6 / 2 = 3.
        const float q = float((int(M) / 192) / 2);
        // The multiplier runs from -q to about M / 192 - q, so the radial kick may point in or
        // out.
        const float sc = -(D() / 9600) * (float((draw % 100) * 0.01) * (M / 192) - q);
        expectMoved(3, {100, 100}, kick(float2{100, 100} - t(0), sc), 0.96f, "first half");
        // Indices 50 to 54 cover all five loop shapes, one per i % 5.
        for (int i : {50, 51, 52, 53, 54}) {
            put(i, {100, 100});
            field->UpdateHD(i);
            const float b = float(i) * 0.01f + field->phase, R = width / 2;
            const float cb = std::cos(b), sb = std::sin(b);
            const float2 offsets[5] = {{R / 5 * cb, R / 2 * cb},
                                       {R / 2 * sb, R / 5 * sb},
                                       {-R / 2 * sb, R / 5 * sb},
                                       {-R / 5 * cb, R / 2 * cb},
                                       {R / 3 * cb, R / 3 * cb}};
            // Each loop's target is the finger minus the offset.
            const float2 target = t(0) - offsets[i % 5];
            expectMoved(i, {100, 100}, kick(float2{100, 100} - target, -10 * D() / 9600), 0.95f,
                        "loop " + std::to_string(i % 5));
        }
    }
    {
        SCOPED_TRACE("two fingers: ellipses turning four times as fast as the fingers' line");
        enter(6, {{500, 300}, {800, 420}}, 100);
        put(0, {100, 100});
        field->UpdateHD(0);
        expectMoved(0, {100, 100}, kick(float2{100, 100} - C(), -D() / 2400), 0.95f, "first half");
        const float2 d01 = t(0) - t(1);
        // g grows with the squared distance between the fingers over D squared.
        const float g = field->maxSide * (d01.x * d01.x + d01.y * d01.y) / (D() * D());
        const float A = g / (field->maxSide / 384), B = g / (field->maxSide / 1920);
        const float G = g / (field->maxSide / 480);
        // The ellipses turn four times as fast as the fingers' line.
        const float h0 = 4 * std::atan2(d01.y, d01.x);
        // Arm e = i mod 5: the radii along u and v, and the turn added to h0.
        struct Arm {
            float ru, rv, turn;
        };
        const Arm arms[5] = {{A, B, pi / 2}, {B, A, -pi / 2}, {A, B, -pi / 4}, {B, A, -pi / 4}, {G, G, 0}};
        // 97 % 5 = 2 repeats arm 2 at another angle.
        for (int i : {50, 51, 52, 53, 54, 97}) {
            put(i, {100, 100});
            field->UpdateHD(i);
            const Arm arm = arms[i % 5];
            const float a = float(i) * 0.01f + field->phase;
            const float u = std::cos(a) * arm.ru, v = std::sin(a) * arm.rv, h = h0 + arm.turn;
            const float2 o{u * std::cos(h) - v * std::sin(h), u * std::sin(h) + v * std::cos(h)};
            expectMoved(i, {100, 100}, kick(float2{100, 100} - (C() - o), -(float(i) * 0.00002f + D() / 480)),
                        0.98f, "arm " + std::to_string(i % 5), close);
        }
    }
    {
        SCOPED_TRACE("five fingers: only a finger that moved pushes, along its travel");
        enter(6, {{300, 200}, {900, 200}, {900, 500}, {300, 500}, {600, 360}}, 100);
        touchMove({{300, 200}, {920, 200}, {900, 500}, {300, 500}, {600, 360}});
        frame(20); // the frame's end overwrites the previous positions
        put(1, {640, 360}, {1, 1});
        put(2, {640, 360}, {1, 1});
        // Set after the frame, so finger 1 counts as having moved 20 px right.
        field->touchPrevPoints[1] = {900, 200};
        field->UpdateHD(1);
        field->UpdateHD(2);
        // The push follows the finger's travel, along +x.
        expectMoved(1, {640, 360}, float2{1, 1} + kick(float2{900, 200} - float2{920, 200}, -D() / 480),
                    0.98f, "moved finger");
        // Particle 2's finger has not moved, so only damping applies.
        expectMoved(2, {640, 360}, {1, 1}, 0.98f, "resting finger");
    }
    {
        SCOPED_TRACE("three and four fingers: to the particle's finger, sorted for three, unsorted for four");
        enter(6, {{200, 150}, {1000, 150}, {640, 700}}, 100);
        const float PS = field->touchPerimeter / field->screenPerimeter;
        for (int i : {0, 7}) {
            field->particleKind[i] = 2;
            put(i, {640, 360});
            field->UpdateHD(i);
            // The three-finger pull, written term by term: an index term, an i % 5 term and the
            // base -D / 480.
            const float sc =
                -float(i) * (D() / 96000000) + (D() / 3200) * (100.0f / 40000) * float(i % 5) - D() / 480;
            expectMoved(i, {640, 360}, kick(float2{640, 360} - s(2), sc), 0.96f,
                        "three, i " + std::to_string(i));
        }
        enter(6, {{300, 200}, {900, 200}, {900, 500}, {300, 500}}, 100);
        const float PS4 = field->touchPerimeter / field->screenPerimeter;
        field->particleKind[3] = 0; // e = 3: from finger 0 to finger 2
        put(3, t(0) + float2{5, 5});
        field->UpdateHD(3);
        EXPECT_EQ(field->particleKind[3], 2u);
        // The four-finger pull: an index term and maxSide / 960 x P / S.
        const float s4 = -3 * (D() / 48000000) - (field->maxSide / 960) * PS4;
        expectMoved(3, t(0) + float2{5, 5}, kick(t(0) + float2{5, 5} - t(2), s4), 0.98f, "four");
        (void)PS;
    }
    {
        SCOPED_TRACE("six fingers: five arms around the centroid, damping growing with the index");
        enter(6, {{300, 200}, {640, 150}, {980, 200}, {980, 550}, {640, 600}, {300, 550}}, 100);
        // w scales with the fingers' spread; l is twice w.
        const float M = field->maxSide, w = M * field->touchPerimeter / field->screenPerimeter, l = 2 * w;
        const float turns[5] = {pi / 2, -pi / 2, -pi / 4, -pi / 4, 0};
        for (int i : {20, 41, 72, 93, 34}) {
            put(i, {100, 100});
            field->UpdateHD(i);
            // rho shrinks with the index, stretching one axis of each arm.
            const float fi = float(i), rho = 6 - 0.0001f * fi, a = fi * 0.03f + field->phase;
            const float ca = std::cos(a), sa = std::sin(a);
            const float2 uv[5] = {{ca * (w / rho), sa * w},
                                  {ca * w, sa * (w / rho)},
                                  {ca * (l / rho), sa * l},
                                  {ca * l, sa * (l / rho)},
                                  {ca * (l / (3.5f - 0.0001f * fi)), sa * (l / (0.5f + 0.0001f * fi))}};
            const int e = i % 5;
            const float b = turns[e];
            const float2 o{uv[e].x * std::cos(b) - uv[e].y * std::sin(b),
                           uv[e].x * std::sin(b) + uv[e].y * std::cos(b)};
            const float2 v = kick(float2{100, 100} - (C() - o), -fi * (M / 64000000) - D() / 640);
            // Damping grows slightly with the index.
            expectMoved(i, {100, 100}, v, 0.92f + 0.000002f * fi, "arm " + std::to_string(e));
        }
    }
    {
        SCOPED_TRACE("seven fingers: pushed off a finger, all drifting one swinging way");
        enter(6, {{200, 200}, {400, 150}, {600, 150}, {800, 200}, {800, 500}, {600, 550}, {400, 550}}, 100);
        // The drift angle swings within plus or minus pi / 2 as the phase advances.
        const float a0 = std::cos(field->phase * 0.15f) * pi / 2;
        const float2 drift = float2{std::cos(a0), std::sin(a0)} * (-D() / 3200 * k());
        put(0, t(5) + float2{3, 4});
        field->UpdateHD(0);
        // On finger 5 the push of 5 k along (3, 4) / 5 is about (3.75, 5.0), plus the drift.
        expectMoved(0, t(5) + float2{3, 4}, kick({3, 4}, 5) + drift, 0.98f, "on finger 5");
        put(1, {1000, 650});
        field->UpdateHD(1);
        expectMoved(1, {1000, 650}, drift, 0.98f, "away from the fingers");
    }
    {
        SCOPED_TRACE("ten fingers: a small loop under finger i mod 10");
        enter(6,
              {{100, 100},
               {300, 150},
               {500, 100},
               {700, 150},
               {900, 100},
               {100, 600},
               {300, 650},
               {500, 600},
               {700, 650},
               {900, 600}},
              100);
        const float M = field->maxSide, m = field->minSide;
        for (int i : {13, 97}) {
            put(i, {640, 360});
            field->UpdateHD(i);
            const float fi = float(i);
            // The loop angle is formed in double from the phase times pi plus the index, then
            // rounded.
            const float th = float(double(field->phase) * 3.14159265358979 + i);
            // Loop radii about m / 60 by m / 120, changing slightly with the index.
            const float2 o{m / (60 + 0.002f * fi) * std::cos(th), m / (120 - 0.002f * fi) * std::sin(th)};
            const float2 v = kick(float2{640, 360} - (t(i % 10) - o), -fi * (M / 640000000) - M / 2740);
            expectMoved(i, {640, 360}, v, 0.97f + 0.0000005f * fi, "i " + std::to_string(i));
        }
    }
    {
        SCOPED_TRACE("eight fingers: the step to the next finger in unsigned arithmetic");
        enter(
            6,
            {{200, 200}, {400, 150}, {600, 150}, {800, 200}, {800, 500}, {600, 550}, {400, 550}, {200, 500}},
            100);
        struct Case {
            int i;
            std::uint32_t from, to;
        };
        // Each case steps a particle from one sorted finger to the next as the rule computes it in
        // unsigned arithmetic.
        for (Case c : {Case{2, 1, 6}, Case{4, 0, 5}, Case{3, 1, 4}, Case{5, 6, 1}, Case{6, 4, 1}}) {
            field->particleKind[c.i] = c.from;
            put(c.i, s(int(c.from)) + float2{2, 2}, {1, 0});
            field->UpdateHD(c.i);
            EXPECT_EQ(field->particleKind[c.i], c.to) << "i " << c.i << " from " << c.from;
            const float2 start = s(int(c.from)) + float2{2, 2};
            const float fi = float(c.i);
            const float2 v =
                float2{1, 0} + kick(start - s(int(c.to)), fi * 0.00000002f + fi * (D() / 192000000) -
                                                              field->touchPerimeter / field->screenPerimeter);
            // Damping by i % 5.
            constexpr float damping[5] = {0.981f, 0.982f, 0.98f, 0.979f, 0.978f};
            // The head moves with the old velocity; the kick goes into the stored velocity only.
            expectHead(c.i, start + float2{1, 0}, "moved before the kick");
            expectPower(c.i, v * damping[c.i % 5], "");
        }
    }
}

TEST_F(FlatModeTest, HDFieldTenFingersGatherASmallFigureUnderEachFinger) {
    enter(6,
          {{100, 100},
           {300, 150},
           {500, 100},
           {700, 150},
           {900, 100},
           {100, 600},
           {300, 650},
           {500, 600},
           {700, 650},
           {900, 600}},
          5000);
    // 200 frames of 16 ms let the loops form.
    for (int n = 0; n < 200; ++n)
        frame(16);
    // Particle i circles finger i mod 10 on a loop of radius about m / 60 (x) by m / 120 (y).
    const float m = field->minSide;
    std::vector<float> d;
    for (int i = 0; i < 5000; ++i)
        d.push_back(dist(xy(head(i)), t(i % 10)));
    std::sort(d.begin(), d.end());
    // The median distance must lie on the loop, not on the finger, and not far from it.
    EXPECT_GT(d[2500], m / 120) << "median: on the loop, not on the finger";
    EXPECT_LT(d[2500], m / 30) << "median";
    EXPECT_LT(d[4500], m / 20) << "nine in ten";
}

// Six and ten fingers work out their figure points a block of particles at a time: the frame's loop, started
// at an index that is no multiple of the arm or finger cycle and crossing block ends, must move every
// particle exactly as its own step does.
TEST_F(FlatModeTest, HDFieldBlocksMoveEachParticleAsItsOwnStep) {
    for (const int fingers : {6, 10}) {
        SCOPED_TRACE(fingers);
        startField(300);
        field->setPlayMode(6);
        touchRing(fingers);
        for (int n = 0; n < 5; ++n)
            frame(20);
        // Snapshot so the same start can be replayed one particle at a time.
        const std::vector<float4> startPositions = positions;
        const std::vector<float3> startPower(field->power, field->power + 300);

        // The block loop starts at 3, no multiple of the arm or finger cycle.
        modes::runHDField(*field, 3, 300);
        const std::vector<float4> byBlocks = positions;
        const std::vector<float3> powerByBlocks(field->power, field->power + 300);

        // Restores positions and velocities for the per-particle replay.
        positions = startPositions;
        std::copy(startPower.begin(), startPower.end(), field->power);
        for (int i = 3; i < 300; ++i)
            field->UpdateHD(i);
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(sameFloat4(positions[2 * i], byBlocks[2 * i])) << "head " << i;
            ASSERT_TRUE(sameFloat4(positions[2 * i + 1], byBlocks[2 * i + 1])) << "tail " << i;
            // Exact equality, so the block path must reproduce each particle's own arithmetic bit
            // for bit.
            ASSERT_EQ(field->power[i].x, powerByBlocks[i].x) << i;
            ASSERT_EQ(field->power[i].y, powerByBlocks[i].y) << i;
        }
    }
}

TEST_F(FlatModeTest, HDFieldNineFingersFlowAlongTheChainAndReenterAtTheStart) {
    // Fingers given out of order: the frame sorts them along x (landscape).
    enter(6,
          {{900, 300},
           {100, 300},
           {500, 300},
           {300, 300},
           {700, 300},
           {200, 400},
           {400, 400},
           {600, 400},
           {800, 400}},
          100);
    // Sorted along x, the longer axis.
    for (int j = 0; j + 1 < 9; ++j)
        EXPECT_LE(s(j).x, s(j + 1).x);
    // Heading for the first finger from beyond the longer side: back to x = 0, tail on the edge.
    field->particleKind[4] = 0;
    // 1279 + 5 passes x = 1280 while heading for finger 0.
    put(4, {1279, 500}, {5, 0});
    field->UpdateHD(4);
    EXPECT_EQ(head(4).x, 0);
    EXPECT_EQ(tail(4).x, 0);
    EXPECT_EQ(tail(4).y, head(4).y);
    // Reaching the last finger: on to the first, one screen width further right.
    field->particleKind[5] = 8;
    // One px from the last finger, within reach, so it moves on.
    put(5, s(8) + float2{1, 1});
    field->UpdateHD(5);
    EXPECT_EQ(field->particleKind[5], 0u);
    // Finger 0 one width on lies to the right of every finger.
    EXPECT_GT(field->power[5].x, 0) << "heads right towards s_0 + W";
}

TEST_F(FlatModeTest, HDFieldNineFingersStepAlongTheChainAsWritten) {
    // Particle i heads for finger particleKind[i] of the chain sorted along the longer axis, the next one
    // once within sqrt(50 M); after the last comes finger 0 one screen length further on, which is also where
    // finger 0 lies seen from the far half. Pull -i D / 48000000 - P / S, damping 0.97. High indices, so the
    // index term counts.
    struct Case {
        int i;
        std::uint32_t from, to;
        float2 at, v;
        float2 shift; // added to the finger for the target
        bool restarts;
    };
    const float W = width, H = height;
    {
        SCOPED_TRACE("landscape: the chain along x");
        enter(6,
              {{900, 300},
               {100, 300},
               {500, 300},
               {300, 300},
               {700, 300},
               {200, 400},
               {400, 400},
               {600, 400},
               {800, 400}},
              4000);
        const Case cases[] = {
            {3000, 4, 4, {640, 700}, {1, -1}, {0, 0}, false},  // on its way
            {3001, 3, 4, {405, 405}, {1, -1}, {0, 0}, false},  // at finger 3: on to 4
            {3002, 8, 0, {903, 296}, {1, -1}, {W, 0}, false},  // at the last finger: finger 0, one width on
            {3003, 0, 0, {1000, 650}, {1, -1}, {W, 0}, false}, // finger 0 seen from the right half
            {3004, 0, 0, {300, 700}, {1, -1}, {0, 0}, false},  // finger 0 seen from the left half
            {3005, 0, 1, {110, 310}, {1, -1}, {0, 0}, false},  // at finger 0: on to 1
            {3008, 7, 8, {795, 405}, {1, -1}, {0, 0}, false},  // at finger 7: on to the last one
            {3006, 0, 0, {1275, 200}, {6, 0}, {W, 0}, true},   // passes x = M: restarts at 0
            {3007, 5, 5, {1275, 200}, {6, 0}, {0, 0}, false},  // passes x = M heading for finger 5: goes on
        };
        for (const Case& c : cases)
            expectNineFingerStep(c.i, c.from, c.to, c.at, c.v, c.shift, c.restarts);
    }
    {
        SCOPED_TRACE("portrait: the chain along y");
        enter(6,
              {{300, 1150},
               {300, 110},
               {400, 500},
               {300, 370},
               {300, 630},
               {400, 240},
               {300, 890},
               {400, 760},
               {400, 1020}},
              4000, {H, W});
        // Sorted along y, the longer axis in portrait.
        for (int j = 0; j + 1 < 9; ++j)
            EXPECT_LE(s(j).y, s(j + 1).y);
        const Case cases[] = {
            {3000, 4, 4, {650, 100}, {1, -1}, {0, 0}, false},  // on its way
            {3002, 8, 0, {405, 1145}, {1, -1}, {0, W}, false}, // at the last finger: finger 0, one height on
            {3003, 0, 0, {650, 1000}, {1, -1}, {0, W}, false}, // finger 0 seen from the lower half
            {3004, 0, 0, {650, 300}, {1, -1}, {0, 0}, false},  // finger 0 seen from the upper half
            {3006, 0, 0, {360, 1275}, {0, 6}, {0, W}, true},   // passes y = M: restarts at 0
        };
        for (const Case& c : cases)
            expectNineFingerStep(c.i, c.from, c.to, c.at, c.v, c.shift, c.restarts);
    }
}

TEST_F(FlatModeTest, HDFieldLeavesAParticleAloneWithMoreThanTenFingers) {
    enter(6, {{600, 300}}, 10);
    // More than ten fingers leaves the rule with nothing to do.
    field->fingerCount = 11;
    put(0, {100, 100}, {3, 3});
    field->UpdateHD(0);
    EXPECT_EQ(xy(head(0)), (float2{100, 100}));
    // Even the sentinel tail is left alone.
    EXPECT_EQ(xy(tail(0)), (float2{-7, -7}));
}

// ---- whole frames
// -------------------------------------------------------------------------------------------------

// A five-finger swipe throws the HD field's particles far past the screen; once the fingers are up they must
// come back rather than drift on out of sight. Same for a long one-finger drag to the right.
TEST_F(FlatModeTest, HDFieldParticlesThrownOffTheScreenComeBackWithoutFingers) {
    struct Gesture {
        const char* name;
        int fingers;
        int frames;
    };
    for (Gesture g : {Gesture{"five-finger swipe", 5, 60}, Gesture{"long drag", 1, 240}}) {
        SCOPED_TRACE(g.name);
        startField(4000);
        field->setPlayMode(6);
        const auto fingersAt = [&](float x) {
            std::vector<float2> p;
            for (int k = 0; k < g.fingers; ++k)
                p.push_back({x, 150 + 100 * float(k)});
            return p;
        };
        const auto write = [&](const std::vector<float2>& p, bool down) {
            for (int k = 0; k < int(p.size()); ++k) {
                // On the first write previous equals current; after that it holds the last
                // positions, giving the fingers a travel.
                field->touch->previous[k] = down ? p[k] : field->touch->current[k];
                field->touch->current[k] = p[k];
            }
            field->touch->count = int(p.size());
            field->touch->ended = false;
            if (down)
                field->touch->delegate->TouchBegan();
            else
                field->touch->delegate->TouchMoved();
        };
        write(fingersAt(100), true);
        frame();
        for (int n = 1; n <= g.frames; ++n) {
            // The fingers cross 1000 px over the gesture's frames.
            write(fingersAt(100 + 1000.0f * float(n) / float(g.frames)), false);
            frame();
        }
        touchUp();
        frame();
        const auto onScreen = [&] {
            int count = 0;
            for (int i = 0; i < 4000; ++i) {
                const float4 h = head(i);
                if (h.x >= 0 && h.x <= width && h.y >= 0 && h.y <= height) ++count;
            }
            return count;
        };
        // 187 frames, about three seconds.
        for (int n = 0; n < 3000 / 16; ++n)
            frame();
        // At least half of the 4000 particles must be back on the screen.
        EXPECT_GE(onScreen(), 2000);
    }
}

TEST_F(FlatModeTest, TinyDrawablesWriteNoNaNOrInfinityInAnyModeAndFingerCount) {
    struct Size {
        float w, h;
    };
    for (Size size : {Size{0, 0}, Size{1, 1}, Size{0, 5}}) {
        for (int mode : {0, 1, 2, 3, 4, 6}) {
            SCOPED_TRACE("mode " + std::to_string(mode) + " at " + std::to_string(int(size.w)) + "x" +
                         std::to_string(int(size.h)));
            TestField f;
            // Buffers for every line the field may write, extra lines included.
            std::vector<float4> pos(2 * StarVertex::lineCapacity), col(2 * StarVertex::lineCapacity);
            f.setParticleBuffers(pos, col);
            f.setRandomSeed(5u);
            std::uint64_t clock = 1'000'000;
            f.setClock([&clock] { return clock; });
            f.setParticleNumber(500);
            f.ResetVertex(size.w, size.h);
            f.setPlayMode(mode);
            f.setModeState(3);
            f.UpdateVertex(); // the first tick is ignored
            for (int fingers = 0; fingers <= 11; ++fingers) {
                f.touch->count = fingers;
                // With no fingers the touch counts as ended.
                f.touch->ended = fingers == 0;
                for (int j = 0; j < 10; ++j)
                    f.touch->current[j] = f.touch->previous[j] = {0.5f * float(j % 2) * size.w, 0};
                for (int n = 0; n < 4; ++n) {
                    clock += 16;
                    f.UpdateVertex();
                }
                // Particle and extra lines are checked alike.
                const int lines = f.particleNumber + f.extraLineCount;
                for (int l = 0; l < 2 * lines; ++l) {
                    ASSERT_TRUE(finite4(pos[l])) << fingers << " fingers, element " << l;
                    ASSERT_TRUE(finite4(col[l])) << fingers << " fingers, element " << l;
                }
                for (int i = 0; i < f.particleNumber; ++i)
                    ASSERT_TRUE(std::isfinite(f.power[i].x) && std::isfinite(f.power[i].y))
                        << fingers << " fingers";
            }
        }
    }
}

TEST_F(FlatModeTest, TheSameSeedGivesTheSameFrames) {
    auto run = [](int mode, std::vector<float4>& pos, std::vector<float4>& col) {
        // Cleared so both runs start from the same timing state.
        FrameTimer::resetProcessMarks();
        TestField f;
        f.setParticleBuffers(pos, col);
        f.setRandomSeed(77u);
        std::uint64_t clock = 2'000'000;
        f.setClock([&clock] { return clock; });
        f.setParticleNumber(3000);
        f.ResetVertex(width, height);
        f.setPlayMode(mode);
        f.UpdateVertex();
        for (int fingers = 1; fingers <= 5; ++fingers) {
            f.touch->count = fingers;
            f.touch->ended = false;
            for (int j = 0; j < fingers; ++j)
                f.touch->current[j] = f.touch->previous[j] = {200.0f + 180 * j, 200.0f + 60 * j};
            f.TouchBegan();
            for (int n = 0; n < 3; ++n) {
                clock += 17;
                f.UpdateVertex();
            }
        }
        return f.extraLineCount;
    };
    for (int mode : {0, 1, 2, 3, 4, 6}) {
        std::vector<float4> pa(2 * StarVertex::lineCapacity), ca(pa.size()), pb(pa.size()), cb(pa.size());
        const int ea = run(mode, pa, ca), eb = run(mode, pb, cb);
        EXPECT_EQ(ea, eb) << mode;
        // Every element must match, extra lines included.
        EXPECT_TRUE(std::equal(pa.begin(), pa.end(), pb.begin(), sameFloat4)) << mode;
        EXPECT_TRUE(std::equal(ca.begin(), ca.end(), cb.begin(), sameFloat4)) << mode;
    }
}

TEST_F(FieldTest, AClockSteppingBackIsIgnoredLikeATooLongFrame) {
    startField(10);
    frame(16);
    field->countdowns[1] = 500;
    // The clock goes 40 ms back.
    nowMs -= 40;
    field->UpdateVertex();
    // A backwards step keeps the last good frame time rather than a negative one.
    EXPECT_EQ(field->deltaMs, 16) << "the last good frame time stays";
    EXPECT_GE(field->stepFactor, 0);
    EXPECT_EQ(field->countdowns[1], 500) << "no countdown grows";
    frame(56); // 16 ms after the last good reading
    // The next reading is 56 ms after the one that went back, 16 ms after the last good one; the
    // frame time taken is 56.
    EXPECT_EQ(field->deltaMs, 56);
}
