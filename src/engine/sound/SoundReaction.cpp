// See SoundReaction.h.
#include "SoundReaction.h"

#include <algorithm>
#include <cmath>

float FlashLimiter::limit(float wanted, double nowMs, bool enabled) {
    const bool rise = direction < 0 && wanted >= extreme + threshold;
    const bool fall = direction > 0 && wanted <= extreme - threshold;
    if (rise || fall) {
        int recent = 0;
        for (double t : times)
            if (counted > 0 && t > nowMs - 1000 && t <= nowMs) ++recent;
        // The ring holds the latest maxTransitions times: when all lie within the last second, one more
        // would make too many.
        recent = std::min(recent, counted);
        if (enabled && recent >= maxTransitions) {
            const float held = extreme + (rise ? 0.9f : -0.9f) * threshold;
            return held;
        }
        times[static_cast<std::size_t>(counted % maxTransitions)] = nowMs;
        ++counted;
        direction = rise ? 1 : -1;
        extreme = wanted;
        return wanted;
    }
    // Follow the extreme in the direction of the last transition.
    if ((direction > 0 && wanted > extreme) || (direction < 0 && wanted < extreme)) extreme = wanted;
    return wanted;
}

SoundResponse SoundReaction::advance(const SoundLevels& heard, float deltaMs) {
    const float dt = std::clamp(deltaMs, 0.0f, 1000.0f);
    nowMs += dt;
    ++frame;
    // The beat's pulse falls to a third in about 150 ms; the levels rise at once and fall over 250 ms, so a
    // flicker of the analysis does not shake the picture.
    pulse = heard.beats > 0 ? 1.0f : pulse * std::exp(-dt / 140.0f);
    const float release = std::exp(-dt / 250.0f);
    auto follow = [release](float& smooth, float level) {
        level = std::clamp(level, 0.0f, 1.0f);
        smooth = level > smooth ? level : smooth * release + level * (1 - release);
    };
    follow(bass, heard.bass);
    follow(treble, heard.treble);
    follow(loudness, heard.loudness);

    // What the reaction wants, as logarithms of the multipliers (all at least 0: the sound only adds).
    const float sparkle = (frame & 1u) != 0 ? 0.03f * treble : 0.0f;
    const float wantBright = std::log(1 + 0.55f * pulse + 0.35f * loudness) + sparkle;
    const float wantSpeed = std::log(1 + 0.9f * bass + 1.1f * pulse);
    const float wantBurst = std::log(1 + 0.07f * pulse);
    const float wantWidth = std::log(1 + 0.8f * pulse);
    // Brighter, wider and longer (faster) lines all add light: the limiter sees their sum and scales every
    // part of the reaction by the same share.
    const float want = wantBright + wantSpeed + wantWidth;
    const float allowed = flashes.limit(want, nowMs, flashLimit);
    if (allowed <= want) {
        const float share = want > 0 ? std::max(allowed / want, 0.0f) : 1.0f;
        current.brightness = std::exp(share * wantBright);
        current.speed = std::exp(share * wantSpeed);
        current.burst = std::exp(share * wantBurst);
        current.width = std::exp(share * wantWidth);
    } else {
        // A fall held back: the glow stays up until the second has room for it.
        current.brightness = std::exp(allowed - wantSpeed - wantWidth);
        current.speed = std::exp(wantSpeed);
        current.burst = std::exp(wantBurst);
        current.width = std::exp(wantWidth);
    }
    const float share = want > 0 ? std::min(allowed / want, 1.0f) : 1.0f;
    current.trail = 1 + 0.8f * treble;
    current.beatStep = heard.beats > 0 && share > 0.5f;
    return current;
}
