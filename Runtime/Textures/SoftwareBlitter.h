#pragma once
// The CPU engine that copies pixels between images of possibly different formats and sizes: converts
// row by row, scales with nearest or bilinear sampling, clears with a colour, flips vertically and
// copies an image into another at a position. The image views, screenshots, decoders and software
// mip generation reach pixels through it.
//
// Threads: no locks and no shared mutable state; blits on different images may run on any threads at
// once. Cost: one pass over the destination; a format change that has no direct row converter runs
// through a BGRA32 scratch row, and scaling between different formats converts each source row once.
//
// Integer results are exact and the same on every machine: widening a channel replicates its top
// bits (4-bit x -> x * 17, 5-bit x -> x << 3 | x >> 2), narrowing truncates (8 -> 5 bits is x >> 3),
// luminance is a single-precision table (white gives 254), bilinear weights are the top 8, 5 or 4 bits
// of the 16.16 fractions, truncated after each pass.
//
// Refused, writing nothing: format-changing or scaling blits from or to BlitARGB1555, BlitRGB332,
// BlitRG16, BlitGR16 and BlitNone (they have no row converters); scaling with a float or half format
// on either side unless both sides end up as the same 128-bit RGBA float format (logged).
#include <cstddef>
#include <cstdint>

#include "Runtime/Textures/BlitterFormat.h"

struct BlitterImage
{
    uint64_t width = 0;
    uint64_t height = 0;
    int64_t pitch = 0; // bytes from one row to the next; may be negative
    BlitterFormat format = kBlitNone;
    uint8_t* pixels = nullptr; // row 0, not owned

    bool IsEmpty() const { return width == 0 || height == 0 || pixels == nullptr; }
    uint8_t* Row(uint64_t y) const { return pixels + int64_t(y) * pitch; }
};

enum BlitMode
{
    kBlitCopy = 0,     // convert the region common to both images, no scaling
    kBlitNearest = 1,  // scale to the destination size, nearest sample
    kBlitBilinear = 2, // scale to the destination size, bilinear filter
};

// Returns false when the blit was refused (nothing written); an empty image is not a refusal.
bool SoftwareBlit(const BlitterImage& destination, const BlitterImage& source, BlitMode mode);

// colour is bytes R, G, B, A; clearFlags bit 0 clears the colour channels, bit 1 the alpha channel.
// Single-channel formats take the colour's luminance in their colour mask; BlitA8 takes the colour's
// alpha with bit 1. Float and half formats log "Clearing float images not supported in player".
void ClearBlitterImage(const BlitterImage& image, const uint8_t colour[4], int clearFlags);
enum
{
    kClearColor = 1,
    kClearAlpha = 2
};

// Reverses the order of the rows in place.
void FlipBlitterImage(const BlitterImage& image);

// Copies source to (x, y) of destination, without scaling, clipped to the destination.
void BlitAtPosition(const BlitterImage& destination, int64_t x, int64_t y, const BlitterImage& source);
