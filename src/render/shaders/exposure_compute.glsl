#version 430
// exposure_compute: how bright the HDR trails are, measured on the GPU so that no frame waits for a read-back.
// One work group samples the trail target on a fixed grid, builds a histogram of each sample's brightest
// channel (quarter stops from 2^-8 to 2^8), and sets the exposure that puts the 97th percentile at `peak`
// and the median at no more than `key`, never above 1 (a sparse picture keeps the classic look). The
// exposure moves towards that value in stops by `blend` a frame, so it follows the picture smoothly; a fresh
// buffer (exposure 0) takes it at once.
layout(local_size_x = 256) in;

layout(binding = EXPOSURE_IMAGE_BINDING) uniform sampler2D trails;
layout(std430, binding = EXPOSURE_BINDING) buffer Exposure {
    float exposure;
    float measuredMedian;
    float measuredPeak;
    float unused;
};
layout(std140, binding = EXPOSURE_PARAMS_BINDING) uniform ExposureParams {
    float blend; // this frame's share of the way to the new exposure
    float peak;  // where the 97th percentile goes
    float key;   // the most the median may be
    float least; // the lowest exposure
};

const uint GRID_X = 64u;
const uint GRID_Y = 36u;
const uint BINS = 66u; // black, 64 quarter stops, and everything brighter
const uint THREADS = 256u;

shared uint histogram[BINS];

// The level below which `share` of the samples lie: the upper edge of the bin that share is reached in (bin
// b > 0 holds 2^((b - 1) / 4 - 8) and up).
float percentile(float share) {
    uint total = GRID_X * GRID_Y;
    uint wanted = uint(ceil(share * float(total)));
    uint seen = 0u;
    uint b = 0u;
    for (; b < BINS - 1u; ++b) {
        seen += histogram[b];
        if (seen >= wanted) {
            break;
        }
    }
    return b == 0u ? 0.0 : exp2(float(b) / 4.0 - 8.0);
}

void main() {
    uint t = gl_LocalInvocationID.x;
    for (uint b = t; b < BINS; b += THREADS) {
        histogram[b] = 0u;
    }
    barrier();
    vec2 cell = vec2(textureSize(trails, 0)) / vec2(GRID_X, GRID_Y);
    for (uint i = t; i < GRID_X * GRID_Y; i += THREADS) {
        ivec2 at = ivec2((vec2(i % GRID_X, i / GRID_X) + 0.5) * cell);
        vec3 c = max(texelFetch(trails, at, 0).rgb, vec3(0.0));
        float level = max(c.r, max(c.g, c.b));
        uint bin = level < 1.0 / 256.0 ? 0u : 1u + uint(clamp((log2(level) + 8.0) * 4.0, 0.0, float(BINS - 2u)));
        atomicAdd(histogram[bin], 1u);
    }
    barrier();
    if (t == 0u) {
        float high = percentile(0.97);
        float typical = percentile(0.5); // 0 while half the picture is black
        float wantedExposure = min(peak / max(high, 1e-4), key / max(typical, 1e-4));
        wantedExposure = clamp(wantedExposure, least, 1.0);
        float previous = exposure > 0.0 ? exposure : wantedExposure;
        exposure = exp2(mix(log2(previous), log2(wantedExposure), blend));
        measuredMedian = typical;
        measuredPeak = high;
    }
}
