#version 430 core
layout(binding = TEXT_QUAD_TEXTURE_BINDING) uniform sampler2D shown;
in vec2 texCoord;
out vec4 fragColor;

void main() { fragColor = texture(shown, texCoord); }
