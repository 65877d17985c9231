#pragma once
// The kit's data objects written back in their file form, the inverse of the readers: the tools
// write precomputed data with them and check a file by reading it and writing it again. Optional
// blocks that were not kept write as empty blocks; a block's tag is its place in the file (main 0).
#include <cstdint>
#include <vector>

#include "Platform/GlobalIllumination/EnlightenData.h"

namespace Enlighten
{
std::vector<uint8_t> WriteData(const InputWorkspace& data);
std::vector<uint8_t> WriteData(const VisibilityData& data);
std::vector<uint8_t> WriteData(const AlbedoWorkspace& data);
std::vector<uint8_t> WriteData(const RadSystemCore& data);
std::vector<uint8_t> WriteData(const RadProbeSetCore& data);
} // namespace Enlighten
