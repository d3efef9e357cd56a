// The drifts without fingers and the colour step, checked against their formulas: one frame from a fixed,
// seeded state, every particle compared with the rule written out here, the random draws replayed from a
// copy of the field's generator.
#include "EngineFixture.h"

#include <random>

namespace {

enum class Drift { Idle, Depth, Flat };

struct Particle {
    float3 head, power;
    float4 color;
};

// Unit vector of two draws (r mod 10001) - 5000; vectors of length 1e-6 or less stay as they are.
float2 drawDirection(EngineRandom& rng) {
    const float r1 = static_cast<float>(rng() % 10001 - 5000);
    const float r2 = static_cast<float>(rng() % 10001 - 5000);
    const float len = std::sqrt(r1 * r1 + r2 * r2);
    return len > 1e-6f ? float2{r1 / len, r2 / len} : float2{r1, r2};
}

struct Case {
    const char* name;
    int mode, state;
    Drift drift;
};

} // namespace

TEST_F(FieldTest, DriftsWithoutFingersFollowTheirFormulas) {
    constexpr int live = 150;
    constexpr std::uint64_t frameMs = 24; // stepFactor 1.5
    const Case cases[] = {
        {"idle field", 11, 0, Drift::Idle},
        {"3D field, no finger", 11, 3, Drift::Depth},
        {"gravity, no finger", 2, 3, Drift::Flat},
        {"particle, no finger", 1, 3, Drift::Flat},
        {"linear, no finger", 4, 3, Drift::Flat},
        {"still, no finger", 8, 3, Drift::Flat},
        {"relax entry, no finger", 9, 3, Drift::Flat},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        startField(live);
        field->setPlayMode(c.mode);
        field->setModeState(c.state);
        frame(frameMs);

        std::mt19937 gen(31);
        std::uniform_real_distribution<float> x(0, width), y(0, height), z(-800, 0), v(-3, 3), unit(0, 1);
        std::vector<Particle> before(live);
        for (int i = 0; i < live; ++i) {
            Particle& p = before[i];
            p.head = {x(gen), y(gen), z(gen)};
            p.power = {v(gen), v(gen), v(gen)};
            p.color = {unit(gen), unit(gen), unit(gen), unit(gen)};
            positions[2 * i] = {p.head.x, p.head.y, p.head.z, 0};
            field->power[i] = p.power;
            colors[2 * i] = p.color;
            colors[2 * i + 1] = {9, 9, 9, 9};
        }
        EngineRandom rng = field->rng;
        frame(frameMs);

        const float k = frameMs * 0.0625f, D = field->diagonal;
        ASSERT_FLOAT_EQ(field->stepFactor, k);
        const float f = frameMs / 1000.0f;
        const float3 base = field->baseColor;
        for (int i = 0; i < live; ++i) {
            float3 h = before[i].head, w = before[i].power;
            switch (c.drift) {
            case Drift::Idle: { // in the plane, scaled by the particle's speed factor
                const float2 dir = drawDirection(rng);
                const float s = D / 200000;
                w.x += dir.x * -s * k;
                w.y += dir.y * -s * k;
                h.x += w.x * field->speedFactor[i];
                h.y += w.y * field->speedFactor[i];
                w.x *= 0.98f;
                w.y *= 0.98f;
                break;
            }
            case Drift::Depth: { // a random direction in space
                const float theta = static_cast<float>((rng() % 628) * 0.01);
                const float phi = static_cast<float>((rng() % 628) * 0.01);
                const float3 d{std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                               std::cos(theta)};
                w = w - d * (D * 0.00001f * k);
                h = h + w;
                w = w * 0.98f;
                break;
            }
            case Drift::Flat: {
                const float2 dir = drawDirection(rng);
                w.x += dir.x * (field->maxSide / 38400) * k;
                w.y += dir.y * (field->maxSide / 38400) * k;
                h.x += w.x;
                h.y += w.y;
                w.x *= 0.99f;
                w.y *= 0.99f;
                break;
            }
            }
            const float3 gotPower = field->power[i];
            const float tol = 1e-5f * (length(w) + 1);
            ASSERT_NEAR(gotPower.x, w.x, tol) << "line " << i;
            ASSERT_NEAR(gotPower.y, w.y, tol) << "line " << i;
            ASSERT_NEAR(gotPower.z, w.z, tol) << "line " << i;
            if (c.mode != 4) { // the linear mode's colour step places its tail and wraps the head
                ASSERT_NEAR(head(i).x, h.x, 1e-3f) << "line " << i;
                ASSERT_NEAR(head(i).y, h.y, 1e-3f) << "line " << i;
                ASSERT_NEAR(head(i).z, h.z, 1e-3f) << "line " << i;
                ASSERT_TRUE(sameFloat4(tail(i), {before[i].head.x, before[i].head.y, before[i].head.z, 0}))
                    << i;
            }

            // Colour step: modes 0, 1, 2 and 4 blend the head colour towards the base colour by the frame
            // time; the tail copies it (mode 4: the tail is transparent black). The 3D field, still and relax
            // entry keep colours.
            const float4 c0 = before[i].color;
            if (c.mode == 11 || c.mode == 8 || c.mode == 9) {
                ASSERT_TRUE(sameFloat4(colors[2 * i], c0)) << i;
                ASSERT_TRUE(sameFloat4(colors[2 * i + 1], {9, 9, 9, 9})) << i;
                continue;
            }
            const float4 want{c0.x * (1 - f) + base.x * f, c0.y * (1 - f) + base.y * f,
                              c0.z * (1 - f) + base.z * f, c0.w};
            ASSERT_NEAR(colors[2 * i].x, want.x, 1e-6f) << i;
            ASSERT_NEAR(colors[2 * i].y, want.y, 1e-6f) << i;
            ASSERT_NEAR(colors[2 * i].z, want.z, 1e-6f) << i;
            ASSERT_EQ(colors[2 * i].w, want.w) << i;
            ASSERT_TRUE(sameFloat4(colors[2 * i + 1], c.mode == 4 ? float4{} : colors[2 * i])) << i;
        }
    }
}
