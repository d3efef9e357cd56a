#version 430 core
// One jump-flood pass: keep the nearest of the seeds known to this pixel and to the eight pixels `step_size`
// away (neighbours beyond the target are not considered). Squared distances are compared, and the eight
// neighbours are read unconditionally at clamped positions and masked, which keeps the pass free of branches.
layout(std140, binding = 0) uniform Uniforms {
    vec2 screen_size;
    int step_size;
    int max_distance;
    int is_char_evasion_grad;
} u;

layout(binding = 0) uniform sampler2D floodIn;

out vec4 fragColor;

vec4 best;
float bestDistance;
vec2 p;

void consider(ivec2 q, ivec2 size) {
    bool inRange = all(greaterThanEqual(q, ivec2(0))) && all(lessThan(q, size));
    vec4 other = texelFetch(floodIn, clamp(q, ivec2(0), size - 1), 0);
    vec2 d = other.xy - p;
    float distance = dot(d, d);
    bool take = inRange && other.x != -1.0 && other.y != -1.0 && distance < bestDistance;
    best = take ? other : best;
    bestDistance = take ? distance : bestDistance;
}

void main() {
    p = gl_FragCoord.xy;
    ivec2 c = ivec2(p);
    ivec2 size = ivec2(u.screen_size);
    int s = u.step_size;
    best = texelFetch(floodIn, c, 0);
    vec2 d = best.xy - p;
    bestDistance = (best.x != -1.0 && best.y != -1.0) ? dot(d, d) : 1e18;
    consider(c + ivec2(-s, -s), size);
    consider(c + ivec2(0, -s), size);
    consider(c + ivec2(s, -s), size);
    consider(c + ivec2(-s, 0), size);
    consider(c + ivec2(s, 0), size);
    consider(c + ivec2(-s, s), size);
    consider(c + ivec2(0, s), size);
    consider(c + ivec2(s, s), size);
    fragColor = vec4(best.xyz, 0.0);
}
