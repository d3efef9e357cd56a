// The fluid mode: the solver's projection, what a finger's splat does to particles around it, the four
// behaviours (springing home, coming to rest) and reproducibility.
#include "EngineFixture.h"
#include "fluid/FluidMode.h"

#include <cmath>
#include <cstring>
#include <limits>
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
        for (int f = 0; f < 60; ++f) {
            frame(32);
            ASSERT_LT(energy(), last) << "frame " << f;
            last = energy();
        }
        EXPECT_LT(last, 0.8 * stirred);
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
