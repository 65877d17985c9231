#pragma once
// The image-level operations on CPU images, built on the software blitter: the converting blit, the
// blit at a position, clears and edge padding. Any thread; no locks (see ImageView.h).
#include <cstdint>

#include "Runtime/Textures/ImageView.h"

// Converts and copies source into destination: kBlitCopy copies the region common to both from row 0
// and column 0; kBlitNearest and kBlitBilinear scale to the destination size (equal sizes copy).
// Nothing when either view is empty. Returns false when the blitter refused the pair (nothing written).
bool BlitImage(const ImageView& destination, const ImageView& source, BlitMode mode);

// Copies source to (x, y) of destination without scaling, clipped to the destination.
void BlitImageToPosition(const ImageView& destination, int x, int y, const ImageView& source);

// colour is bytes R, G, B, A; clearFlags is kClearColor and/or kClearAlpha. Float and half images log
// "Clearing float images not supported in player" and stay unchanged.
void ClearImage(const ImageView& image, const uint8_t colour[4], int clearFlags);

// Fills the part of an uncompressed image outside its valid rectangle (the first validWidth columns of
// the first validHeight rows) by repeating the last valid column to the right and then the last valid
// row (so extended) over the rows after it: what a texture extracted into a larger image shows at its
// edges when filtered.
void PadImageEdges(const ImageView& image, int validWidth, int validHeight);
