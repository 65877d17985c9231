#pragma once
// The geometry of screen-space texture drawing shared by the GUI texture element and the free
// texture-drawing function: pixel rounding, the element's screen rectangle, the plain quad and the
// nine-slice grid (fixed-size borders, stretching middle) written into a DynamicVBO chunk, and the
// texture-coordinate scale that shows only the image part of a padded device texture.
//
// Main thread; no state, no allocation.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Objects/Transform/Vector2.h"

// 24-byte quad vertex: pixel position (z = 0), colour, texture coordinate.
struct GUITextureVertex
{
    float x, y, z;
    PackedColorRGBA color;
    float u, v;
};
static_assert(sizeof(GUITextureVertex) == 24, "GUI texture vertices are 24 bytes");

constexpr uint32_t kGUIQuadVertexCount = 4;
constexpr uint32_t kGUIQuadIndexCount = 6;
constexpr uint32_t kGUINineSliceVertexCount = 16;
constexpr uint32_t kGUINineSliceIndexCount = 54;
// Two triangles over (left, row 0), (right, row 0), (left, row 1), (right, row 1).
extern const uint16_t kGUIQuadIndices[kGUIQuadIndexCount];
// Cell (row r, column c), k = 4r + c: k, k + 4, k + 1, k + 1, k + 4, k + 5; vertex k at column k % 4,
// row k / 4.
extern const uint16_t kGUINineSliceIndices[kGUINineSliceIndexCount];

// A rectangle edge to a whole pixel: floor(v + 0.5), so 10.5 gives 11 and -10.5 gives -10.
float RoundGUIEdge(float value);

// The element rectangle in pixels from the camera rectangle's lower-left corner (y up): position and
// scale in viewport units (cameraWidth x cameraHeight), widened by the pixel inset.
Rectf ComputeGUIScreenRect(const Vector3f& position, const Vector3f& scale, const Rectf& inset, float cameraWidth,
                           float cameraHeight);

// Four columns and rows with their texture coordinates; vertex k of the grid is (column k % 4, row k / 4).
struct GUITextureGrid
{
    float x[4], y[4];
    float u[4], v[4];
};
// The GUI texture element's grid: columns x0 = round(left), x0 + left border, round(right) - right
// border, round(right); rows likewise from the bottom (y up); texture coordinates from the borders'
// share of the texture's data size.
GUITextureGrid MakeGUIElementGrid(const Rectf& rect, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                                  int textureWidth, int textureHeight);
// The free drawing's grid over (x, y, width, height) in y-down screen space and the source rectangle.
GUITextureGrid MakeDrawTextureGrid(const Rectf& screen, const Rectf& source, int leftBorder, int rightBorder,
                                   int topBorder, int bottomBorder, int textureWidth, int textureHeight);
// Each channel clamped to [0, 1], times 255, plus 0.5, truncated.
PackedColorRGBA PackGUIColor(const ColorRGBA& color);

// Writes the 16 grid vertices.
void WriteGUINineSlice(GUITextureVertex* out, const GUITextureGrid& grid, PackedColorRGBA color);
// Writes the 4 corner vertices (columns 0 and 3, rows 0 and 3).
void WriteGUIQuad(GUITextureVertex* out, const GUITextureGrid& grid, PackedColorRGBA color);

// The share of a padded device texture that holds the image: (data >> mipLimit) / (device >> mipLimit)
// per axis, 1 where the shifted device size is below 1.
Vector2f ComputeGUITextureScale(int dataWidth, int dataHeight, int deviceWidth, int deviceHeight, int mipLimit);
