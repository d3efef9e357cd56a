// The drawing mode on the particle field: the noise engine's stroke (life, springs, copies, colour), the
// neon polyline written from line 0 (raw, through the spline, capped at 20000 lines), the crayon strands and
// paint stamps, the recorded stamps of style 3 fading with life, the canvas reset, bad finger positions, and
// that one seed and one gesture give one drawing.
#include "EngineFixture.h"
#include "Log.h"

#include <gmock/gmock.h>

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr float4 parked{-100, -100, 0, 0};

class DrawingTest : public FieldTest {
  protected:
    void startDrawing(int style) {
        startField(StarVertex::particleCapacity);
        field->setPlayMode(7);
        field->drawingStyle = style;
        frame(); // the first drawing pass parks every line
    }
    NoiseEngine& engine() { return *field->noiseEngine; }
    // A stroke from (400, 300) to the right in steps of `step` pixels, `points` points in all.
    void strokeRight(int points, float step = 12) {
        touchDown({{400, 300}});
        for (int k = 1; k < points; ++k)
            touchMove({{400 + step * k, 300 + 0.5f * step * static_cast<float>(k % 3)}});
    }
    int countOf(const std::string& text, const std::string& what) const {
        int n = 0;
        for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
            ++n;
        return n;
    }
};

TEST_F(DrawingTest, TheFirstPassParksEveryLineAndClearDrawingParksAndStopsEverything) {
    startDrawing(0);
    for (int i : {0, 1, 19999, 20000, 39999}) {
        EXPECT_TRUE(sameFloat4(head(i), parked));
        EXPECT_TRUE(sameFloat4(tail(i), parked));
        EXPECT_TRUE(sameFloat4(colors[2 * i], float4{1, 1, 1, 1}));
    }
    strokeRight(10);
    field->drawingStyle = 3;
    touchMove({{600, 320}});
    touchMove({{640, 330}});
    frame();
    field->power[5] = {1, 2, 3};
    field->drawingStyle = 0;
    frame();
    ASSERT_FALSE(sameFloat4(head(0), parked));

    field->ClearDrawing();
    EXPECT_EQ(field->instructionCount, 0);
    EXPECT_TRUE(field->drawingInstructions.empty());
    EXPECT_TRUE(field->brushStamps.view().empty());
    EXPECT_TRUE(engine().strokePoints.empty());
    EXPECT_FALSE(engine().penDown);
    for (int i = 0; i < StarVertex::particleCapacity; ++i) {
        ASSERT_TRUE(sameFloat4(head(i), parked) && sameFloat4(tail(i), parked)) << i;
        ASSERT_EQ(field->power[i].x, 0) << i;
    }
    // Crayon and paint without a stroke draw nothing: everything stays parked.
    for (int style : {1, 2}) {
        field->drawingStyle = style;
        frame();
        EXPECT_TRUE(sameFloat4(head(0), parked));
        EXPECT_TRUE(field->frameBrushStamps().empty());
    }
}

TEST_F(DrawingTest, StrokePointsFollowTheFingerDieAfterTheirLifeAndOnlyFromTheFront) {
    startDrawing(0);
    strokeRight(5);
    ASSERT_EQ(engine().strokePoints.size(), 5u);
    EXPECT_EQ(engine().strokePoints[0].x, 400);
    EXPECT_EQ(engine().strokePoints[0].life, 60);
    // The finger's step as impulse, scaled by the frame time.
    EXPECT_FLOAT_EQ(static_cast<float>(engine().strokePoints[1].vx), 12 * field->deltaMs / 1000);
    for (int f = 0; f < 30; ++f)
        frame();
    touchMove({{700, 400}}); // a younger point at the end
    for (int f = 0; f < 30; ++f)
        frame();
    // The first five have lived 60 steps and are gone at the next step; the young one stays.
    EXPECT_EQ(engine().strokePoints.size(), 6u);
    frame();
    ASSERT_EQ(engine().strokePoints.size(), 1u);
    EXPECT_EQ(engine().strokePoints[0].life, 29);
    // A dead point behind a live one is not removed.
    engine().strokePoints.insert(engine().strokePoints.begin(),
                                 NoiseEngine::StrokePoint{1, 1, 1, 1, 0, 0, 5});
    engine().strokePoints.push_back(NoiseEngine::StrokePoint{2, 2, 2, 2, 0, 0, 0});
    engine().Step();
    EXPECT_EQ(engine().strokePoints.size(), 3u);
    // No pen, no points.
    engine().Restart();
    engine().AddPoint(1, 2, 0, 0);
    EXPECT_TRUE(engine().strokePoints.empty());
}

