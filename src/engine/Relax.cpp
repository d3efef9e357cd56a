// The relax sequences: the preset stepping of parsePlayMode through the groups of the mode table, the relax
// layout of the size reset (a spiral with speeds shaped by value noise), the relax step of the relax state
// and the virtual relax fingers that follow the first real finger.
#include "EngineMath.h"
#include "Log.h"
#include "RelaxNoise.h"
#include "StarVertex.h"

#include <cmath>

using namespace engine_math;

std::span<const int> relaxPresetCodes(int group) {
    if (group < 0 || group >= relaxGroupCount) return {};
    return relaxGroups[static_cast<std::size_t>(group)].presets();
}

std::string StarVertex::parsePlayMode(int choice) {
    const bool isGroup = choice >= 0 && choice < relaxGroupCount;
    if (!isGroup && choice != code(PlayMode::relaxEntry) && choice != code(PlayMode::breath)) {
        logging::console.warn("relax group %d has no entry (0..%d); keeping preset %d", choice,
                              relaxGroupCount - 1, relaxCode);
        return {};
    }
    touch->count = 0;
    touch->ended = true;
    autoPlayElapsedMs = 0;
    if (choice == code(PlayMode::breath)) {
        playMode = choice;
        StartBreath();
        return {};
    }
    if (choice == code(PlayMode::relaxEntry)) {
        playMode = choice;
        return {};
    }

    particleNumber = particleCapacity;
    relaxGroup = choice;
    logging::console.debug("relax mode : %d\n", choice);
    const std::span<const int> list = relaxPresetCodes(choice);
    const int size = static_cast<int>(list.size());
    if (relaxCode == -1) relaxCode = list[rng() % size];
    int found = -1;
    for (int k = 0; k < size && found < 0; ++k)
        if (list[k] == relaxCode) found = k;
    if (found >= 0) {
        current_idx = found;
    } else if (current_idx == -1) {
        logging::console.warn("preset %d is not in group %d; starting at its first preset", relaxCode,
                              choice);
    }
    // One step along the list; a position left over from a longer group wraps to the start as well.
    const int next = current_idx + 1;
    current_idx = next >= 0 && next < size ? next : 0;
    relaxCode = list[current_idx];

    playMode = presetPlayMode(relaxCode);
    const int variant = presetVariant(relaxCode);
    relaxFingers = 0;
    if (choice == drawingGroup) {
        drawingStyle = variant;
        ClearDrawing();
    } else if (choice == fluidGroup) {
        fluidVariant = variant;
    } else if (choice < fingerGroupCount) {
        relaxFingers = variant;
        placeRelaxFingers();
    }
    if (inMode(PlayMode::nebulo3D) || inMode(PlayMode::nebuloHD)) {
        setColorMode(0);
        if (inMode(PlayMode::nebulo3D) && hasBuffers())
            for (int k = 0; k < 2 * 20000; ++k)
                positionBuffer[k].z = -0.1f * static_cast<float>(k);
    }
    const auto name = modeNames.find(relaxCode);
    return name != modeNames.end() ? name->second : std::string{};
}

void StarVertex::LayoutRelax() {
    const int w = truncToInt(screenSize.x), h = truncToInt(screenSize.y);
    for (int i = 0; i < particleCapacity; ++i) {
        // A drawable of size zero has no columns or rows: every particle samples the noise at 0.
        const double nx = w > 0 ? static_cast<double>(i % w) / screenSize.x : 0;
        const double ny = h > 0 ? static_cast<double>(i % h) / screenSize.y : 0;
        const float n = static_cast<float>(relax_noise::at(nx, ny));
        const float r = std::cos(0.005f * i) * diagonal * 0.001f + screenCenter.x * 0.4f;
        const float2 p = screenCenter + float2{std::cos(0.001f * i), std::sin(0.001f * i)} * r;
        speedFactor[i] = std::fabs(n * 31.4f * 0.1f) * 0.1f;
        // Outwards from the centre at the particle's own speed.
        const float2 u = headingOf(screenCenter.x - p.x, screenCenter.y - p.y);
        const float s = diagonal * -0.1f * speedFactor[i];
        power[i] = {u.x * s, u.y * s, 0};
        if (hasBuffers()) {
            positionBuffer[2 * i] = {p.x, p.y, -1, 0};
            positionBuffer[2 * i + 1] = {p.x, p.y, 0, 0};
        }
    }
    ++speedFactorVersion;
    particleSize = diagonal * 0.002f;
    particleLength = 0.75f;
}

