#version 430
// line_vertex: expands every particle line (head, tail, colour) into the six vertices of a quad, reading the
// field's buffers directly: vertex v belongs to line v / 6 and is corner v % 6. "right" corners go to one
// side of the line and "left" ones to the other, pushed apart by the line width, and projected. The quad is
// 2 x line_width wide with square ends. A line shorter than a tenth of a unit of its coordinates (a unit is
// a drawable pixel in the flat modes) would cover next to no pixel centre: it is drawn longer, about its
// middle, so that a particle at rest (head equal to tail) stays visible as a square dot of the line's width.
const uint TAIL = 2u;                   // position and colour entries per line
const uint VERT_NUM_FOR_RECTANGLE = 6u; // vertices per line
const float DOT_BELOW = 0.1;            // lines shorter than this are drawn as (part) dots

layout(std430, binding = LINE_POSITION_BINDING) readonly buffer ParticlePosition { vec4 particle_position[]; };
layout(std430, binding = LINE_COLOR_BINDING) readonly buffer ParticleColor { vec4 particle_color[]; };

layout(std140, binding = LINE_RENDER_DATA_BINDING) uniform LineRenderData {
    mat4 projection_matrix;
    float line_width;
    float line_brightness; // the sound's multiplier of the line colour; 1 without sound
};

out vec4 vertexColor;

// The quad's corners in drawing order: which end of the line and which side.
const bool atHead[6] = bool[6](true, false, false, true, false, true);
const bool onRight[6] = bool[6](true, true, false, true, false, false);

void main() {
    uint c = uint(gl_VertexID) / VERT_NUM_FOR_RECTANGLE;
    uint k = uint(gl_VertexID) % VERT_NUM_FOR_RECTANGLE;
    vec3 head = particle_position[c * TAIL].xyz;
    vec3 tail = particle_position[c * TAIL + 1u].xyz;
    vec3 d = head - tail;
    float span = length(d);
    if (span < DOT_BELOW) {
        // The dot's share shrinks as the line grows to DOT_BELOW, where the line has its own length again:
        // a particle that starts or stops moving neither pops nor vanishes. Longer lines keep their exact
        // corners (and pictures of moving particles their exact pixels).
        vec3 along = span > 0.0 ? d / span : vec3(1.0, 0.0, 0.0);
        float halfSpan = 0.5 * max(span, 2.0 * line_width * (1.0 - span / DOT_BELOW));
        vec3 middle = 0.5 * (head + tail);
        head = middle + along * halfSpan;
        tail = middle - along * halfSpan;
        d = head - tail;
    }
    vec3 norm = onRight[k] ? vec3(d.y, -d.x, d.z) : vec3(-d.y, d.x, d.z);
    vec3 position = atHead[k] ? head : tail;
    float len = length(norm);
    vec3 n = len > 0.0 ? norm / len : vec3(0.0);
    gl_Position = projection_matrix * vec4(position + n * line_width, 1.0);
    // Half precision, the colour precision the line pictures are defined with.
    vec4 color = particle_color[c * TAIL];
    vertexColor = vec4(unpackHalf2x16(packHalf2x16(color.rg)), unpackHalf2x16(packHalf2x16(color.ba)));
    vertexColor.rgb *= line_brightness;
}
