#version 430 core
// Coverage of one glyph into the two-channel text target: red the blended coverage, green the draw index
// (both blended by the coverage in alpha).
layout(std140, binding = GLYPH_UNIFORMS_BINDING) uniform Uniforms {
    mat4 projectionMatrix;
    vec4 textColor;
    uint characterN;
} u;

layout(binding = GLYPH_TEXTURE_BINDING) uniform sampler2D glyphTexture;

in vec2 texCoord;
out vec4 fragColor;

void main() {
    float coverage = texture(glyphTexture, texCoord).r;
    fragColor = vec4(u.textColor.x, float(u.characterN), 0.0, coverage);
}
