#version 430
// cube_fragment: copies the finished image to the screen, inverted when is_reverse is 1, always opaque.
layout(binding = QUAD_IMAGE_BINDING) uniform sampler2D colorTexture;
layout(std140, binding = COMPOSITE_BINDING) uniform Composite { float is_reverse; };

in vec2 uv;
out vec4 fragColor;

void main() {
    vec3 rgb = texture(colorTexture, uv).rgb;
    fragColor = vec4(mix(rgb, vec3(1.0) - rgb, is_reverse), 1.0);
}
