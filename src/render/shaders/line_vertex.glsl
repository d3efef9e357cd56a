#version 430
// line_vertex: moves each quad vertex sideways by the line width along its normal and projects it. The
// quad is 2 x line_width wide with square ends; a zero normal (head equal to tail) collapses it to nothing.
layout(location = 0) in vec3 position;
layout(location = 1) in vec4 color;
layout(location = 2) in vec3 norm;

layout(std140, binding = LINE_RENDER_DATA_BINDING) uniform LineRenderData {
    mat4 projection_matrix;
    float line_width;
};

out vec4 vertexColor;

void main() {
    float len = length(norm);
    vec3 n = len > 0.0 ? norm / len : vec3(0.0);
    gl_Position = projection_matrix * vec4(position + n * line_width, 1.0);
    vertexColor = color;
}
