// Binding slots of the renderer's programs: storage buffers, uniform blocks and textures. The C++ that binds
// them includes this file and the shader embedding step puts it into every renderer shader, so a slot is
// written once for both sides. Plain #defines only: the file must read as C++ and as GLSL 4.30 (whose layout
// qualifiers take literals, not constants).
#ifndef STARLOOM_RENDER_BINDINGS_H
#define STARLOOM_RENDER_BINDINGS_H

// Line: the field's positions and colours its vertex stage expands, projection and width.
#define LINE_POSITION_BINDING 0
#define LINE_COLOR_BINDING 1
#define LINE_RENDER_DATA_BINDING 1

// Fade and Composite: the image the composite reads and their one-value blocks.
#define QUAD_IMAGE_BINDING 0
#define FADE_BINDING 0
#define COMPOSITE_BINDING 0

// Look (the composite of scaled or HDR trails) and the exposure measurement: the uniform block, the
// exposure buffer both share, and the trails the measurement samples.
#define LOOK_BINDING 0
#define EXPOSURE_BINDING 2
#define EXPOSURE_IMAGE_BINDING 0
#define EXPOSURE_PARAMS_BINDING 0

// Brush: the frame's stamps and the projection.
#define BRUSH_STAMP_BINDING 0
#define BRUSH_PROJECTION_BINDING 1

#endif
