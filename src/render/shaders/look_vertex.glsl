#version 430
// look_vertex: the full-screen quad of the look composite, passed through, with the exposure the GPU measured
// read once per vertex rather than once per pixel.
layout(location = 0) in vec4 position;
layout(location = 1) in vec2 texcoord;
layout(std430, binding = EXPOSURE_BINDING) readonly buffer Exposure {
    float exposure;
    float measuredMedian;
    float measuredPeak;
    float unused;
};

out vec2 uv;
flat out float pictureExposure;

void main() {
    gl_Position = vec4(position.xy, 1.0, 1.0);
    uv = texcoord;
    pictureExposure = exposure > 0.0 ? exposure : 1.0;
}
