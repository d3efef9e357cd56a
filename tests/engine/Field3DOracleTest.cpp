// The 3D field's rules checked against their formulas: one frame from a fixed, seeded state (heads,
// velocities, finger indices, fingers), and every particle compared with the rule written out here plainly
// with atan2, cos and sin. Random draws are replayed from a copy of the field's generator taken before the
// frame.
#include "EngineFixture.h"

#include <random>

namespace {

// Kept in double so that the angle sums of cases 5 and 6 are formed in double and rounded once
// when cast to float.
constexpr double pi = 3.14159265358979323846;

struct Particle {
    // head is the position; power is the velocity that moveAndDamp adds to the head each frame.
    float3 head, power;
    // Index into Frame::sorted for the four-finger rule, advanced through nextKind; it must stay
    // in 0..3.
    std::uint32_t kind = 0;
    // Change of the velocity per pixel the aimed-at point moves (pull / distance): the rules may form the
    // aimed-at point by other exact routes (angle sums, tables), which differ in the last bits.
    float steer = 0;
};

// Next finger index of the four-finger orbit when the particle comes within reach of its finger, by
// t = i mod 5 (rows) and the current index (columns).
constexpr std::uint32_t nextKind[5][4] = {
    {1, 2, 0, 0}, // G + 1, back to 0 after 2
    {1, 2, 3, 1}, // G + 1, back to 1 after 3
    {1, 3, 3, 0}, // 3 from 1, else G + 1, back to 0 after 3
    {2, 2, 3, 0}, // 2 from 0, else G + 1, back to 0 after 3
    {1, 2, 3, 0}, // G + 1, back to 0 after 3
};

// Rotates (u, v) by the angle whose cosine is c and sine is s, counter-clockwise: turn(1, 0, 0, 1)
// gives (0, 1).
float2 turn(float u, float v, float c, float s) {
    return {u * c - v * s, u * s + v * c};
}

// Everything one frame of the rule reads besides the particle itself.
struct Frame {
    // fingers selects the case of the rule; N divides the index into the fraction q = i / N used
    // by cases 3 and 9.
    int fingers, N;
    // k is the step factor (frameMs * 0.0625 = 1.25), and r is the ratio of touchPerimeter to
    // screenPerimeter.
    float D, k, tick, r, minSide, S, P, width, height;
    // C is the integer finger centroid as floats; c is the screen centre.
    float2 C, c;
    // Added in double to each group's beta offset in case 6.
    int angleInt;
    // sorted is the field's finger order, indexed by a particle's kind in case 4; record holds the
    // raw current touches, read by case 1 (slot 0) and case 10 (slot i mod 10).
    std::array<float2, 10> sorted, record;
    // Copy of the field's generator taken before the frame, so that cases 4 and 7 replay the same
    // draws.
    EngineRandom rng;
};

// One particle after one frame of the 3D rule with the given finger count.
Particle expected3D(Frame& f, int i, Particle p, float3& target) {
    // Works on a copy of the particle and returns it. target is in/out: the point-aiming rules (3,
    // 5, 9, 10) overwrite it, and the rest return it as passed in. In the cases that draw (4 and
    // 7), each call takes exactly one value from f.rng. The calls must therefore run for i in
    // ascending order, so that the draws line up with the field's own per-particle draws.
    const float D = f.D, k = f.k, r = f.r, fi = static_cast<float>(i);
    // Splits the particles into five interleaved groups, selecting the row of nextKind, the branch
    // in cases 6 to 8 and the phase offset in cases 3 and 9.
    const int t = i % 5;
    float3 h = p.head, w = p.power;
    // The head moves by the undamped velocity, and only then is the velocity damped, so the
    // damping first shows in the next frame.
    auto moveAndDamp = [&](float damping) {
        h = h + w;
        w = w * damping;
    };
    // Replaces the velocity rather than adding to it, so the head covers the fraction gain of the
    // gap each frame: with a gap of 100 and gain 0.05 it moves 5. No damping follows.
    auto pull = [&](float3 to, float gain) {
        target = to;
        w = (to - h) * gain;
        h = h + w;
    };
    // Any finger count without a case returns the particle unchanged.
    switch (f.fingers) {
    case 1: {
        const float2 d{f.record[0].x - h.x, f.record[0].y - h.y};
        // The elevation aims at depth -500 over the horizontal distance to the first touch.
        const float heading = std::atan2(d.y, d.x), elevation = std::atan2(-500 - h.z, length(d));
        // The horizontal push is scaled by k, but the vertical push on the next lines is not.
        w.x += std::cos(heading) * D * 0.001f * k;
        w.y += std::sin(heading) * D * 0.001f * k;
        w.z += D * 0.001f * std::sin(elevation);
        // Push size per pixel of distance, which widens the tolerance where the aimed-at point may
        // differ in its last bits.
        p.steer = D * 0.001f / length(d);
        moveAndDamp(0.985f);
        break;
    }
    case 3: {
        const float q = fi / f.N;
        // A full turn spread over all particles, plus a fifth of a turn per group, (t + 1) / 5.
        const float a =
            q * 2 * static_cast<float>(pi) + (static_cast<float>(t + 1) / 5) * 2 * static_cast<float>(pi);
        // The radius depends on the finger spread: with P = 0.1 S this gives R = D / 3 * cos(q).
        const float R = D * f.P / (0.3f * f.S) * std::cos(std::pow(f.P / (0.1f * f.S), 2.0f) * q);
        // The depth swings about -500 with cos(pi q), from R - 500 at q = 0 down to near -R - 500.
        pull({f.c.x + R * std::cos(a), f.c.y + R * std::sin(a),
              R * std::cos(static_cast<float>(pi) * q) - 500},
             0.05f);
        break;
    }
    case 4: {
        const float2 finger = f.sorted[p.kind];
        const float2 d{h.x - finger.x, h.y - finger.y};
        // Reach is measured against the old finger before the move. The new index only chooses the
        // finger from the next frame on, because d is already fixed.
        if (length(d) < 0.16f * D) p.kind = nextKind[t][p.kind];
        const float heading = std::atan2(d.y, d.x);
        // The target depth falls the further the head lies from the screen centre, starting at
        // minSide / 2 - 500 at the centre itself.
        const float elevation =
            std::atan2(f.minSide / 2 - length(f.c - float2{h.x, h.y}) - 500 - h.z, length(d));
        // One draw per particle: rng() % 50 + 75 lies in 75..124, so q lies in 0.075..0.124.
        const float q = static_cast<float>((f.rng() % 50 + 75) * 0.001);
        const float m = (D * 0.003f) * (r * D * 0.002f) * q * k;
        p.steer = m / length(d);
        // d points from the finger to the head, so subtracting along it moves the velocity toward
        // the finger.
        w.x -= std::cos(heading) * m;
        w.y -= std::sin(heading) * m;
        w.z += std::sin(elevation) * m;
        moveAndDamp(0.965f);
        break;
    }
    case 5: {
        // theta repeats every 200 particles, while phi makes one full turn over 40000 particles.
        // Both use i + 1.
        const float theta = static_cast<float>(2 * pi * ((i + 1) % 200) / 200);
        const float phi = static_cast<float>(2 * pi * (i + 1) / 40000);
        // A point on a sphere of radius 500. Scaled by 3 r below it lies at distance 1500 r from
        // the shifted centre.
        const float3 s{500 * std::sin(theta) * std::cos(phi), 500 * std::cos(theta),
                       -500 * std::sin(theta) * std::sin(phi)};
        // The centre moves by three times the centroid's offset from the screen centre.
        pull({s.x * 3 * r + f.width / 2 + 3 * (f.C.x - f.c.x),
              s.y * 3 * r + f.height / 2 + 3 * (f.C.y - f.c.y), s.z * 3 * r - 500},
             0.1f);
        break;
    }
    case 6: {
        // The angle advances with both the index and the tick.
        const float a = fi * 0.01f + f.tick * 500;
        // rho is just under 6. Dividing one axis by it flattens the circle into an ellipse.
        const float rho = 6 - 0.0001f * fi, rD = r * D;
        float u = 0, v = 0;
        double beta = 0;
        // t = 4 matches no case and keeps u = v = 0 and beta = 0, so its offset o is zero.
        switch (t) {
        case 0:
            u = rD / rho * std::cos(a), v = rD * std::sin(a), beta = pi / 2;
            break;
        case 1:
            u = rD * std::cos(a), v = rD / rho * std::sin(a), beta = -pi / 2;
            break;
        case 2:
            u = rD / rho * std::cos(a), v = rD * std::sin(a), beta = -pi / 4;
            break;
        case 3:
            // Only this group's x term uses the faster index rate of 0.03.
            u = rD * std::cos(fi * 0.03f + f.tick * 500), v = rD / rho * std::sin(a), beta = -pi / 4;
            break;
        }
        const double gamma = f.angleInt + beta;
        const float2 o =
            t < 4 ? turn(u, v, static_cast<float>(std::cos(gamma)), static_cast<float>(std::sin(gamma)))
                  : float2{};
        // d runs from the offset centre C - o to the head, so subtracting it below pulls toward
        // that centre.
        const float2 d = float2{h.x, h.y} - (f.C - o);
        const float heading = std::atan2(d.y, d.x);
        const float elevation = std::atan2(h.z + 500 + length(o), length(d));
        // The pull grows with the index, from D * k * 1e-7 at i = 0.
        const float m = D * k * (1e-7f + 2e-7f * fi);
        p.steer = m / length(d);
        w = w - float3{std::cos(heading), std::sin(heading), std::sin(elevation)} * m;
        // For example, i = 39999 and k = 1.25 give a damping of about 0.805.
        moveAndDamp(0.8f + 1e-7f * fi * k);
        break;
    }
    case 7: {
        const float a = fi * 0.01f + f.tick * 500, rD = r * D;
        const float ca = std::cos(a), sa = std::sin(a);
        const float angles[5] = {static_cast<float>(-pi / 2), static_cast<float>(pi / 2),
                                 static_cast<float>(3 * pi / 4), static_cast<float>(3 * pi / 4),
                                 static_cast<float>(pi)};
        // Each group traces an ellipse or a small circle of radius rD, turned by its angle from
        // the table above.
        const float2 uv[5] = {{0.2f * rD * ca, rD * sa},
                              {rD * ca, 0.2f * rD * sa},
                              {0.2f * rD * ca, rD * sa},
                              {rD * ca, 0.2f * rD * sa},
                              {0.25f * rD * ca, 0.25f * rD * sa}};
        const float2 o = turn(uv[t].x, uv[t].y, std::cos(angles[t]), std::sin(angles[t]));
        // One draw per particle, in 0 .. int(0.1 D) - 1, lifting the aimed-at depth above -500.
        const float z = static_cast<float>(f.rng() % static_cast<int>(D * 0.1f)) - 500 - h.z;
        // Here d points from the head to the offset centre, so the push is added rather than
        // subtracted.
        const float2 d = (f.C - o) - float2{h.x, h.y};
        const float heading = std::atan2(d.y, d.x);
        // The elevation uses the full 3D distance, unlike the other rules, which use the
        // horizontal one.
        const float elevation = std::atan2(z, length(float3{d.x, d.y, z}));
        const float m = D * 0.003f * k;
        p.steer = m / length(d);
        w = w + float3{m * std::cos(heading), m * std::sin(heading), m * std::sin(elevation)};
        moveAndDamp(0.94f);
        break;
    }
    case 8: {
        // H sets the figure size, and the angle runs at twice the tick rate of cases 6 and 7.
        const float H = 8 * D * r, a = fi * 0.01f + f.tick * 1000;
        const float ca = std::cos(a), sa = std::sin(a);
        const float2 offsets[5] = {{0.2f * H * ca, 0.5f * H * ca},
                                   {0.5f * H * sa, 0.2f * H * sa},
                                   {-0.5f * H * sa, 0.2f * H * sa},
                                   {-0.2f * H * ca, 0.5f * H * ca},
                                   {0.2f * H * ca, 0.5f * H * sa}};
        // Group 4 uses its own phase with an index rate of 0.015.
        const float depths[5] = {0.5f * H * sa, 0.5f * H * ca, 0.5f * H * ca, 0.5f * H * sa,
                                 0.5f * H * std::sin(fi * 0.015f + f.tick * 1000)};
        // d runs from the offset centre to the head, so the subtractions below pull toward it.
        const float2 d = float2{h.x, h.y} - (f.C - offsets[t]);
        const float heading = std::atan2(d.y, d.x);
        const float elevation = std::atan2(depths[t] - 500 - h.z, length(d));
        p.steer = D * 0.006f * k / length(d);
        w.x -= std::cos(heading) * D * 0.006f * k;
        w.y -= std::sin(heading) * D * 0.006f * k;
        w.z += std::sin(elevation) * D * 0.006f * k;
        moveAndDamp(0.97f);
        break;
    }
    case 9: {
        const float q = fi / f.N;
        const float a = static_cast<float>(16 * pi * r * q) +
                        (static_cast<float>(t + 1) / 5) * 2 * static_cast<float>(pi);
        // The radius is zero at both ends of the index range and largest at q = 0.5.
        const float R = D * 0.5f * 2 * r * std::sin(static_cast<float>(pi * q));
        float3 to{f.c.x + R * std::cos(a), f.c.y + R * std::sin(a),
                  -500 - 1000 * r * std::sin(static_cast<float>(2 * pi * q))};
        // Shifts the figure by the centroid's offset, once, unlike the factor of 3 in case 5.
        to.x += f.C.x - f.c.x;
        to.y += f.C.y - f.c.y;
        pull(to, 0.03f * k);
        break;
    }
    case 10: {
        // A column above finger i mod 10. Integer division truncates, so i = 15 gives -1 and a
        // depth of -2.5, and i = 1999 gives -499.5.
        const float3 to{f.record[i % 10].x, f.record[i % 10].y, static_cast<float>(i / -10) * 2.5f};
        target = to;
        const float3 d = to - h;
        const float heading = std::atan2(d.y, d.x), elevation = std::atan2(d.z, length(float2{d.x, d.y}));
        // The horizontal push is D * 0.003 * k, while the vertical one on the next line is 0.01 *
        // D * k.
        w = w + float3{std::cos(heading), std::sin(heading), 0} * (D * 0.003f * k);
        w.z += std::sin(elevation) * 0.01f * D * k;
        p.steer = 0.01f * D * k / length(d);
        // The damping falls with the index from 0.99 toward 0.97 at i + 1 = 40000.
        moveAndDamp(0.99f - 0.02f * (i + 1) / 40000);
        break;
    }
    }
    p.head = h;
    p.power = w;
    return p;
}

// The fixture seeds the fingers and the particles, then snapshots everything the rule reads into a
// Frame.
class Field3DOracle : public FieldTest {
  protected:
    static constexpr int live = StarVertex::particleCapacity; // the index-dependent terms need large i
    static constexpr std::uint64_t frameMs = 20; // stepFactor 1.25, so a rule that forgets it shows

