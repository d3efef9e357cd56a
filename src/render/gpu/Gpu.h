// The GPU interface in one include: device and headless context, buffers, textures and samplers, pipelines,
// encoders and fences.
#pragma once

#include "Buffer.h"
#include "Device.h"
#include "Encoders.h"
#include "Error.h"
#include "Fence.h"
#include "HeadlessContext.h"
#include "Pipelines.h"
#include "Std140.h"
#include "Texture.h"
