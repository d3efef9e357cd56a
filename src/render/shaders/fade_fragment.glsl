#version 430
// fade_fragment: the fade factor in all four channels. The fade pipeline's blend multiplies the trail target
// by this colour where it lies, so the previous frame's image is scaled without being read as a texture.
layout(std140, binding = FADE_BINDING) uniform Uniform { float fade; };

out vec4 fragColor;

void main() {
    fragColor = vec4(fade);
}
