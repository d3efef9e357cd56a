// The fluid mode: the solver's projection, what a finger's splat does to particles around it, the four
// behaviours (springing home, coming to rest) and reproducibility.
#include "EngineFixture.h"
#include "fluid/FluidMode.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <span>
#include <utility>

TEST(FluidGrid, ProjectionLeavesAtMostOnePercentOfTheDivergence) {
    fluid::FluidGrid grid;
    grid.resize(1280, 720, fluid::cellsOnLongerSide);
    EXPECT_EQ(grid.columns(), 128);
    EXPECT_EQ(grid.rows(), 72);
    const float radius = 1468.6f * fluid::splatRadiusPerDiagonal;
    grid.splat({640, 360}, {900, 0}, radius, fluid::splatStrength);
    grid.splat({300, 500}, {-200, 700}, radius, fluid::splatStrength);
    grid.splat({1250, 20}, {500, -500}, radius, fluid::splatStrength); // against the walls
    const double before = grid.divergenceRms();
    ASSERT_GT(before, 0);
    grid.project();
    EXPECT_LE(grid.divergenceRms(), 0.01 * before);
}

// A splat centred far outside the grid, or at no number at all, touches no face (and converts no
// out-of-range float to an index); its reach still counts for a centre just outside the walls.
TEST(FluidGrid, SplatsFarOutsideTheGridChangeNothing) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    for (const auto& [width, height] : {std::pair{1.0f, 1.0f}, std::pair{1280.0f, 720.0f}}) {
        fluid::FluidGrid grid;
        grid.resize(width, height, fluid::cellsOnLongerSide);
        const float radius = std::hypot(width, height) * fluid::splatRadiusPerDiagonal;
        for (const float2 centre : {float2{1.036e11f, 5}, float2{-1e30f, 0}, float2{0, 4e9f},
                                    float2{inf, -inf}, float2{nan, 0}, float2{0, nan}}) {
            grid.splat(centre, {900, 900}, radius, fluid::splatStrength);
            EXPECT_EQ(grid.energy(), 0)
                << width << " x " << height << " centre " << centre.x << ", " << centre.y;
        }
        grid.splat({-radius / 2, height / 2}, {900, 0}, radius, fluid::splatStrength);
        EXPECT_GT(grid.energy(), 0) << width << " x " << height;
    }
}

// Wavy's vorticity confinement feeds every eddy in proportion to its curl. Left alone, the grid must still
// lose energy every step, whatever the step's length (an unbounded confinement grew one splat's energy
// 35-fold at 16 ms steps and 3 480-fold in 50 steps of a second); stirred, the confinement still feeds the
// eddies, but by a bounded amount per step.
TEST(FluidGrid, WavyLeftAloneLosesEnergyEveryStepAndStirredStaysBounded) {
    const fluid::FluidSettings wavy = fluid::behaviourOf(3).settings;
    for (const float dt : {0.016f, 0.1f, 1.0f, 1e6f, std::numeric_limits<float>::infinity()}) {
        SCOPED_TRACE(dt);
        fluid::FluidGrid grid;
        grid.resize(1280, 720, fluid::cellsOnLongerSide);
        const float radius = 1468.6f * fluid::splatRadiusPerDiagonal;
        grid.splat({640, 360}, {900, 300}, radius, fluid::splatStrength);
        const double splatted = grid.energy();
        double last = splatted;
        for (int s = 0; s < 50; ++s) {
            grid.step(dt, wavy);
            ASSERT_LT(grid.energy(), last) << "step " << s;
            last = grid.energy();
        }
        grid.splat({640, 360}, {900, 300}, radius, fluid::splatStrength);
        double most = 0;
        for (int s = 0; s < 300; ++s) {
            grid.step(dt, wavy, true);
            most = std::max(most, grid.energy());
        }
        EXPECT_LT(most, 50 * splatted);
        EXPECT_GT(most, 2 * splatted) << "stirred, the confinement feeds the eddies";
    }
}

