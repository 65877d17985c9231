#pragma once
// Private to the blitter: the row routines and the tables that hold them. Two sets exist: the scalar
// reference rows (every routine in plain C++) and the native set (the same table with the hot rows
// replaced by four-wide SIMD kernels). The native set must give the reference set's bytes on every
// image; the tests run both on the same random images.
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/SoftwareBlitter.h"

// Converts count pixels of one format into another.
typedef void (*ConvertRowFn)(uint8_t* destination, const uint8_t* source, size_t count);

// One destination row of a scaled blit. Positions are 16.16 fixed point in source pixels: destination
// pixel i samples x = start + i * step; the second row and the vertical fraction serve bilinear rows.
struct ScaleRowSource
{
    const uint8_t* row0;
    const uint8_t* row1;
    uint64_t width; // source pixels per row: the right neighbour of the last column is itself
    uint64_t start;
    uint64_t step;
    uint32_t fractionY; // 16-bit vertical fraction
};
typedef void (*ScaleRowFn)(uint8_t* destination, const ScaleRowSource& source, size_t count);

struct BlitterRows
{
    // [source][destination]: the direct converters; null where a pair goes through BlitBGRA32.
    ConvertRowFn convert[kBlitFormatCount][kBlitFormatCount];
    // Bilinear scalers of the integer formats that have one (null elsewhere).
    ScaleRowFn bilinear[kBlitFormatCount];
    // Nearest scalers by pixel size 1..4 bytes.
    ScaleRowFn nearest[5];
    // The bilinear scaler of the 128-bit float formats (four floats per pixel).
    ScaleRowFn bilinearFloat4;
};

const BlitterRows& GetScalarBlitterRows();
// The scalar rows with the SIMD kernels of the native build in place of the hot ones.
const BlitterRows& GetNativeBlitterRows();

// SoftwareBlit with a given row set; SoftwareBlit uses the native set.
bool SoftwareBlitWithRows(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source,
                          BlitMode mode);
// The float-group part of SoftwareBlitWithRows: either format is a float or half format.
bool BlitFloatGroup(const BlitterRows& rows, const BlitterImage& destination, const BlitterImage& source,
                    BlitMode mode);

// The integer formats with row converters to and from BlitBGRA32: every format the integer path can
// change or scale.
bool IsConvertibleBlitterFormat(BlitterFormat format);
// Converts count pixels between two convertible formats, directly or in two steps through a BGRA32
// scratch row (grown as needed; the caller frees it).
struct BlitterScratch
{
    uint8_t* data = nullptr;
    size_t size = 0;
    uint8_t* Reserve(size_t bytes);
    ~BlitterScratch();
};
void ConvertBlitterRow(const BlitterRows& rows, BlitterFormat destinationFormat, uint8_t* destination,
                       BlitterFormat sourceFormat, const uint8_t* source, size_t count, BlitterScratch& scratch);

// 16.16 start and step along one axis of a scaled blit. Nearest: step = S x 65536 / D, start = step / 2.
// Bilinear shrinking: the same step, start = step / 2 - 32768. Bilinear enlarging: the first and last
// destination pixels sit on the first and last source pixels.
struct BlitStepping
{
    uint64_t start;
    uint64_t step;
};
inline BlitStepping ComputeBlitStepping(uint64_t sourceSize, uint64_t destinationSize, BlitMode mode)
{
    if (mode == kBlitNearest || destinationSize < sourceSize)
    {
        const uint64_t step = (sourceSize << 16) / destinationSize;
        return {mode == kBlitNearest ? step / 2 : step / 2 - 32768, step};
    }
    return {0, ((sourceSize << 16) - 65536) / (destinationSize > 1 ? destinationSize - 1 : 1)};
}

// Luminance of an 8-bit colour: three single-precision tables summed (white gives 254).
uint8_t BlitterLuminance(uint8_t r, uint8_t g, uint8_t b);
// The SIMD kernels built over the scalar lanes: the same kernel source as the native set, for tests.
const BlitterRows& GetScalarBackendBlitterRows();
