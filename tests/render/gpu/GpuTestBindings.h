// Binding slots of the GPU tests' kernels, shared by the tests and the embedded GLSL the same way the
// renderer's and the text pipeline's slot headers are.
#ifndef STARLOOM_GPU_TEST_BINDINGS_H
#define STARLOOM_GPU_TEST_BINDINGS_H

#define VALUES_BINDING 0
#define PARAMS_BINDING 3

#endif