TEST(NoiseEngineSprings, OnlyStretchedPairsArePulledTogether) {
    struct Case {
        std::vector<double> xs;       // points along y = 0
        std::vector<double> expected; // after one step without noise
    };
    const Case cases[] = {
        // Stretched (d = 10): each moves stiffness x (d - rest) = 0.2 x 8 = 1.6 towards the other.
        {{0, 10}, {1.6, 8.4}},
        // Within the rest length, and just above it within the 0.01 margin: nobody moves.
        {{5, 6, 7.5}, {5, 6, 7.5}},
        {{0, 2.005}, {0, 2.005}},
        // A shared point is pulled twice in turn: by the first pair to 8.4, then by the second (d = 3.1).
        {{0, 10, 11.5}, {1.6, 8.4 + 0.2 * 1.1, 11.5 - 0.2 * 1.1}},
    };
    for (const Case& c : cases) {
        NoiseEngine e;
        e.setNoiseForce(0);
        e.BeginStroke(c.xs[0], 0);
        for (std::size_t k = 1; k < c.xs.size(); ++k)
            e.AddPoint(c.xs[k], 0, 0, 0);
        e.Step();
        for (std::size_t k = 0; k < c.xs.size(); ++k) {
            EXPECT_NEAR(e.strokePoints[k].x, c.expected[k], 1e-12) << c.xs.size() << " points, point " << k;
            EXPECT_EQ(e.strokePoints[k].y, 0);
        }
    }
}

