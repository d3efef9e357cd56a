#version 430 core
layout(binding = 0) uniform sampler2D shown;
in vec2 texCoord;
out vec4 fragColor;

void main() { fragColor = texture(shown, texCoord); }
