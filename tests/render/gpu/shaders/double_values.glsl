#version 430
// Test kernel: values[i] = values[i] * factor + offset for i < count.
layout(local_size_x = 64) in;
layout(std430, binding = 0) buffer Values { float values[]; };
layout(std140, binding = 3) uniform Params { float factor; float offset; uint count; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= count) return;
    values[i] = values[i] * factor + offset;
}