    // Fingers on an uneven ring, so that sorting, perimeter and mean angle are not trivial.
    void putFingers(int count, std::mt19937& gen) {
        // The fingers sit 90 to 260 pixels from (560, 390), each angle jittered by up to 0.2
        // radians.
        std::uniform_real_distribution<float> radius(90, 260), jitter(-0.2f, 0.2f);
        field->touch->count = count;
        field->touch->ended = false;
        for (int n = 0; n < count; ++n) {
            const float a = 6.2831853f * n / count + jitter(gen);
            const float rr = radius(gen);
            field->touch->current[n] = {560 + rr * std::cos(a), 390 + rr * std::sin(a)};
            // Equal previous and current positions give the fingers zero movement.
            field->touch->previous[n] = field->touch->current[n];
        }
        // Called only after count and positions are set, so the field sees the whole finger set.
        field->touch->delegate->TouchBegan();
    }

    // Random heads around the screen, random velocities (zero for every third particle, so the pull alone
    // shows) and finger indices 0..3.
    std::vector<Particle> scatter(std::mt19937& gen) {
        // The heads may lie up to 100 pixels outside the screen, and the depths span -1200..200.
        std::uniform_real_distribution<float> x(-100, width + 100), y(-100, height + 100), z(-1200, 200),
            v(-4, 4);
        std::vector<Particle> ps(live);
        for (int i = 0; i < live; ++i) {
            Particle& p = ps[i];
            p.head = {x(gen), y(gen), z(gen)};
            p.power = i % 3 == 0 ? float3{} : float3{v(gen), v(gen), v(gen)};
            p.kind = static_cast<std::uint32_t>(gen() % 4);
            // Only the head slot 2 i is written. The tail slot is checked later to hold this head.
            positions[2 * i] = {p.head.x, p.head.y, p.head.z, 0};
            field->power[i] = p.power;
            field->particleKind[i] = p.kind;
        }
        return ps;
    }

