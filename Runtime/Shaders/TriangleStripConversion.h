#pragma once
// Small index-buffer operations shared by the mesh, terrain, particle and physics code: counting
// the real triangles of a strip of 16-bit indices, expanding such a strip into a triangle list, and
// turning a triangle list into one strip through TriangleStripBuilder.
//
// A strip position i stands for the triangle (s[i], s[i+1], s[i+2]); a triangle with two equal
// indices is degenerate (it joins strips) and produces nothing. Odd positions are emitted as
// (s[i+1], s[i], s[i+2]), so every triangle keeps the winding of the first.
//
// Plain computation on the calling thread.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

uint32_t CountStripTriangles(const uint16_t* strip, uint32_t indexCount);
// Write 3 indices per non-degenerate triangle; answer the number of indices written (the output
// holds at least 3 x CountStripTriangles).
uint32_t StripToTriangleList(const uint16_t* strip, uint32_t indexCount, uint16_t* output);
uint32_t StripToTriangleList32(const uint16_t* strip, uint32_t indexCount, uint32_t* output);
// Grow the array by 3 x CountStripTriangles and convert into the new tail.
void AppendStripAsTriangles16(const uint16_t* strip, uint32_t indexCount, dynamic_array<uint16_t>& output);
void AppendStripAsTriangles32(const uint16_t* strip, uint32_t indexCount, dynamic_array<uint32_t>& output);
// Empties the output, then strips the list: true when it became exactly one strip, which the output
// then holds (with a capacity of exactly its length). False for an empty list or one the builder
// refuses (an edge shared by three triangles).
bool TriangleListToSingleStrip(const uint32_t* triangles, uint32_t indexCount, dynamic_array<uint32_t>& output);
