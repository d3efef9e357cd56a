#version 430
// line_fragment: the line's colour at full alpha; the additive pipeline adds its RGB onto the target.
in vec4 vertexColor;
out vec4 fragColor;

void main() {
    fragColor = vec4(vertexColor.rgb, 1.0);
}