    // Read after the frame. The test takes these values as the ones the rule used.
    Frame frameState(const EngineRandom& before) const {
        Frame f{};
        f.fingers = field->fingerCount;
        f.N = field->particleNumber;
        f.D = field->diagonal;
        // Derived from frameMs rather than read back; the test asserts that stepFactor equals it.
        f.k = frameMs * 0.0625f;
        f.tick = field->tick;
        f.r = field->touchPerimeter / field->screenPerimeter;
        f.minSide = field->minSide;
        f.S = field->screenPerimeter;
        f.P = field->touchPerimeter;
        f.width = width;
        f.height = height;
        f.C = {static_cast<float>(field->touchCentroidInt.x), static_cast<float>(field->touchCentroidInt.y)};
        f.c = {width / 2, height / 2};
        f.angleInt = field->touchAngleInt;
        // All ten slots are copied whatever the finger count.
        for (int n = 0; n < 10; ++n) {
            f.sorted[n] = *field->sortedTouches[n];
            f.record[n] = field->touch->current[n];
        }
        f.rng = before;
        return f;
    }
};

} // namespace

TEST_F(Field3DOracle, OneFrameOfEachFingerCountFollowsItsFormula) {
    for (int fingers : {1, 3, 4, 5, 6, 7, 8, 9, 10}) {
        SCOPED_TRACE(testing::Message() << fingers << " fingers");
        // A seed per finger count makes each case reproducible on its own.
        std::mt19937 gen(1000 + fingers);
        startField(live);
        putFingers(fingers, gen);
        for (int k = 0; k < 3; ++k)
            frame(frameMs); // let tick and the summary move away from their starting values
        const std::vector<Particle> before = scatter(gen);
        // Every slot past the live heads and tails, captured to check that the frame leaves them
        // alone.
        const std::vector<float4> untouched(positions.begin() + 2 * live, positions.end());
        // Taken immediately before the frame, so the replayed draws start where the field's do.
        const EngineRandom rng = field->rng;
        frame(frameMs);
        ASSERT_FLOAT_EQ(field->stepFactor, frameMs * 0.0625f);
        Frame f = frameState(rng);

        for (int i = 0; i < live; ++i) {
            // Starts from the field's own output, so the rules that set no target compare it with
            // itself.
            float3 target = field->shapeTargets[i];
            const Particle want = expected3D(f, i, before[i], target);
            const float3 gotHead{head(i).x, head(i).y, head(i).z}, gotPower = field->power[i];
            // A relative term for rounding plus 0.2 * steer for aimed-at points formed by other
            // exact routes.
            const float powerTol = 2e-4f * (length(want.power) + 0.01f) + 0.2f * want.steer;
            ASSERT_NEAR(gotPower.x, want.power.x, powerTol) << "line " << i;
            ASSERT_NEAR(gotPower.y, want.power.y, powerTol) << "line " << i;
            ASSERT_NEAR(gotPower.z, want.power.z, powerTol) << "line " << i;
            ASSERT_NEAR(length(gotHead - want.head), 0, 2e-3f + powerTol) << "line " << i;
            ASSERT_TRUE(sameFloat4(tail(i), {before[i].head.x, before[i].head.y, before[i].head.z, 0}))
                << "the tail takes the previous head, line " << i;
            ASSERT_EQ(field->particleKind[i], want.kind) << "line " << i;
            // A tolerance that grows with the distance of the target.
            ASSERT_NEAR(length(field->shapeTargets[i] - target), 0, 1e-3f + 2e-6f * length(target))
                << "line " << i;
        }
        EXPECT_TRUE(std::equal(untouched.begin(), untouched.end(), positions.begin() + 2 * live,
                               [](float4 a, float4 b) { return sameFloat4(a, b); }))
            << "the extra lines stay";
    }
}

