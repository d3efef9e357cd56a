#version 430
// compute_line: expands every particle line (head, tail, colour) into the six vertices of a quad, one
// thread per line. "right" vertices go to one side of the line and "left" ones to the other; the line
// vertex stage pushes them apart by the line width.
layout(local_size_x = 256) in;

const uint TAIL = 2u;                   // position and colour entries per line
const uint VERT_NUM_FOR_RECTANGLE = 6u; // vertices per line
// A vertex is eight 32-bit words: position x, y, z, normal x, y, z, then the colour as four half floats.
const uint VERTEX_WORDS = 8u;

layout(std430, binding = LINE_POSITION_BINDING) readonly buffer ParticlePosition { vec4 particle_position[]; };
layout(std430, binding = LINE_COLOR_BINDING) readonly buffer ParticleColor { vec4 particle_color[]; };
layout(std430, binding = LINE_VERTEX_BINDING) writeonly buffer Des { uint des[]; };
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

    // The quad's corners in drawing order: which end of the line and which side.
    const bool atHead[6] = bool[6](true, false, false, true, false, true);
    const bool onRight[6] = bool[6](true, true, false, true, false, false);
    const uint colorLow = packHalf2x16(color.rg), colorHigh = packHalf2x16(color.ba);
    for (uint k = 0u; k < VERT_NUM_FOR_RECTANGLE; ++k) {
        const vec3 position = atHead[k] ? head : tail;
        const vec3 normal = onRight[k] ? right : left;
        const uint w = (c * VERT_NUM_FOR_RECTANGLE + k) * VERTEX_WORDS;
        des[w + 0u] = floatBitsToUint(position.x);
        des[w + 1u] = floatBitsToUint(position.y);
        des[w + 2u] = floatBitsToUint(position.z);
        des[w + 3u] = floatBitsToUint(normal.x);
        des[w + 4u] = floatBitsToUint(normal.y);
        des[w + 5u] = floatBitsToUint(normal.z);
        des[w + 6u] = colorLow;
        des[w + 7u] = colorHigh;
    }
}
