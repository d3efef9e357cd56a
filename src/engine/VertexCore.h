// The particle field's primary interface (VertexCore) and the fluid mode's interface (FluidCore). VertexCore
// also carries the pointers to the per-particle arrays, which the concrete field allocates once and owns.
#pragma once

#include "VecMath.h"

#include <cstdint>

class VertexCore {
  public:
    // Size reset and per-frame update.
    virtual bool ResetVertex(float width, float height) = 0;
    virtual bool UpdateVertex() = 0;
    // Per-particle rules of the play modes (i = particle index).
    virtual bool UpdateWave(int i) = 0;
    virtual bool UpdateGrav(int i) = 0;
    virtual bool UpdateBoom(int i) = 0;
    virtual bool UpdateLightning(int i) = 0;
    virtual bool UpdateLinear(int i) = 0;
    virtual bool UpdateHD(int i) = 0;
    virtual bool Update3D(int i) = 0;
    virtual bool UpdateBreath(int i) = 0;
    virtual bool StartBreath() = 0;
    // Drawing mode.
    virtual bool RecordStroke() = 0;
    virtual bool ClearDrawing() = 0;
    virtual bool UpdateDrawing() = 0;
    virtual bool UpdateIdle(int i) = 0;
    virtual ~VertexCore() = default;

    // Per-particle arrays, particleCapacity entries each (owned by the concrete field).
    float3* power = nullptr;               // velocity: x, y in pixels per step, z depth per step
    float3* shapeTargets = nullptr;        // figure point / 3D target of each particle
    std::uint32_t* particleKind = nullptr; // 0..2 at reset; some modes use it as a finger index
    float3* boomTargets = nullptr;         // five-finger target of the "Particle" mode
    std::uint8_t* boomArmed = nullptr;     // five-finger state of the "Particle" mode
};

class FluidCore {
  public:
    virtual bool UpdateFluid() = 0;
    virtual ~FluidCore() = default;
};
