#version 430 core
// Seeds of the jump flood: fully covered pixels with at least one neighbour that is not fully covered.
// Output: (x, y) of the pixel centre and its character index, or (-1, -1) for no seed.
layout(binding = 0) uniform sampler2D inputTexture;

out vec4 fragColor;

void main() {
    ivec2 size = textureSize(inputTexture, 0);
    ivec2 c = ivec2(gl_FragCoord.xy);
    vec4 own = texelFetch(inputTexture, c, 0);
    bool seed = false;
    if (own.r == 1.0) {
        for (int dy = -1; dy <= 1 && !seed; ++dy) {
            for (int dx = -1; dx <= 1; ++dx) {
                if (dx == 0 && dy == 0) continue;
                // Beyond the border the edge texel is read again.
                ivec2 q = clamp(c + ivec2(dx, dy), ivec2(0), size - 1);
                if (texelFetch(inputTexture, q, 0).r != 1.0) {
                    seed = true;
                    break;
                }
            }
        }
    }
    fragColor = seed ? vec4(gl_FragCoord.xy, own.b, 0.0) : vec4(-1.0, -1.0, 0.0, 0.0);
}
