// Points on a sphere, as the five-finger figure of the 3D field lays them out.
#pragma once

#include "VecMath.h"

#include <cmath>

class StarSphere {
  public:
    virtual ~StarSphere() = default;
    // Polar angle theta from +y, azimuth phi around y (turning from +x towards -z), radius r.
    virtual float3 point(float theta, float phi, float r) const {
        float s = std::sin(theta);
        return {r * s * std::cos(phi), r * std::cos(theta), -r * s * std::sin(phi)};
    }
};