TEST(NoiseEngineMotion, APointIsBlownByTheNoiseFieldAndCarriesItsImpulse) {
    // The field's engine on a 1280 x 720 drawable (centre (640, 360)), one point per stroke so that no
    // spring acts. Reference positions after each of three steps from an independent evaluation of the rule:
    // angle atan2(640 - y, 360 - x) plus 5 pi x the 8-octave noise (persistence 0.65) at (x / 100 + 1010000,
    // y / 100 + 1010000, steps / 500 + 10000); a push of 0.5 along it plus 0.3 x the impulse, which decays by
    // 0.98 a step; Verlet with the velocity kept at 0.98.
    struct Case {
        double x, y, vx, vy;
        std::array<std::array<double, 2>, 3> after;
    };
    const Case cases[] = {
        {400,
         300,
         3,
         -1,
         {{{400.7979218609556, 300.1894691548292},
           {402.07987098327584, 300.40374011291607},
           {403.860906348916, 300.6925500892309}}}},
        {1000,
         150,
         0,
         0,
         {{{1000.4768039477036, 149.8494742697933},
           {1001.4285623503919, 149.82552653585077},
           {1002.8214080543506, 149.99772919860914}}}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<NoiseEngine> e = makeFieldNoiseEngine();
        e->SetSize(1280, 720);
        e->BeginStroke(c.x, c.y);
        e->strokePoints[0].vx = c.vx;
        e->strokePoints[0].vy = c.vy;
        for (int s = 0; s < 3; ++s) {
            e->Step();
            ASSERT_EQ(e->strokePoints.size(), 1u);
            EXPECT_NEAR(e->strokePoints[0].x, c.after[s][0], 1e-9) << c.x << ", step " << s + 1;
            EXPECT_NEAR(e->strokePoints[0].y, c.after[s][1], 1e-9) << c.x << ", step " << s + 1;
        }
        EXPECT_NEAR(e->strokePoints[0].vx, c.vx * 0.98 * 0.98 * 0.98, 1e-12);
        EXPECT_EQ(e->strokePoints[0].life, 57);
    }
}

TEST(NoiseEngineMotion, TheStrokeIsSmoothedWithTheCentripetalSpline) {
    // Points held still (no noise, no springs): the rebuilt spline is the one through the stroke's points.
    const std::unique_ptr<NoiseEngine> e = makeFieldNoiseEngine();
    e->setNoiseForce(0);
    e->setStiffness(0);
    const std::vector<spline::Point> controls = {
        {100, 100, 0}, {200, 110, 0}, {300, 135, 0}, {390, 175, 0}, {470, 230, 0}};
    e->BeginStroke(controls[0].x, controls[0].y);
    for (std::size_t k = 1; k < controls.size(); ++k)
        e->AddPoint(controls[k].x, controls[k].y, 0, 0);
    e->Step();
    std::vector<spline::Point> expected;
    spline::build(controls, spline::Settings{}, expected);
    ASSERT_EQ(e->splinePoints.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(e->splinePoints[k].x, expected[k].x) << k;
        EXPECT_EQ(e->splinePoints[k].y, expected[k].y) << k;
    }
}

TEST(NoiseEngineCopies, TheCopyColourWalksThePaletteRowOneEntryPerThousandSteps) {
    // Entry floor(steps / 1000) mod 8 of the row, each channel (luma + (c - luma) x 0.8) x 0.6, alpha
    // 0.3 x max(life / 60, 0.3) of the first point; worked out by hand from the two palette rows.
    struct Case {
        int row;
        std::uint64_t steps; // after the step
        int life;            // of the first point after the step
        std::array<float, 4> colour;
    };
    const Case cases[] = {
        {0, 1, 59, {0.5340720f, 0.1500720f, 0.1980720f, 0.295f}},    // entry 0 (1, 0.2, 0.3)
        {0, 1000, 59, {0.5511000f, 0.3111000f, 0.0711000f, 0.295f}}, // entry 1 (1, 0.5, 0)
        {0, 2500, 27, {0.5792760f, 0.5312760f, 0.0992760f, 0.135f}}, // entry 2 (1, 0.9, 0)
        {0, 7999, 59, {0.0672960f, 0.4512960f, 0.4512960f, 0.295f}}, // entry 7 (0, 0.8, 0.8)
        {0, 8000, 59, {0.5340720f, 0.1500720f, 0.1980720f, 0.295f}}, // back to entry 0
        {0, 15000, 9, {0.0672960f, 0.4512960f, 0.4512960f, 0.09f}},  // entry 7; an old stroke keeps 30 %
        {1, 5000, 59, {0.5272800f, 0.4312800f, 0.5752800f, 0.295f}}, // row 1, entry 5 (0.9, 0.7, 1)
    };
    for (const Case& c : cases) {
        NoiseEngine e;
        e.setPaletteRow(c.row);
        e.BeginStroke(10, 10);
        e.stepCount = c.steps - 1;
        e.strokePoints[0].life = c.life + 1;
        e.Step();
        for (int ch = 0; ch < 4; ++ch)
            EXPECT_NEAR(e.copies[0].color[ch], c.colour[ch], 1e-6)
                << "row " << c.row << ", steps " << c.steps;
        EXPECT_EQ(e.copies[1].color, e.copies[0].color);
    }
}

TEST(NoiseEngineCopies, RotationsSubCopiesAndMirrorsAreListedInOrderWithOneColour) {
    NoiseEngine e;
    ASSERT_EQ(e.copies.size(), 2u); // the stroke and its mirror image
    EXPECT_TRUE(e.copies[0].primary && !e.copies[0].mirrored);
    EXPECT_TRUE(e.copies[1].primary && e.copies[1].mirrored); // the same record, mirrored
    e.setRotationCopies(3);
    e.setSubCopies(2);
    ASSERT_EQ(e.copies.size(), 12u);
    EXPECT_EQ(e.copies[4].i, 1);
    EXPECT_EQ(e.copies[2].j, 1);
    EXPECT_NEAR(std::atan2(e.copies[2].sin, e.copies[2].cos), 2.35619449 / 2, 1e-9);
    EXPECT_NEAR(std::atan2(e.copies[4].sin, e.copies[4].cos), 2 * 3.14159265358979 / 3, 1e-9);
    e.setMirror(false);
    EXPECT_EQ(e.copies.size(), 6u);
    e.setRotationCopies(0); // no rotation count of zero: at least the stroke itself
    EXPECT_EQ(e.copies.size(), 2u);

    // Colour: palette row 0 entry floor(steps / 1000) mod 8, pulled to its luma and scaled, alpha from life.
    e.BeginStroke(10, 10);
    e.stepCount = 2999; // the next step is the 3000th: entry 3, (0, 0.8, 0.2)
    e.Step();
    const double luma = 0.587 * 0.8 + 0.114 * 0.2;
    EXPECT_NEAR(e.copies[0].color[0], (luma + (0 - luma) * 0.8) * 0.6, 1e-6);
    EXPECT_NEAR(e.copies[0].color[1], (luma + (0.8 - luma) * 0.8) * 0.6, 1e-6);
    EXPECT_NEAR(e.copies[0].color[3], 0.3 * 59.0 / 60.0, 1e-6);
    EXPECT_EQ(e.copies[0].color, e.copies[1].color);
    e.strokePoints[0].life = 3; // an old stroke keeps 30 % of its opacity
    e.Step();
    EXPECT_NEAR(e.copies[0].color[3], 0.3 * 0.3, 1e-6);
}

TEST_F(DrawingTest, ShortStrokesAreDrawnRawAsOneConnectedPolylineFromLineZero) {
    startDrawing(0);
    struct Case {
        int points;
        int lines;
    };
    for (Case c : {Case{1, 0}, Case{2, 1}, Case{3, 2}}) {
        field->ClearDrawing();
        std::optional<logging::Capture> captured(std::in_place, logging::Stream::out); // every level
        strokeRight(c.points);
        const std::vector<NoiseEngine::StrokePoint> before = engine().strokePoints;
        const std::array<float, 4> copyColour =
            engine().copies[0].color; // the step after the pass changes it
        frame();
        const std::string log = captured->text();
        captured.reset();
        EXPECT_EQ(field->instructionCount, c.lines) << c.points;
        for (int k = 0; k < c.lines; ++k) {
            EXPECT_EQ(head(k).x, static_cast<float>(before[k].x));
            EXPECT_EQ(head(k).y, static_cast<float>(before[k].y));
            EXPECT_TRUE(sameFloat4(tail(k), head(k + 1)) || k + 1 == c.lines);
            EXPECT_EQ(tail(k).x, static_cast<float>(before[k + 1].x));
            // Both ends in the copy's colour x 0.3, all four components.
            for (const float4 c : {colors[2 * k], colors[2 * k + 1]}) {
                EXPECT_FLOAT_EQ(c.x, 0.3f * copyColour[0]);
                EXPECT_FLOAT_EQ(c.y, 0.3f * copyColour[1]);
                EXPECT_FLOAT_EQ(c.z, 0.3f * copyColour[2]);
                EXPECT_FLOAT_EQ(c.w, 0.3f * copyColour[3]);
            }
        }
        EXPECT_TRUE(sameFloat4(head(c.lines), parked)) << c.points;
        if (c.points == 1) {
            // Both copies are tried and both are too small.
            EXPECT_EQ(countOf(log, "transformed_particles too small: size=1"), 2);
        }
    }
}

// An idle canvas reports its empty outline every frame: that belongs to --verbose, so a minute of frames with
// and without a short stroke leaves the terminal all but quiet at the default level.
TEST_F(DrawingTest, AMinuteOfDrawingFramesPrintsAlmostNothingWithoutVerbose) {
    startDrawing(0);
    logging::Capture captured(logging::Stream::out);
    for (int n = 0; n < 60 * 60; ++n) {
        if (n == 600) strokeRight(2);
        if (n == 610) touchUp();
        frame();
    }
    int shown = 0;
    for (logging::Level level : captured.levels())
        shown += logging::enabled(level);
    EXPECT_LE(shown, 3);
    EXPECT_GT(captured.lines().size(), 100u) << "the per-frame line is still there at the debug level";
    for (const std::string& line : captured.lines()) {
        if (line.find("transformed_particles") == std::string::npos) continue;
        ASSERT_NE(line.back(), '\n') << "one newline per line: " << line;
    }
}

TEST_F(DrawingTest, LongerStrokesAreDrawnThroughTheSplineAsItWasLastBuilt) {
    startDrawing(0);
    strokeRight(8);
    frame(); // drawn raw (no spline yet); the step builds it
    EXPECT_EQ(field->instructionCount, 7);
    ASSERT_FALSE(engine().splinePoints.empty());
    const auto splinePoints = engine().splinePoints;
    frame();
    EXPECT_EQ(field->instructionCount, static_cast<int>(splinePoints.size()) - 1);
    EXPECT_GT(field->instructionCount, 7 * 4);
    for (int k = 0; k + 1 < field->instructionCount; ++k)
        ASSERT_TRUE(sameFloat4(tail(k), head(k + 1))) << k; // one connected polyline
    EXPECT_EQ(head(0).x, static_cast<float>(splinePoints[0].x));
    EXPECT_TRUE(finite4(head(field->instructionCount - 1)));
}

TEST_F(DrawingTest, AtMostTwentyThousandLinesAreWritten) {
    startDrawing(0);
    engine().setPointLife(1'000'000);
    strokeRight(3000, 1.5f); // thousands of spline points
    frame();
    frame();
    ASSERT_GT(engine().splinePoints.size(), 20001u);
    testing::internal::CaptureStdout();
    frame();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(log, "Array index overflow! index1=40000, index2=40001, max=40000"), 1);
    EXPECT_EQ(countOf(log, "instruction_count overflow prevented! current=0"), 1);
    EXPECT_EQ(field->instructionCount, 0); // the count stays as it was at the start of the pass
    EXPECT_TRUE(finite4(head(19999)));
    EXPECT_FALSE(sameFloat4(head(19999), parked));
    EXPECT_TRUE(sameFloat4(head(20000), parked));
}

