#pragma once
// Writes an RGBA8 image (top row first) as a PNG file through libpng: what screenshots are saved as.
// False with a reason when the file cannot be written or the size does not match the pixels; a
// partly written file is removed. Any thread; costs one deflate pass over the image.
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
bool WritePngRGBA(const std::string& path, int width, int height, const std::vector<uint8_t>& rgba,
                  std::string& error);
// Reads a PNG back as RGBA8 (for tests and tools); false with a reason for anything else.
bool ReadPngRGBA(const std::string& path, int& width, int& height, std::vector<uint8_t>& rgba, std::string& error);
} // namespace host
