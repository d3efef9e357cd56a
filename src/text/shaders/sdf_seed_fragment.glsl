#version 430 core
// Seeds of the jump flood: fully covered pixels with at least one neighbour that is not fully covered
// (beyond the border the clamp-to-edge sampler repeats the edge texel). Output: column and row of the pixel
// (whole numbers, exact in half precision), or (-1, -1) for no seed.
layout(binding = SDF_FIRST_TEXTURE_BINDING) uniform sampler2D inputTexture;

out vec4 fragColor;

void main() {
    vec2 c = gl_FragCoord.xy;
    vec2 texelSize = 1.0 / vec2(textureSize(inputTexture, 0));
    vec4 own = texture(inputTexture, c * texelSize);
    bool rim = false;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx)
            rim = rim || texture(inputTexture, (c + vec2(dx, dy)) * texelSize).r != 1.0;
    bool seed = own.r == 1.0 && rim;
    fragColor = seed ? vec4(floor(c), 0.0, 0.0) : vec4(-1.0, -1.0, 0.0, 0.0);
}
