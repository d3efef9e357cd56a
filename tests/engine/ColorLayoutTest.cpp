// Colour schemes and figure layouts of the particle field.
#include "EngineFixture.h"

#include <cstring>

// Each case checks one line's head colour: a base colour plus a share that grows with the line
// index out of 40000, alpha fixed at 0.4.
TEST_F(FieldTest, SchemeColoursOfChosenLines) {
    startField();
    struct Case {
        int scheme, line;
        float4 expected;
    };
    // About 0.49999, 0.0000875 and 0.000015.
    const float d39999 = 0.5f * 39999 / 40000;
    const float d7 = 0.5f * 7 / 40000;
    const float m3 = 0.2f * 3 / 40000;
    const Case cases[] = {
        {0, 0, {0.16f, 0, 0.87f, 0.4f}},
        {2, 39999, {d39999 + 230 / 255.0f, d39999, d39999, 0.4f}},
        {1, 7, {d7 + 47 / 255.0f, d7 + 40 / 255.0f, d7 + 185 / 255.0f, 0.4f}},
        {2, 3, {0.5f * 3 / 40000, 0.5f * 3 / 40000 + 200 / 255.0f, m3, 0.4f}},
        {0, 39999, {0.85f, d39999 + 0.32f, 0.14f, 0.4f}},
    };
    for (const Case& c : cases) {
        // Selecting the current scheme again writes nothing, so each case passes through another
        // scheme first.
        field->setColorMode(c.scheme == 0 ? 1 : 0); // switch away first so the scheme is written anew
        field->setColorMode(c.scheme);
        // Two colour entries per line: the head at 2 x line, the tail right after it.
        float4 h = colors[2 * c.line], t = colors[2 * c.line + 1];
        EXPECT_FLOAT_EQ(h.x, c.expected.x) << c.scheme << "/" << c.line;
        EXPECT_FLOAT_EQ(h.y, c.expected.y) << c.scheme << "/" << c.line;
        EXPECT_FLOAT_EQ(h.z, c.expected.z) << c.scheme << "/" << c.line;
        EXPECT_EQ(h.w, 0.4f);
        EXPECT_TRUE(sameFloat4(h, t)) << "tail colour equals head colour";
    }
    field->setColorMode(2);
    // Scheme 2's last line has red 0.49999 + 230/255, about 1.402, which passes 1.39 only if
    // nothing clamps it to 1.
    EXPECT_GT(colors[2 * 39999].x, 1.39f) << "components are not clamped";
}

// With only 100 live particles the scheme still colours all 40000 lines; entry 80000, just past
// the last tail, keeps the -1 fill.
TEST_F(FieldTest, SchemeCoversEveryLineOfTheCapacityAndNoExtraLine) {
    startField(100);
    std::fill(colors.begin(), colors.end(), float4{-1, -1, -1, -1});
    field->setColorMode(1);
    EXPECT_EQ(colors[2 * 39999 + 1].w, 0.4f);
    EXPECT_TRUE(sameFloat4(colors[2 * 40000], {-1, -1, -1, -1}));
}

// Re-selecting scheme 0 leaves modeState and positions alone; the unknown scheme 3 writes no
// colour but picks a new figure and resets modeState to 0.
TEST_F(FieldTest, SameSchemeDoesNothingAndUnknownSchemeOnlyLaysOut) {
    startField(1000);
    field->setModeState(3);
    auto pos = positions;
    auto col = colors;
    field->setColorMode(0);
    EXPECT_EQ(field->modeState, 3) << "no layout for the current scheme";
    EXPECT_EQ(0, std::memcmp(pos.data(), positions.data(), pos.size() * sizeof(float4)));

    int figure = field->shapeIndex;
    field->setColorMode(3);
    EXPECT_EQ(field->colorMode, 3);
    EXPECT_EQ(0, std::memcmp(col.data(), colors.data(), col.size() * sizeof(float4))) << "no colour written";
    EXPECT_NE(field->shapeIndex, figure) << "but a new figure";
    EXPECT_EQ(field->modeState, 0);
}

