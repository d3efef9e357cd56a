#version 430 core
// Counts the fully covered pixels of every character of the offscreen text (green = the character's index).
layout(local_size_x = 16, local_size_y = 16) in;

layout(binding = AREA_TEXT_TEXTURE_BINDING) uniform sampler2D original_image;
layout(std430, binding = AREA_FOREGROUND_BINDING) buffer ForegroundArea { uint rt_foreground_area[]; };

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, textureSize(original_image, 0)))) return;
    vec4 texel = texelFetch(original_image, p, 0);
    if (texel.r > 0.99) {
        uint index = uint(texel.g);
        if (index < uint(rt_foreground_area.length())) atomicAdd(rt_foreground_area[index], 1u);
    }
}
