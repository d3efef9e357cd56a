#version 430
// brush_stamp_vertex: one instance per stamp. Turns the unit quad by the stamp's angle, scales it to the
// stamp's size (pixels across) around its position and projects it; the fragment stage gets the position
// inside the quad (-1..1 on both axes, x along the stamp's angle) and the stamp's colour, tip and grain.
struct Stamp {
    vec4 position; // x, y in drawable pixels
    vec4 color;    // r, g, b, opacity
    vec4 shape;    // size, angle, tip kind, grain
};

layout(std430, binding = BRUSH_STAMP_BINDING) readonly buffer Stamps { Stamp stamps[]; };
layout(std140, binding = BRUSH_PROJECTION_BINDING) uniform BrushUniforms { mat4 projection_matrix; };

const vec2 corners[6] = vec2[](vec2(-1.0, -1.0), vec2(1.0, -1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0),
                               vec2(1.0, 1.0), vec2(-1.0, 1.0));

out vec2 local;
flat out vec4 stampColor;
flat out float tipKind;
flat out float grain;

void main() {
    Stamp s = stamps[gl_InstanceID];
    vec2 corner = corners[gl_VertexID];
    float radius = 0.5 * s.shape.x;
    float c = cos(s.shape.y);
    float n = sin(s.shape.y);
    vec2 offset = radius * vec2(c * corner.x - n * corner.y, n * corner.x + c * corner.y);
    gl_Position = projection_matrix * vec4(s.position.xy + offset, 0.0, 1.0);
    local = corner;
    stampColor = s.color;
    tipKind = s.shape.z;
    grain = s.shape.w;
}
