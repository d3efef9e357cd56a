#version 430
// Test program: one flat colour from uniform block 0.
layout(std140, binding = 0) uniform Solid { vec4 color; };
out vec4 fragColor;
void main() { fragColor = color; }
