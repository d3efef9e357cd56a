#version 430
// Test kernel: values[i] = values[i] * factor + offset for i < count.
layout(local_size_x = 64) in;
layout(std430, binding = VALUES_BINDING) buffer Values { float values[]; };
layout(std140, binding = PARAMS_BINDING) uniform Params { float factor; float offset; uint count; };
void main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= count) return;
    values[i] = values[i] * factor + offset;
}