TEST_F(DrawingTest, NonFiniteFingerPositionsAreSkippedWithOneWarningPerFrame) {
    startDrawing(0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    touchDown({{400, 300}});
    touchMove({{nan, 310}});
    touchMove({{420, 320}});
    touchMove({{inf, 330}});
    ASSERT_EQ(engine().strokePoints.size(), 4u);
    testing::internal::CaptureStdout();
    frame(); // raw: two of four points are valid
    std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(countOf(log, "Invalid particle position detected"), 1);
    EXPECT_EQ(field->instructionCount, 1);
    EXPECT_EQ(head(0).x, 400);
    EXPECT_EQ(tail(0).x, 420);
    for (int f = 0; f < 5; ++f) {
        testing::internal::CaptureStdout();
        touchMove({{430.0f + f * 10, 320}});
        frame();
        log = testing::internal::GetCapturedStdout();
        EXPECT_LE(countOf(log, "Warning: Invalid"), 1) << f;
        for (int i = 0; i < field->instructionCount; ++i)
            ASSERT_TRUE(finite4(head(i)) && finite4(tail(i))) << i;
    }
}

// A finite finger absurdly far away is held one drawable size beyond the edge like in every other mode, so
// no line is drawn out there; before, a mode switched to afterwards pulled such a line and its squared
// distance overflowed into NaN (the soak's two-finger gravity at a drawable of 0 x 0).
TEST_F(DrawingTest, FarOffFingersAreHeldNearTheScreenAndLaterModesStayFinite) {
    startDrawing(0);
    touchDown({{400, 300}});
    touchMove({{2.3e14f, -4.4e32f}});
    touchMove({{-1e30f, 1e25f}});
    touchMove({{420, 320}});
    frame();
    ASSERT_GT(field->instructionCount, 0);
    for (int i = 0; i < 2 * field->instructionCount; ++i) {
        const float4 p = positions[std::size_t(i)];
        ASSERT_TRUE(p.x >= -width && p.x <= 2 * width && p.y >= -height && p.y <= 2 * height)
            << i << ": " << p.x << ", " << p.y;
    }
    // The soak's path: after a size reset to 0 x 0 the drawing pass draws the stroke again, and the relax
    // presets step to the gravity mode without laying the lines out again.
    touchUp();
    field->ResetVertex(0, 0);
    frame(); // draws the stroke again
    for (int k = 0; k < 7 && field->playMode != 2; ++k)
        field->parsePlayMode(4);
    ASSERT_EQ(field->playMode, 2);
    touchDown({{1018, 6}, {-7e-10f, -5e8f}});
    for (int f = 0; f < 3; ++f) {
        frame();
        for (int i = 0; i < field->particleNumber; ++i)
            ASSERT_TRUE(finite4(head(i)) && finite4(tail(i))) << "frame " << f << ", line " << i;
    }
}

TEST_F(DrawingTest, CrayonDrawsThreeGrainyStrandsAndPaintLaysColouredStamps) {
    startDrawing(1);
    strokeRight(12);
    frame();
    const int segments = static_cast<int>(engine().splinePoints.size()) - 1; // drawn by the next pass
    frame();
    EXPECT_EQ(field->instructionCount, 3 * segments);
    int gaps = 0;
    for (int i = 0; i < field->instructionCount; ++i) {
        ASSERT_TRUE(finite4(head(i)) && finite4(tail(i)));
        gaps += sameFloat4(head(i), tail(i));
        EXPECT_NEAR(head(i).y, 300, 30);
    }
    EXPECT_GT(gaps, 0);
    EXPECT_LT(gaps, field->instructionCount / 2);
    EXPECT_TRUE(field->frameBrushStamps().empty());

    field->ClearDrawing();
    field->drawingStyle = 2;
    strokeRight(12);
    frame();
    frame();
    const auto stamps = field->frameBrushStamps();
    ASSERT_GT(stamps.size(), 10u);
    EXPECT_EQ(field->instructionCount, static_cast<int>(stamps.size()));
    EXPECT_TRUE(sameFloat4(head(0), parked)); // paint writes no lines
    float smallest = 1e9f, largest = 0;
    for (const BrushStamp& s : stamps) {
        smallest = std::min(smallest, s.shape.x);
        largest = std::max(largest, s.shape.x);
        EXPECT_EQ(s.shape.z, static_cast<float>(BrushTip::SoftRound));
        EXPECT_GT(s.color.w, 0);
    }
    EXPECT_LE(largest, 720 * 0.05f + 1e-3f);
    EXPECT_LT(smallest, 0.6f * largest);                      // tapered ends
    EXPECT_NE(stamps.front().color.x, stamps.back().color.x); // the colour walks along the stroke
    // Another mode draws no stamps.
    field->setPlayMode(11);
    EXPECT_TRUE(field->frameBrushStamps().empty());
}

TEST_F(DrawingTest, RecordedStampsNeedAStepOfTheRightLengthAndFadeWithTheirLife) {
    startDrawing(3);
    touchDown({{400, 300}});
    // diagonal of 1280 x 720 = 1468.6: steps between 7.3 and 73.4 pixels record one sample.
    struct Case {
        float2 to;
        bool records;
    };
    for (Case c :
         {Case{{405, 300}, false}, Case{{420, 300}, true}, Case{{520, 300}, false}, Case{{460, 300}, true}}) {
        const std::size_t before = field->drawingInstructions.size();
        field->touch->current[0] = field->touch->previous[0] = {400, 300};
        touchMove({c.to});
        EXPECT_EQ(field->drawingInstructions.size(), before + (c.records ? 1 : 0)) << c.to.x;
    }
    ASSERT_EQ(field->drawingInstructions.size(), 2u);
    const StrokeSample& first = field->drawingInstructions.front();
    EXPECT_GT(first.x, 400); // eased from the previous point towards the new one
    EXPECT_LT(first.x, 410);
    EXPECT_GE(first.size, 720 * 0.03f - 1e-3f);
    EXPECT_LE(first.size, 720 * 0.05f + 1e-3f);
    EXPECT_GE(first.kind, 0);
    EXPECT_LE(first.kind, 2);

    frame(100);
    auto stamps = field->frameBrushStamps();
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_EQ(field->instructionCount, 2);
    EXPECT_NEAR(stamps[0].color.w, 0.99f, 1e-5f);
    EXPECT_EQ(stamps[0].color.x, 1);
    EXPECT_EQ(stamps[0].shape.x, first.size);
    EXPECT_GT(stamps[0].shape.w, 0); // the grain value
    for (int f = 0; f < 50; ++f)
        frame(100);
    stamps = field->frameBrushStamps();
    ASSERT_EQ(stamps.size(), 2u);
    EXPECT_NEAR(stamps[0].color.w, 0.49f, 1e-4f);
    for (int f = 0; f < 50; ++f)
        frame(100);
    // Life is used up: the samples leave the queue and the field draws no stamp.
    EXPECT_TRUE(field->drawingInstructions.empty());
    EXPECT_EQ(field->instructionCount, 0);
    EXPECT_TRUE(field->frameBrushStamps().empty());
}

TEST_F(DrawingTest, TheSameSeedAndGesturesGiveTheSameDrawing) {
    auto run = [this](int style) {
        FrameTimer::resetProcessMarks();
        field = std::make_unique<TestField>();
        EXPECT_TRUE(field->setParticleBuffers(positions, colors));
        field->setRandomSeed(99u);
        field->setClock([this] { return nowMs; });
        startDrawing(style);
        touchDown({{300, 200}});
        for (int k = 1; k < 40; ++k) {
            touchMove({{300 + 9.0f * k, 200 + 40 * std::sin(k * 0.3f)}});
            frame();
        }
        std::vector<float> out;
        for (int i = 0; i < 2000; ++i)
            out.insert(out.end(), {head(i).x, head(i).y, tail(i).x, colors[2 * i].x});
        for (const BrushStamp& s : field->frameBrushStamps())
            out.insert(out.end(), {s.position.x, s.position.y, s.shape.x, s.shape.y, s.shape.w});
        return out;
    };
    for (int style : {0, 1, 2, 3}) {
        const std::vector<float> a = run(style);
        const std::vector<float> b = run(style);
        EXPECT_EQ(a, b) << style;
    }
}

} // namespace