// Every (t, G) pair of the four-finger orbit, once within reach of the finger and once beyond it.
TEST_F(Field3DOracle, FourFingerIndexAdvancesOnlyWithinReach) {
    // One frame places the fingers and fills sortedTouches before the particles are set.
    std::mt19937 gen(77);
    startField(live);
    putFingers(4, gen);
    frame(frameMs);
    const float D = field->diagonal;
    std::array<float2, 4> sorted;
    for (int n = 0; n < 4; ++n)
        sorted[n] = *field->sortedTouches[n];
    struct Case {
        int i;
        std::uint32_t from;
        bool near;
    };
    std::vector<Case> cases;
    // Forty cases with distinct indices 0..39. Each index is 5 * (cases so far / 5) + t, so the
    // seventh case (6 so far) gets 5 + 1 = 6, which has t = 1.
    for (std::uint32_t g = 0; g < 4; ++g)
        for (bool near : {true, false})
            for (int t = 0; t < 5; ++t)
                cases.push_back({5 * static_cast<int>(cases.size() / 5) + t, g, near}); // i mod 5 == t
    for (const Case& c : cases) {
        const float2 f = sorted[c.from];
        // Just inside and just outside the reach of 0.16 D.
        const float reach = (c.near ? 0.155f : 0.165f) * D;
        // The offset (0.6, -0.8) * reach has length exactly reach, at depth -500.
        positions[2 * c.i] = {f.x + reach * 0.6f, f.y - reach * 0.8f, -500, 0};
        field->particleKind[c.i] = c.from;
    }
    frame(frameMs);
    for (const Case& c : cases) {
        const int t = c.i % 5;
        // Within reach the index follows the table; beyond it the index stays as set.
        const std::uint32_t want = c.near ? nextKind[t][c.from] : c.from;
        EXPECT_EQ(field->particleKind[c.i], want)
            << "t " << t << " from " << c.from << (c.near ? " near" : " far");
    }
}
