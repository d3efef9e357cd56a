#version 430
// fade_fragment: the previous frame's image with all four channels scaled by the fade factor.
layout(binding = QUAD_IMAGE_BINDING) uniform mediump sampler2D colorTexture;
layout(std140, binding = FADE_BINDING) uniform Uniform { float fade; };

in vec2 uv;
out vec4 fragColor;

void main() {
    mediump vec4 color = texture(colorTexture, uv);
    fragColor = color * fade;
}
