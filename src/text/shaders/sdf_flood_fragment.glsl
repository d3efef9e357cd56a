#version 430 core
// One jump-flood pass: keep the nearest of the seeds known to this pixel and to the eight pixels `step_size`
// away.
layout(std140, binding = 0) uniform Uniforms {
    vec2 screen_size;
    int step_size;
    int max_distance;
    int is_char_evasion_grad;
} u;

layout(binding = 0) uniform sampler2D floodIn;

out vec4 fragColor;

const ivec2 offsets[8] = ivec2[8](ivec2(-1, -1), ivec2(0, -1), ivec2(1, -1), ivec2(-1, 0), ivec2(1, 0),
                                  ivec2(-1, 1), ivec2(0, 1), ivec2(1, 1));

void main() {
    vec2 p = gl_FragCoord.xy;
    ivec2 c = ivec2(p);
    ivec2 size = ivec2(u.screen_size);
    vec4 best = texelFetch(floodIn, c, 0);
    float bestDistance = (best.x != -1.0 && best.y != -1.0) ? length(best.xy - p) : 1e9;
    for (int k = 0; k < 8; ++k) {
        ivec2 q = c + offsets[k] * u.step_size;
        if (any(lessThan(q, ivec2(0))) || any(greaterThanEqual(q, size))) continue;
        vec4 other = texelFetch(floodIn, q, 0);
        if (other.x == -1.0 || other.y == -1.0) continue;
        float d = length(other.xy - p);
        if (d < bestDistance) {
            bestDistance = d;
            best = other;
        }
    }
    fragColor = vec4(best.xyz, 0.0);
}
