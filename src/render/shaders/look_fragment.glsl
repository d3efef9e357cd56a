#version 430
// look_fragment: the composite for trails that are not the finished picture already: a trail target of
// another size than the screen (the render scale) and the HDR trails. Built in variants (LOOK_TAPS,
// LOOK_HDR are defined before this text) so no pixel pays for a branch. Samples the trails once where they
// are larger than a screen pixel (bilinear) and four times across the pixel where the pixel covers more than
// one trail texel (a box filter; exact at twice the size). HDR trails are then scaled by the exposure and
// tone-mapped on their brightest channel, so hues are kept and only the brightest sums near white, and
// dithered by under half a level so that dark gradients do not band. Inverted when is_reverse is 1, opaque.
layout(binding = QUAD_IMAGE_BINDING) uniform sampler2D colorTexture;
layout(std140, binding = LOOK_BINDING) uniform Look {
    vec2 pixel;       // one screen pixel in texture coordinates
    float is_reverse; // 1: inverted
};

in vec2 uv;
flat in float pictureExposure;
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

// A 4 x 4 ordered dither, -0.5 .. 0.5.
const float bayer[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0,
                                  13.0, 5.0);

float dither() {
    uvec2 p = uvec2(gl_FragCoord.xy) & 3u;
    return (bayer[p.y * 4u + p.x] + 0.5) / 16.0 - 0.5;
}

void main() {
#if LOOK_TAPS == 2
    vec2 q = 0.25 * pixel;
    vec3 rgb = 0.25 * (texture(colorTexture, uv + vec2(-q.x, -q.y)).rgb + texture(colorTexture, uv + vec2(q.x, -q.y)).rgb +
                       texture(colorTexture, uv + vec2(-q.x, q.y)).rgb + texture(colorTexture, uv + vec2(q.x, q.y)).rgb);
#else
    vec3 rgb = texture(colorTexture, uv).rgb;
#endif
#if LOOK_HDR
    rgb = toneMap(max(rgb, vec3(0.0)) * pictureExposure);
    float lit = max(rgb.r, max(rgb.g, rgb.b)) > 0.0 ? 1.0 : 0.0;
    rgb += lit * dither() * (0.98 / 255.0);
#endif
    rgb = clamp(rgb, 0.0, 1.0);
    fragColor = vec4(mix(rgb, vec3(1.0) - rgb, is_reverse), 1.0);
}
