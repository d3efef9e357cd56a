#version 430 core
// Signed distance to the nearest character rim mapped to [0, 1]: 0.5 on the rim, below inside, above outside.
// Written as (d, nearest character) into a two-channel target; the character is the text texture's index at
// the nearest seed. Neither value is ever negative, so their sign bits carry the text's coverage at this
// pixel for the steering kernel, which then reads no text texture: d's sign is set where the pixel is covered
// (red above 0.5), the character's where it is fully covered (red exactly 1). Zero keeps its sign as -0.
layout(std140, binding = SDF_UNIFORMS_BINDING) uniform Uniforms {
    vec2 screen_size;
    int step_size;
    int max_distance;
    int is_char_evasion_grad;
} u;

layout(binding = SDF_FIRST_TEXTURE_BINDING) uniform sampler2D floodResult;
layout(binding = SDF_SECOND_TEXTURE_BINDING) uniform sampler2D inputTexture;

out vec4 fragColor;

float withSignBit(float value, bool set) {
    return uintBitsToFloat(floatBitsToUint(value) | (set ? 0x80000000u : 0u));
}

void main() {
    ivec2 c = ivec2(gl_FragCoord.xy);
    vec4 nearest = texelFetch(floodResult, c, 0);
    float coverage = texelFetch(inputTexture, c, 0).r;
    bool inside = coverage > 0.5;
    bool none = nearest.x == -1.0 && nearest.y == -1.0;
    float distance = none ? float(u.max_distance) : length(gl_FragCoord.xy - (nearest.xy + 0.5));
    float signedDistance = inside ? -distance : distance;
    float d = clamp(signedDistance / float(u.max_distance) * 0.5 + 0.5, 0.0, 1.0);
    float character = none ? 0.0 : texelFetch(inputTexture, ivec2(nearest.xy), 0).g;
    fragColor = vec4(withSignBit(d, inside), withSignBit(character, coverage == 1.0), 0.0, 0.0);
}
