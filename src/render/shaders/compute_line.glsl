#version 430
// compute_line: expands every particle line (head, tail, colour) into the six vertices of a quad, one
// thread per line. "right" vertices go to one side of the line and "left" ones to the other; the line
// vertex stage pushes them apart by the line width.
layout(local_size_x = 256) in;

const uint TAIL = 2u;                   // position and colour entries per line
const uint VERT_NUM_FOR_RECTANGLE = 6u; // vertices per line

struct VertexInOut {
    vec4 position; // x, y, z written here; w stays 0
    vec4 color;
    vec3 normal;
};

layout(std430, binding = LINE_POSITION_BINDING) readonly buffer ParticlePosition { vec4 particle_position[]; };
layout(std430, binding = LINE_COLOR_BINDING) readonly buffer ParticleColor { vec4 particle_color[]; };
layout(std430, binding = LINE_VERTEX_BINDING) writeonly buffer Des { VertexInOut des[]; };
// The number of lines: whole work groups run past it, and those threads must not touch memory.
layout(std140, binding = LINE_COUNT_BINDING) uniform LineCount { uint lineCount; };

void main() {
    uint c = gl_GlobalInvocationID.x;
    if (c >= lineCount) {
        return;
    }
    vec3 head = particle_position[c * TAIL].xyz;
    vec3 tail = particle_position[c * TAIL + 1u].xyz;
    vec3 d = head - tail;
    vec3 right = vec3(d.y, -d.x, d.z);
    vec3 left = vec3(-d.y, d.x, d.z);
    vec4 color = particle_color[c * TAIL];

    uint v = c * VERT_NUM_FOR_RECTANGLE;
    des[v + 0u].position.xyz = head;
    des[v + 0u].normal = right;
    des[v + 1u].position.xyz = tail;
    des[v + 1u].normal = right;
    des[v + 2u].position.xyz = tail;
    des[v + 2u].normal = left;
    des[v + 3u].position.xyz = head;
    des[v + 3u].normal = right;
    des[v + 4u].position.xyz = tail;
    des[v + 4u].normal = left;
    des[v + 5u].position.xyz = head;
    des[v + 5u].normal = left;
    for (uint k = 0u; k < VERT_NUM_FOR_RECTANGLE; ++k) {
        des[v + k].color = color;
    }
}