// Cycling schemes 1, 2, 0 for 400 switches: each must land on a different in-range figure, and
// every figure must come up at least once.
TEST_F(FieldTest, ConsecutiveLayoutsNeverRepeatAFigure) {
    startField(200);
    std::array<int, StarVertex::figureCount> used{};
    int previous = field->shapeIndex;
    for (int k = 0; k < 400; ++k) {
        field->setColorMode((k + 1) % 3);
        ASSERT_NE(field->shapeIndex, previous);
        ASSERT_GE(field->shapeIndex, 0);
        ASSERT_LT(field->shapeIndex, StarVertex::figureCount);
        used[field->shapeIndex]++;
        previous = field->shapeIndex;
    }
    for (int f = 0; f < StarVertex::figureCount; ++f)
        EXPECT_GT(used[f], 0) << "figure " << f;
}

// The -3 fill shows untouched entries: each of the 777 live particles gets head and tail at its
// target's x and y with z and w zero, and particle 777 keeps the fill.
TEST_F(FieldTest, LayoutPlacesOnlyTheLiveParticlesOnTheFigure) {
    startField(777);
    std::fill(positions.begin(), positions.end(), float4{-3, -3, -3, -3});
    field->setModeState(3);
    field->LayoutShape();
    EXPECT_EQ(field->modeState, 0);
    for (int i = 0; i < 777; ++i) {
        float3 target = field->shapeTargets[i];
        EXPECT_TRUE(sameFloat4(head(i), {target.x, target.y, 0, 0}));
        EXPECT_TRUE(sameFloat4(tail(i), head(i)));
    }
    EXPECT_TRUE(sameFloat4(head(777), {-3, -3, -3, -3}));
}

TEST_F(FieldTest, EveryFigureStaysFiniteForAnyCount) {
    startField(10);
    for (int n : {1, 2, 3, 999, 40000}) {
        for (int figure = 0; figure < StarVertex::figureCount; ++figure) {
            for (int v : {0, 157, 627}) {
                for (int i = 0; i < n; i += (n > 1000 ? 7 : 1)) {
                    float2 o = field->figureOffset(figure, i, n, v);
                    ASSERT_TRUE(std::isfinite(o.x) && std::isfinite(o.y))
                        << "figure " << figure << " i " << i << " of " << n << " v " << v;
                }
            }
        }
    }
}

TEST_F(FieldTest, FigureFourSplitsThePlanetAndTheRing) {
    startField(10);
    const float R = field->minSide / 2;
    for (int n : {1, 7, 40000}) {
        int inner = 0;
        for (int i = 0; i < n; ++i) {
            float2 o = field->figureOffset(4, i, n, 0);
            // Only particles in the first half count, so the total equals n / 2 only if every one
            // of them lies within 0.001 R of radius 0.6 R; for n = 1 the half is empty.
            if (std::fabs(length(o) - 0.6f * R) < 1e-3f * R && i < n / 2) ++inner;
        }
        EXPECT_EQ(inner, n / 2) << n;
    }
}

TEST_F(FieldTest, FigureFiveIsMirroredWhereItsCosineIsNegative) {
    startField(10);
    const float R = field->minSide / 2;
    const int n = 40000;
    int negative = 0;
    for (int i = 0; i < n; ++i) {
        // theta is 2 pi i / n, the ratio taken in float and the product in double; cb is cos(5
        // theta).
        float theta =
            static_cast<float>(static_cast<double>(static_cast<float>(i) / n) * 2 * 3.14159265358979);
        float cb = std::cos(2.5f * 2 * theta);
        float2 o = field->figureOffset(5, i, n, 0);
        ASSERT_TRUE(std::isfinite(o.x) && std::isfinite(o.y)) << i;
        if (cb < 0) {
            ++negative;
            // Where the cosine is negative the radius lies between R and 1.7 R.
            EXPECT_GE(length(o), R * 0.999f);
            EXPECT_LE(length(o), 1.7f * R * 1.001f);
        }
    }
    // cos(5 theta) is negative on about half the turn, near 20000 of the 40000 points.
    EXPECT_GT(negative, n / 4);
}