class FluidTest : public FieldTest {
  protected:
    // Fluid mode, interactive, particles where the test puts them.
    void startFluid(int variant, int particles = StarVertex::particleCapacity) {
        startField(particles);
        field->setPlayMode(5);
        field->fluidVariant = variant;
        field->setModeState(3);
    }
    // A finger drawn from `from` to `to` in `steps` frames, then lifted.
    void stroke(float2 from, float2 to, int steps) {
        touchDown({from});
        frame();
        for (int s = 1; s <= steps; ++s) {
            touchMove({from + (to - from) * (static_cast<float>(s) / steps)});
            frame();
        }
        touchUp();
    }
    double energy() const { return field->fluidState.grid.energy(); }
};

TEST_F(FluidTest, SplatCarriesParticlesDownstreamNotUpstream) {
    startFluid(0);
    // A row of particles through the middle of the screen.
    constexpr int row = 400;
    for (int i = 0; i < row; ++i)
        positions[2 * i] = positions[2 * i + 1] = {100 + 2.7f * i, height / 2, 0, 0};
    frame(); // the fluid starts with these positions as homes
    std::vector<float> x0(row);
    for (int i = 0; i < row; ++i)
        x0[i] = head(i).x;
    stroke({560, height / 2}, {640, height / 2}, 4);
    for (int f = 0; f < 20; ++f)
        frame();
    float downstream = 0, upstream = 0, backwards = 0;
    for (int i = 0; i < row; ++i) {
        const float dx = head(i).x - x0[i];
        if (x0[i] > 660 && x0[i] < 760) downstream = std::max(downstream, dx);
        if (x0[i] < 420) upstream = std::max(upstream, std::fabs(dx));
        backwards = std::min(backwards, dx);
        EXPECT_NEAR(head(i).y, height / 2, 0.5f) << "on the axis the flow is along it";
    }
    EXPECT_GT(downstream, 10.0f);
    EXPECT_LT(upstream, downstream / 5);
    EXPECT_GT(backwards, -0.5f) << "nothing on the axis is pushed against the stroke";
    EXPECT_TRUE(sameFloat4(tail(200), positions[2 * 200 + 1]));
}

// Once the finger lifts, every behaviour loses energy every frame, and half a minute later the particles
// are still (Wavy's eddies used to keep them moving about a pixel a frame for ever).
TEST_F(FluidTest, EveryBehaviourComesToRestWithoutFingers) {
    for (int variant = 0; variant < 4; ++variant) {
        SCOPED_TRACE(fluid::behaviourOf(variant).name);
        field = std::make_unique<TestField>();
        SetUp();
        startFluid(variant, 4000);
        stroke({200, 200}, {1000, 500}, 10);
        frame();
        double last = energy();
        const double stirred = last;
        ASSERT_GT(stirred, 0);
        for (int f = 0; f < 940; ++f) {
            frame(32);
            ASSERT_LT(energy(), last) << "frame " << f;
            last = energy();
        }
        EXPECT_LT(last, 1e-6 * stirred);
        double moved = 0;
        for (int i = 0; i < 4000; ++i)
            moved += std::hypot(head(i).x - tail(i).x, head(i).y - tail(i).y);
        EXPECT_LT(moved / 4000, 0.01) << "mean pixels a frame, 30 s after the finger lifted";
    }
}

