// Shared fixture of the engine tests: a particle field with plain arrays as its buffers, a fixed random
// seed and a clock the test advances by hand, plus helpers that write touch events as the input layer does.
#pragma once

#include "FrameTimer.h"
#include "StarVertex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <memory>
#include <vector>

class TestField : public StarVertex {
  public:
    int prepCalls = 0;
    void UpdateGpuComputePreps() override { ++prepCalls; }
};

class FieldTest : public ::testing::Test {
  protected:
    static constexpr float width = 1280, height = 720;

    std::unique_ptr<TestField> field = std::make_unique<TestField>();
    std::vector<float4> positions = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::vector<float4> colors = std::vector<float4>(2 * StarVertex::lineCapacity);
    std::uint64_t nowMs = 50'000'000;

    void SetUp() override {
        FrameTimer::resetProcessMarks();
        ASSERT_TRUE(field->setParticleBuffers(positions, colors));
        field->setRandomSeed(1234u);
        field->setClock([this] { return nowMs; });
    }

    // The application's order: size first, then the 3D mode and a colour scheme; leaves the idle state.
    void startField(int particles = StarVertex::particleCapacity) {
        field->setParticleNumber(particles);
        field->ResetVertex(width, height);
        field->setPlayMode(11);
        field->setColorMode(0);
        // The very first tick reports a huge interval that is ignored; take it here.
        frame();
    }

    void frame(std::uint64_t ms = 16) {
        nowMs += ms;
        field->UpdateVertex();
    }

    void writePositions(std::initializer_list<float2> points) {
        int k = 0;
        for (float2 p : points) {
            field->touch->previous[k] = field->touch->current[k];
            field->touch->current[k++] = p;
        }
        field->touch->count = static_cast<int>(points.size());
        field->touch->ended = false;
    }
    void touchDown(std::initializer_list<float2> points) {
        writePositions(points);
        for (std::size_t k = 0; k < points.size(); ++k)
            field->touch->previous[k] = field->touch->current[k];
        field->touch->delegate->TouchBegan();
    }
    void touchMove(std::initializer_list<float2> points) {
        writePositions(points);
        field->touch->delegate->TouchMoved();
    }
    void touchUp() {
        field->touch->count = 0;
        field->touch->ended = true;
        field->touch->delegate->TouchEnded();
    }
    void touchRing(int fingers, float radius = 150) {
        field->touch->count = fingers;
        field->touch->ended = false;
        for (int k = 0; k < fingers && k < 10; ++k) {
            float a = 6.2831853f * k / fingers;
            field->touch->current[k] = {width / 2 + radius * std::cos(a), height / 2 + radius * std::sin(a)};
            field->touch->previous[k] = field->touch->current[k];
        }
        field->touch->delegate->TouchBegan();
    }

    float4 head(int i) const { return positions[2 * i]; }
    float4 tail(int i) const { return positions[2 * i + 1]; }
};

inline bool sameFloat4(float4 a, float4 b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
inline bool finite4(float4 a) {
    return std::isfinite(a.x) && std::isfinite(a.y) && std::isfinite(a.z) && std::isfinite(a.w);
}
