#version 430 core
// Glyph quads of the offscreen text: target pixels (origin lower left) through the orthographic projection.
layout(location = 0) in vec4 vertex; // x, y, u, v

layout(std140, binding = GLYPH_UNIFORMS_BINDING) uniform Uniforms {
    mat4 projectionMatrix;
    vec4 textColor;   // rgb used
    uint characterN;  // draw index of the glyph
} u;

out vec2 texCoord;

void main() {
    gl_Position = u.projectionMatrix * vec4(vertex.xy, 0.0, 1.0);
    texCoord = vertex.zw;
}
