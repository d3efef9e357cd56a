#version 430
// look_fragment: the composite for trails that are not the finished picture already: a trail target of
// another size than the screen (the render scale) and the HDR trails. Samples the trails once where they are
// larger than a screen pixel (bilinear) and four times across the pixel where the pixel covers more than one
// trail texel (a box filter; exact at twice the size). HDR trails are then scaled by the exposure and
// tone-mapped on their brightest channel, so hues are kept and only the brightest sums reach white, and
// dithered by under half a level so that dark gradients do not band. Inverted when is_reverse is 1, opaque.
layout(binding = QUAD_IMAGE_BINDING) uniform sampler2D colorTexture;
layout(std140, binding = LOOK_BINDING) uniform Look {
    vec2 pixel;       // one screen pixel in texture coordinates
    float is_reverse; // 1: inverted
    float hdr;        // 1: tone-map the float trails
    float taps;       // 1 or 2 samples across a screen pixel on each axis
};
layout(std430, binding = EXPOSURE_BINDING) readonly buffer Exposure {
    float exposure;
    float measuredMedian;
    float measuredPeak;
    float unused;
};

in vec2 uv;
out vec4 fragColor;

// Straight up to the knee, then a shoulder that leaves it at the same slope and nears 1 only slowly
// ((1 - KNEE)^2 / (1 - mapped) - (1 - KNEE) above the knee), so the brightest sums still show their shape.
const float KNEE = 0.6;

vec3 toneMap(vec3 c) {
    float level = max(c.r, max(c.g, c.b));
    if (level <= KNEE) {
        return c;
    }
    float over = level - KNEE;
    float mapped = KNEE + (1.0 - KNEE) * over / (over + (1.0 - KNEE));
    return c * (mapped / level);
}

float hash(vec2 p) {
    return fract(sin(dot(p, vec2(12.9898, 78.233))) * 43758.5453);
}

void main() {
    vec3 rgb;
    if (taps > 1.5) {
        vec2 q = 0.25 * pixel;
        rgb = 0.25 * (texture(colorTexture, uv + vec2(-q.x, -q.y)).rgb + texture(colorTexture, uv + vec2(q.x, -q.y)).rgb +
                      texture(colorTexture, uv + vec2(-q.x, q.y)).rgb + texture(colorTexture, uv + vec2(q.x, q.y)).rgb);
    } else {
        rgb = texture(colorTexture, uv).rgb;
    }
    rgb = max(rgb, vec3(0.0));
    if (hdr > 0.5) {
        rgb = toneMap(rgb * exposure);
        float lit = max(rgb.r, max(rgb.g, rgb.b)) > 0.0 ? 1.0 : 0.0;
        rgb += lit * (hash(gl_FragCoord.xy) - 0.5) * (0.98 / 255.0);
    }
    rgb = clamp(rgb, 0.0, 1.0);
    fragColor = vec4(mix(rgb, vec3(1.0) - rgb, is_reverse), 1.0);
}
