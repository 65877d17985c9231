#pragma once
// Encoding of computed RGBA8 levels into the kit's output formats.
#include <cstddef>
#include <cstdint>

// Bytes of one level in a format code.
size_t SubstanceLevelSize(uint32_t formatCode, int width, int height);
// Encodes width x height RGBA8 pixels (rows top to bottom) into out, SubstanceLevelSize bytes.
void SubstanceEncodeLevel(uint32_t formatCode, const uint8_t* rgba, int width, int height, uint8_t* out);
