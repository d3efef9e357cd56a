// Binding slots of the text pipeline's programs: storage buffers, uniform blocks, textures and images. The
// C++ that binds them includes this file and the shader embedding step puts it into every text shader, so a
// slot is written once for both sides. Plain #defines only: the file must read as C++ and as GLSL 4.30 (whose
// layout qualifiers take literals, not constants).
#ifndef STARLOOM_TEXT_BINDINGS_H
#define STARLOOM_TEXT_BINDINGS_H

// Glyph: the per-character block and the glyph's texture. Text Quad: the texture it shows.
#define GLYPH_UNIFORMS_BINDING 1
#define GLYPH_TEXTURE_BINDING 0
#define TEXT_QUAD_TEXTURE_BINDING 0

// Distance field passes: their block, the texture each pass reads and the second one some of them read.
#define SDF_UNIFORMS_BINDING 0
#define SDF_FIRST_TEXTURE_BINDING 0
#define SDF_SECOND_TEXTURE_BINDING 1

// Char Foreground Area: the offscreen text in, one covered-pixel count per character out.
#define AREA_TEXT_TEXTURE_BINDING 0
#define AREA_FOREGROUND_BINDING 0

// Noise Simplex: the flow angle image it writes and its parameters.
#define NOISE_ANGLE_IMAGE_BINDING 0
#define NOISE_PARAMS_BINDING 0

// Particle Move, the steering kernel: the field's buffers, the per-particle state, the character records,
// the frame's parameters and the two textures it samples. The gaps are slots nothing uses.
#define MOVE_POSITION_BINDING 0
#define MOVE_COLOR_BINDING 1
#define MOVE_POWER_BINDING 2
#define MOVE_ARRIVED_BINDING 3
#define MOVE_REF_POS_BINDING 6
#define MOVE_MOVED_DISTANCE_BINDING 7
#define MOVE_PERIOD_TICK_BINDING 8
#define MOVE_BEFORE_GRAD_BINDING 9
#define MOVE_START_LOCATION_BINDING 12
#define MOVE_CHAR_POS_BINDING 15
#define MOVE_CHAR_SIZE_BINDING 16
#define MOVE_CHAR_AREA_PREFIX_SUM_BINDING 19
#define MOVE_TOTAL_TICK_BINDING 20
#define MOVE_PARAMS_BINDING 0
#define MOVE_DISTANCE_FIELD_BINDING 2
#define MOVE_NOISE_TEXTURE_BINDING 3

#endif
