#version 430 core
// Coverage of one glyph: red and green carry the blended coverage, blue the draw index, alpha the coverage.
layout(std140, binding = 1) uniform Uniforms {
    mat4 projectionMatrix;
    vec4 textColor;
    uint characterN;
} u;

layout(binding = 0) uniform sampler2D glyphTexture;

in vec2 texCoord;
out vec4 fragColor;

void main() {
    float coverage = texture(glyphTexture, texCoord).r;
    fragColor = vec4(u.textColor.x, u.textColor.y, float(u.characterN), coverage);
}
