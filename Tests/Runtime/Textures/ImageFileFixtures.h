#pragma once
// Small PNG and JPEG files made in memory with libpng and libjpeg directly (independent of the
// engine's encoder), for the decoding tests, the fuzz seeds and the benchmarks. Pixels are given top
// row first, as the files store them.
#include <cstdint>
#include <vector>

struct PngFixture
{
    int width = 1;
    int height = 1;
    int colorType = 2; // PNG colour type
    int bitDepth = 8;
    bool interlaced = false;
    std::vector<uint8_t> rows;         // packed rows, top first, as the file stores them
    std::vector<uint8_t> palette;      // RGB triples for colour type 3
    std::vector<uint8_t> transparency; // tRNS alpha per palette entry
    double gamma = 0.0;                // a gAMA chunk when non-zero
    int compressionLevel = 6;
};
std::vector<uint8_t> MakePngFile(const PngFixture& fixture);

// components 3 (RGB) or 1 (grey); quality 1-100.
std::vector<uint8_t> MakeJpegFile(int width, int height, int components, const std::vector<uint8_t>& pixels,
                                  int quality);

// Decodes a PNG into RGBA8 rows, top first; false when libpng refuses it.
bool ReadPngAsRGBA(const std::vector<uint8_t>& file, int& width, int& height, std::vector<uint8_t>& rgba);
