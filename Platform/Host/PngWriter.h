#pragma once
// Reads PNG files back as RGBA8 through libpng, for the tests and tools that check screenshots (the
// engine's own encoder writes them). Any thread.
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// Rows top first; false with a reason for anything that is not a readable PNG.
bool ReadPngRGBA(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba, std::string& error);
} // namespace host
