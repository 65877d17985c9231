#pragma once
// The kit's precompute for simple scenes: a system is the corner where a floor meets a wall, size x
// size output texels (half on each surface, size a multiple of 4), one input point per 2 x 2 texels,
// and form factors from each texel to the nearest points of the other surface. It writes the kit's
// file kinds as bytes; the data builder stores them and tests read them back.
#include <cstdint>
#include <vector>

#include "Platform/GlobalIllumination/GeoBase.h"

namespace Enlighten
{
struct PrecomputedSystem
{
    std::vector<uint8_t> inputWorkspace;   // iws
    std::vector<uint8_t> visibility;       // vis
    std::vector<uint8_t> albedoWorkspace;  // taw
    std::vector<uint8_t> radiosityCore;    // rsc
    int32_t outputSize = 0;
    int32_t albedoSize = 0;                 // the albedo is albedoSize x albedoSize texels
    std::vector<float> outputNormals;       // three floats per output texel
};

// False for a size that is not a positive multiple of 4. worldSize is the edge of the corner in metres.
bool PrecomputeCornerSystem(const Geo::GeoGuid& guid, int32_t size, float worldSize, PrecomputedSystem& out);
// The probe-set core (rpc) for probes at the given positions (three floats each).
std::vector<uint8_t> PrecomputeProbeSet(const Geo::GeoGuid& guid, const std::vector<float>& positions);
} // namespace Enlighten