// No number that reaches the grid, from a caller or from a particle, turns into an index outside it
// (std::clamp passes NaN, and a NaN cast to int indexes anywhere) or into a fluid that is no number.
TEST_F(FluidTest, NonFiniteInputNeverReachesTheGrid) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN(),
                    inf = std::numeric_limits<float>::infinity();
    struct Case {
        const char* name;
        void (*poke)(fluid::FluidGrid&, std::span<float4> positions);
    };
    const Case cases[] = {
        {"sample at NaN and infinity",
         [](fluid::FluidGrid& g, std::span<float4>) {
             for (const float2 p : {float2{nan, 0}, float2{0, nan}, float2{nan, nan}, float2{inf, -inf}}) {
                 const float2 v = g.velocityAt(p);
                 EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y)) << p.x << ", " << p.y;
             }
         }},
        {"step of NaN and infinite length",
         [](fluid::FluidGrid& g, std::span<float4>) {
             g.step(inf, fluid::behaviourOf(3).settings, true);
             g.step(nan, fluid::behaviourOf(0).settings);
             g.step(inf, fluid::behaviourOf(2).settings);
         }},
        {"splat of no number",
         [](fluid::FluidGrid& g, std::span<float4>) {
             const float r = 30;
             const double before = g.energy();
             g.splat({640, 360}, {nan, 0}, r, 0.6f);
             g.splat({640, 360}, {0, inf}, r, 0.6f);
             g.splat({640, 360}, {100, 0}, inf, 0.6f);
             g.splat({640, 360}, {100, 0}, nan, 0.6f);
             g.splat({640, 360}, {100, 0}, r, nan);
             EXPECT_EQ(g.energy(), before);
         }},
        {"particle heads of no number entering the mode",
         [](fluid::FluidGrid&, std::span<float4> positions) {
             positions[0] = {nan, 100, 0, 0};
             positions[2] = {100, nan, 0, 0};
             positions[4] = {inf, -inf, nan, nan};
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        field = std::make_unique<TestField>();
        SetUp();
        startFluid(3, 4000);
        c.poke(field->fluidState.grid, positions); // before the mode's first frame: the grid is still empty
        frame();
        stroke({600, 300}, {700, 400}, 4);
        c.poke(field->fluidState.grid, positions);
        for (int f = 0; f < 10; ++f)
            frame();
        EXPECT_TRUE(std::isfinite(energy()));
        for (int i = 0; i < 4000; ++i)
            ASSERT_TRUE(std::isfinite(head(i).x) && std::isfinite(head(i).y) && head(i).x >= 0 &&
                        head(i).x <= width && head(i).y >= 0 && head(i).y <= height)
                << "particle " << i;
    }
}

TEST_F(FluidTest, HookesLawBringsParticlesBackHome) {
    struct Case {
        int variant;
        float minMoved, maxMoved; // mean distance from the start, in pixels, six seconds after the stroke
    };
    for (Case c : {Case{1, 0, 3.0f}, Case{0, 20.0f, 1e9f}}) {
        SCOPED_TRACE(fluid::behaviourOf(c.variant).name);
        field = std::make_unique<TestField>();
        SetUp();
        startFluid(c.variant, 4000);
        frame();
        const std::vector<float4> start(positions.begin(), positions.begin() + 2 * 4000);
        stroke({200, 200}, {1000, 500}, 10);
        for (int f = 0; f < 125; ++f)
            frame(48);
        double moved = 0;
        for (int i = 0; i < 4000; ++i)
            moved += std::hypot(head(i).x - start[2 * i].x, head(i).y - start[2 * i].y);
        moved /= 4000;
        EXPECT_GE(moved, c.minMoved);
        EXPECT_LE(moved, c.maxMoved);
    }
}

TEST_F(FluidTest, SameSeedSameFrames) {
    auto run = [this](std::vector<float4>& out) {
        field = std::make_unique<TestField>();
        SetUp();
        startFluid(3, 4000);
        field->setAutoPlay(true);
        field->autoPlayElapsedMs = 4000; // auto play picks its fingers at once
        for (int f = 0; f < 60; ++f)
            frame();
        out.assign(positions.begin(), positions.begin() + 2 * 4000);
    };
    std::vector<float4> a, b;
    run(a);
    run(b);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float4)), 0);
    double moved = 0;
    for (int i = 0; i < 4000; ++i)
        moved += std::fabs(a[2 * i].x - a[2 * i + 1].x) + std::fabs(a[2 * i].y - a[2 * i + 1].y);
    EXPECT_GT(moved, 0) << "auto play's fingers stir the fluid";
}
