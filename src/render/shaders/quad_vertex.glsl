#version 430
// quad_vertex: the full-screen quad of the fade and composite passes, passed through.
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texcoord;

out vec2 uv;

void main() {
    gl_Position = vec4(position.xy, 1.0, 1.0);
    uv = texcoord;
}
