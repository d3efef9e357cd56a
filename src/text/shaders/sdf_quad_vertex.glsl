#version 430 core
// The full-screen quad shared by the distance-field passes; the fragment stages address texels by
// gl_FragCoord, so row 0 is the bottom row of the drawable like the text target's.
const vec2 corners[6] = vec2[6](vec2(-1, -1), vec2(1, 1), vec2(1, -1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));

out vec2 texCoord;

void main() {
    vec2 p = corners[gl_VertexID];
    gl_Position = vec4(p, 0.0, 1.0);
    texCoord = p * 0.5 + 0.5;
}
