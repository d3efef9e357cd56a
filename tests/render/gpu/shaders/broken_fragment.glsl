#version 430
out vec4 fragColor;
void main() {
    fragColor = vec4(undeclaredValue, 1.0);
}
