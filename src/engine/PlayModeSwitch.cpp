// Play-mode and colour-scheme switching of the particle field (the relax presets' entry is in Relax.cpp).
#include "StarVertex.h"

#include "EngineMath.h"
#include "Log.h"

using engine_math::randMod;

// In relax mode the number goes to parsePlayMode, which reads it as a group index or a special
// code and returns the chosen preset's name. Otherwise the mode is stored directly and an empty
// string is returned.
std::string StarVertex::setPlayMode(int mode) {
    if (relaxMode) {
        logging::console.debug("setPlayMode :%d @dorp\n", mode);
        return parsePlayMode(mode);
    }
    // A repeated mode is skipped only once resetDone is set. Before that, choosing the same mode
    // still lays the field out again.
    if (mode == playMode && resetDone) return {};
    logging::console.debug("color changed %d\n", mode);
    playMode = mode;
    if (modeState == 1) {
        // Text state: scatter the live particles as one-pixel lines pointing along +x.
        if (hasBuffers()) {
            const int w = engine_math::truncToInt(screenSize.x), h = engine_math::truncToInt(screenSize.y);
            for (int i = 0; i < particleNumber; ++i) {
                float x = static_cast<float>(randMod(rng, w));
                float y = static_cast<float>(randMod(rng, h));
                positionBuffer[2 * i] = {x, y, 0, 0};
                positionBuffer[2 * i + 1] = {x + 1, y, 0, 0};
            }
        }
    } else {
        // Every state other than the text state rebuilds the layout for the new mode.
        LayoutShape();
    }
    return {};
}

void StarVertex::setColorMode(int mode) {
    // An unchanged scheme returns before any layout or colour write. TouchBegan therefore sets
    // colorMode to -1 first to force the scheme to be applied again.
    if (mode == colorMode) return;
    colorMode = mode;
    // The layout rebuild is skipped in relax mode and in the text state, but the colours are
    // rewritten in every case.
    if (!relaxMode && modeState != 1) LayoutShape();
    applyScheme(mode);
}

// Writes the scheme's colour as head and tail colour of every line of the capacity, live or not.
void StarVertex::applyScheme(int scheme) {
    // Scheme numbers outside 0..2 leave the colours as they are, and so does a field without
    // buffers.
    if (scheme < 0 || scheme > 2 || !hasBuffers()) return;
    const float n = static_cast<float>(particleNumber);
    const float cap = static_cast<float>(particleCapacity);
    for (int i = 0; i < particleCapacity; ++i) {
        // Lines cycle through five colour entries by index; for example, i = 7 takes entry 2.
        const int e = i % 5;
        const float fi = static_cast<float>(i);
        // With no live particle m and l are not finite; those lines are not drawn.
        const float d = 0.5f * fi / cap, m = 0.2f * fi / n, l = 0.3f * fi / n;
        float3 rgb;
        if (scheme == 0) {
            constexpr float3 base[5] = {{0.16f, 0, 0.87f},
                                        {0.84f, 0, 0.22f},
                                        {0.95f, 0.62f, 0.6f},
                                        {0.26f, 0.4f, 0.58f},
                                        {0.85f, 0.32f, 0.14f}};
            // Scheme 0 brightens only the green channel along the capacity.
            rgb = {base[e].x, base[e].y + d, base[e].z};
        } else if (scheme == 1) {
            switch (e) {
            case 0:
                rgb = {d, d + 90 / 255.0f, d + 190 / 255.0f};
                break;
            case 1:
                rgb = {d + 90 / 255.0f, m, d + 110 / 255.0f};
                break;
            case 2:
                rgb = {d + 47 / 255.0f, d + 40 / 255.0f, d + 185 / 255.0f};
                break;
            case 3:
                rgb = {d, d + 200 / 255.0f, l + 20 / 255.0f};
                break;
            default:
                rgb = {m, d + 200 / 255.0f, d + 200 / 255.0f};
                break;
            }
        } else {
            switch (e) {
            case 0:
                rgb = {d + 238 / 255.0f, d + 90 / 255.0f, m};
                break;
            case 1:
                rgb = {d + 195 / 255.0f, d + 26 / 255.0f, d};
                break;
            case 2:
                rgb = {d + 210 / 255.0f, d + 210 / 255.0f, l};
                break;
            case 3:
                rgb = {d, d + 200 / 255.0f, m};
                break;
            default:
                rgb = {d + 230 / 255.0f, d, d};
                break;
            }
        }
        // Alpha is fixed at 0.4, and head and tail share one colour, so a line has no gradient
        // along its length.
        const float4 color{rgb.x, rgb.y, rgb.z, 0.4f};
        colorBuffer[2 * i] = color;
        colorBuffer[2 * i + 1] = color;
    }
}