// The frame's constants and the buffers are read into locals once: stores through the particle buffers could
// otherwise alias the float members, which the compiler would then reload for every particle.
void StarVertex::relaxMove(int begin, int end) {
    // The swell of the step's strength is the same for every particle of a frame.
    if (autoPlayElapsedMs != relaxSwellAtMs) {
        relaxSwellAtMs = autoPlayElapsedMs;
        relaxSwell = static_cast<float>(std::sin(autoPlayElapsedMs * 0.01) * 0.001 + 0.0015);
    }
    // Each particle turns by its speed factor (as an angle), which only a size reset or a relax layout
    // changes: its cosine and sine are computed again only then.
    if (relaxTurnVersion != speedFactorVersion) {
        for (int k = 0; k < particleCapacity; ++k)
            relaxTurns[k] = {std::cos(speedFactor[k]), std::sin(speedFactor[k])};
        relaxTurnVersion = speedFactorVersion;
    }
    float4* const pos = positionBuffer.data();
    float4* const col = colorBuffer.data();
    float3* const pw = power;
    const float2* const turns = relaxTurns.get();
    const float* const speed = speedFactor.data();
    const float2 centre = screenCenter;
    const float swell = relaxSwell, D = diagonal, step = stepFactor;
    const float f = deltaMs / 1000;
    const float3 base = baseColor;
    for (int i = begin; i < end; ++i) {
        float4& head = pos[2 * i];
        pos[2 * i + 1] = head;
        // Heading: towards the centre, turned by the particle's speed factor.
        const float2 toCentre = headingOf(centre.x - head.x, centre.y - head.y);
        const float c = turns[i].x, s = turns[i].y;
        const float2 dir{toCentre.x * c - toCentre.y * s, toCentre.y * c + toCentre.x * s};
        const float strength = swell * D * speed[particleCapacity - 1 - i] * step;
        float3& p = pw[i];
        p.x += dir.x * strength;
        p.y += dir.y * strength;
        head.x += p.x;
        head.y += p.y;
        p.x *= 0.98f;
        p.y *= 0.98f;
        float4& color = col[2 * i];
        color.x = color.x * (1 - f) + base.x * f;
        color.y = color.y * (1 - f) + base.y * f;
        color.z = color.z * (1 - f) + base.z * f;
        col[2 * i + 1] = color;
    }
}

void StarVertex::placeRelaxFingers() {
    // Resting places before the first touch: a small ring around the centre, so that no two fingers start
    // on top of each other.
    const int n = relaxFingers < touchSlots ? relaxFingers : touchSlots;
    for (int k = 0; k < n; ++k) {
        const float a = twoPiF * static_cast<float>(k) / static_cast<float>(n);
        relaxFingerPos[k] = screenCenter + float2{std::cos(a), std::sin(a)} * (diagonal * 0.05f);
        relaxFingerPrev[k] = relaxFingerPos[k];
        relaxFingerVelocity[k] = {};
    }
}

void StarVertex::moveRelaxFingers(float2 lead, float2 leadPrev) {
    const int n = relaxFingers < touchSlots ? relaxFingers : touchSlots;
    if (n == 1) {
        relaxFingerPos[0] = lead;
        relaxFingerPrev[0] = leadPrev;
        return;
    }
    const float near = diagonal * 0.02f;
    const int w = truncToInt(screenSize.x), h = truncToInt(screenSize.y);
    for (int k = 0; k < n; ++k) {
        const int r = rng();
        float heading = static_cast<float>((r % 628) * 0.01), strength = 0.0003f;
        for (int j = k + 1; j < n; ++j) {
            const float2 d = relaxFingerPos[j] - relaxFingerPos[k];
            if (length(d) < near) {
                logging::console.debug("too close");
                heading = -std::atan2(d.y, d.x);
                strength = 0.003f;
                break;
            }
        }
        float2& vel = relaxFingerVelocity[k];
        vel = vel + float2{std::cos(heading), std::sin(heading)} * (diagonal * strength);
        relaxFingerPrev[k] = relaxFingerPos[k];
        float2 p = relaxFingerPos[k] + vel;
        vel = vel * 0.98f;
        if (p.x < -edgeMargin || p.x > screenSize.x + edgeMargin || p.y < -edgeMargin ||
            p.y > screenSize.y + edgeMargin) {
            const float x = static_cast<float>(randMod(rng, w));
            const float y = static_cast<float>(randMod(rng, h));
            p = {x, y};
        }
        relaxFingerPos[k] = p;
    }
    // The group keeps its centre on the leading finger.
    float2 centroid{};
    for (int k = 0; k < n; ++k)
        centroid = centroid + relaxFingerPos[k];
    const float2 shift = lead - centroid / static_cast<float>(n);
    for (int k = 0; k < n; ++k)
        relaxFingerPos[k] = relaxFingerPos[k] + shift;
}

void StarVertex::sampleRelaxFingers() {
    if (relaxMode) {
        // The group moves only while something leads it: the first real finger, else auto play's first.
        if (touch->count > 0) {
            moveRelaxFingers(touch->current[0], touch->previous[0]);
            fingerCount = relaxFingers;
        } else if (autoPlay) {
            fingerCount = relaxFingers;
            autoPlayStep();
            moveRelaxFingers(autoFingers[0], autoFingersPrev[0]);
            fingerCount = relaxFingers;
        }
    } else {
        // Left over from relax mode: the resting group acts as held fingers.
        modeState = 3;
        fingerCount = relaxFingers;
    }
    touchPoints = relaxFingerPos.data();
    touchPrevPoints = relaxFingerPrev.data();
}
