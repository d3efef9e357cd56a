// Binding slots of the read-back's conversion program, shared by the C++ that binds them and the GLSL (the
// shader embedding step puts this file into the shader). Plain #defines only, valid as C++ and as GLSL.
#ifndef STARLOOM_READ_BACK_BINDINGS_H
#define STARLOOM_READ_BACK_BINDINGS_H

#define YUV_SOURCE_BINDING 0 // the RGBA8 picture, a texture unit
#define YUV_PLANES_BINDING 0 // the Y, U and V planes, a storage buffer
#define YUV_PARAMS_BINDING 0 // sizes, strides and plane offsets, a uniform block

#endif
