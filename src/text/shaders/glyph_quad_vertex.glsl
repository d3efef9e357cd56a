#version 430 core
// Shows a texture over the whole target (a debugging view of the offscreen text).
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoordIn;
out vec2 texCoord;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    texCoord = texCoordIn;
}
