#version 430 core
// One jump-flood pass: keep the nearest of the seeds known to this pixel and to the eight pixels `step_size`
// away (neighbours beyond the target are not considered). Squared distances are compared, and the eight
// neighbours are read unconditionally through the nearest/clamp sampler and masked, which keeps the pass free
// of branches (on a software rasteriser this is several times cheaper than branching texel fetches).
layout(std140, binding = SDF_UNIFORMS_BINDING) uniform Uniforms {
    vec2 screen_size;
    int step_size;
    int max_distance;
    int is_char_evasion_grad;
} u;

layout(binding = SDF_FIRST_TEXTURE_BINDING) uniform sampler2D floodIn;

out vec4 fragColor;

vec4 best;
float bestDistance;
vec2 p;
vec2 texelSize;

void consider(vec2 q) {
    bool inRange = all(greaterThanEqual(q, vec2(0.0))) && all(lessThan(q, u.screen_size));
    vec4 other = texture(floodIn, q * texelSize);
    vec2 d = other.xy + 0.5 - p; // seeds are stored as column and row; p is a pixel centre
    float distance = dot(d, d);
    bool take = inRange && other.x != -1.0 && other.y != -1.0 && distance < bestDistance;
    best = take ? other : best;
    bestDistance = take ? distance : bestDistance;
}

void main() {
    p = gl_FragCoord.xy; // the pixel centre
    texelSize = 1.0 / u.screen_size;
    float s = float(u.step_size);
    best = texture(floodIn, p * texelSize);
    vec2 d = best.xy + 0.5 - p;
    bestDistance = (best.x != -1.0 && best.y != -1.0) ? dot(d, d) : 1e18;
    consider(p + vec2(-s, -s));
    consider(p + vec2(0.0, -s));
    consider(p + vec2(s, -s));
    consider(p + vec2(-s, 0.0));
    consider(p + vec2(s, 0.0));
    consider(p + vec2(-s, s));
    consider(p + vec2(0.0, s));
    consider(p + vec2(s, s));
    fragColor = vec4(best.xy, 0.0, 0.0);
}
