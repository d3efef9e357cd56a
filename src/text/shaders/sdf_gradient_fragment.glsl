#version 430 core
// Direction fields from the distance gradient (y up the screen). Gradient pass: along the outline inside a
// character, towards the characters outside. Evasion pass: out of the character inside, along the outline
// outside; blue carries the distance value. The gradient target has two channels: only the direction stays.
layout(std140, binding = SDF_UNIFORMS_BINDING) uniform Uniforms {
    vec2 screen_size;
    int step_size;
    int max_distance;
    int is_char_evasion_grad;
} u;

layout(binding = SDF_FIRST_TEXTURE_BINDING) uniform sampler2D distanceTexture;
layout(binding = SDF_SECOND_TEXTURE_BINDING) uniform sampler2D inputTexture;

out vec4 fragColor;

void main() {
    ivec2 c = ivec2(gl_FragCoord.xy);
    ivec2 last = ivec2(u.screen_size) - 1;
    bool inside = texelFetch(inputTexture, c, 0).r == 1.0;
    // Neighbours beyond the border are replaced by the pixel itself: the difference there is one-sided.
    ivec2 right = c.x + 1 > last.x ? c : c + ivec2(1, 0);
    ivec2 left = c.x < 1 ? c : c - ivec2(1, 0);
    ivec2 up = c.y + 1 > last.y ? c : c + ivec2(0, 1);
    ivec2 down = c.y < 1 ? c : c - ivec2(0, 1);
    vec4 centre = texelFetch(distanceTexture, c, 0);
    float dRight = texelFetch(distanceTexture, right, 0).r;
    float dLeft = texelFetch(distanceTexture, left, 0).r;
    float dUp = texelFetch(distanceTexture, up, 0).r;
    float dDown = texelFetch(distanceTexture, down, 0).r;
    float n = centre.g; // the nearest character
    vec2 grad = (dRight == dLeft && dUp == dDown) ? vec2(0.0) : normalize(vec2(dRight - dLeft, dUp - dDown));
    if (u.is_char_evasion_grad == 0) {
        fragColor = inside ? vec4(-grad.y, grad.x, 1.0, n) : vec4(-grad.x, -grad.y, 0.0, n);
    } else {
        fragColor = inside ? vec4(grad.x, grad.y, centre.r, n) : vec4(-grad.y, grad.x, centre.r, n);
    }
}
