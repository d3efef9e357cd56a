// The number of particles the block passes of the particle rules work on at a time (the flat modes' loops,
// the HD field's figure points, the 3D field's steering and angles, the block sines and cosines).
#pragma once

namespace modes {

// Small enough for a block's particles and the values worked out for them to stay in the first-level cache
// between the loops over the block; a multiple of every vector width the passes are compiled for.
inline constexpr int blockSize = 64;

} // namespace modes
