#version 430 core
// Reference pass for the distance-field benchmark: one texel fetch per pixel, written out unchanged.
layout(binding = 0) uniform sampler2D source;
out vec4 fragColor;

void main() { fragColor = texelFetch(source, ivec2(gl_FragCoord.xy), 0); }
