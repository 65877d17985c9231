/*
 * Pure arithmetic behind GUI texture drawing, with no device access or stored state. A rectangle
 * is turned into a grid of four x and four y lines with matching texture coordinates, and the grid
 * is then written out as 16 or 4 vertices. Rows run from the visual bottom to the top in both grid
 * builders, so the same index tables serve y-up and y-down callers.
 */
#include "Runtime/Camera/GUITextureGeometry.h"

#include <cmath>

// Corners are bottom left 0, bottom right 1, top left 2 and top right 3, as WriteGUIQuad emits
// them.
const uint16_t kGUIQuadIndices[kGUIQuadIndexCount] = {0, 2, 1, 1, 2, 3};

// Vertices lie in rows of four, so the cell starting at v uses v, v+4, v+1 and v+1, v+4, v+5. Nine
// cells of six indices make 54.
const uint16_t kGUINineSliceIndices[kGUINineSliceIndexCount] = {
    0,  4,  1,  1,  4,  5,  1,  5,  2,  2,  5,  6,  2,  6,  3,  3,  6,  7,
    4,  8,  5,  5,  8,  9,  5,  9,  6,  6,  9,  10, 6,  10, 7,  7,  10, 11,
    8,  12, 9,  9,  12, 13, 9,  13, 10, 10, 13, 14, 10, 14, 11, 11, 14, 15};

namespace
{
uint8_t PackGUIChannel(float value)
{
    const float clamped = value < 0.0f ? 0.0f : (value > 1.0f ? 1.0f : value);
    // Adding 0.5 rounds to nearest instead of truncating: 0.5 becomes 128.
    return uint8_t(clamped * 255.0f + 0.5f);
}
} // namespace

PackedColorRGBA PackGUIColor(const ColorRGBA& color)
{
    return PackedColorRGBA(PackGUIChannel(color.r), PackGUIChannel(color.g), PackGUIChannel(color.b),
                           PackGUIChannel(color.a));
}

// Halves go up for either sign: 2.5 gives 3 and -2.5 gives -2, where std::round would give -3.
float RoundGUIEdge(float value)
{
    return std::floor(value + 0.5f);
}

Rectf ComputeGUIScreenRect(const Vector3f& position, const Vector3f& scale, const Rectf& inset, float cameraWidth,
                           float cameraHeight)
{
    // The scale is centred on the position and the inset is added in pixels. For camera width 800,
    // position 0.5, scale 0.25, inset x -10 and inset width 20, left is -10 + 300 = 290 and right
    // is 10 + 500 = 510.
    const float left = inset.x + cameraWidth * (position.x - scale.x * 0.5f);
    const float bottom = inset.y + cameraHeight * (position.y - scale.y * 0.5f);
    const float right = inset.x + inset.width + cameraWidth * (position.x + scale.x * 0.5f);
    const float top = inset.y + inset.height + cameraHeight * (position.y + scale.y * 0.5f);
    return Rectf{left, bottom, right - left, top - bottom};
}

GUITextureGrid MakeGUIElementGrid(const Rectf& rect, int leftBorder, int rightBorder, int topBorder, int bottomBorder,
                                  int textureWidth, int textureHeight)
{
    GUITextureGrid grid;
    // The edges are rounded, not the width, so rectangles that share an edge still meet: x 10.4
    // with width 5.3 spans 10 to 16.
    const float left = RoundGUIEdge(rect.x), right = RoundGUIEdge(rect.x + rect.width);
    const float bottom = RoundGUIEdge(rect.y), top = RoundGUIEdge(rect.y + rect.height);
    grid.x[0] = left, grid.x[1] = left + float(leftBorder), grid.x[2] = right - float(rightBorder), grid.x[3] = right;
    grid.y[0] = bottom, grid.y[1] = bottom + float(bottomBorder), grid.y[2] = top - float(topBorder), grid.y[3] = top;
    const float tw = float(textureWidth), th = float(textureHeight);
    // A border of 16 on a 64-pixel texture ends at u = 0.25, so it shows one texel per pixel.
    grid.u[0] = 0.0f, grid.u[1] = float(leftBorder) / tw, grid.u[2] = 1.0f - float(rightBorder) / tw, grid.u[3] = 1.0f;
    grid.v[0] = 0.0f, grid.v[1] = float(bottomBorder) / th, grid.v[2] = 1.0f - float(topBorder) / th, grid.v[3] = 1.0f;
    return grid;
}

GUITextureGrid MakeDrawTextureGrid(const Rectf& screen, const Rectf& source, int leftBorder, int rightBorder,
                                   int topBorder, int bottomBorder, int textureWidth, int textureHeight)
{
    GUITextureGrid grid;
    const float left = RoundGUIEdge(screen.x), right = RoundGUIEdge(screen.x + screen.width);
    const float top = RoundGUIEdge(screen.y), bottom = RoundGUIEdge(screen.y + screen.height);
    const float tw = float(textureWidth), th = float(textureHeight);
    grid.x[0] = left, grid.x[1] = left + float(leftBorder), grid.x[2] = right - float(rightBorder), grid.x[3] = right;
    // y down: the bottom row has the larger y.
    grid.y[0] = bottom, grid.y[1] = bottom - float(bottomBorder), grid.y[2] = top + float(topBorder), grid.y[3] = top;
    // Borders are measured against the whole texture, not the source part: source.x 0.5 with a
    // left border of 16 on 64 pixels gives 0.75.
    grid.u[0] = source.x, grid.u[1] = source.x + float(leftBorder) / tw;
    grid.u[2] = source.x + source.width - float(rightBorder) / tw, grid.u[3] = source.x + source.width;
    grid.v[0] = source.y, grid.v[1] = source.y + float(bottomBorder) / th;
    grid.v[2] = source.y + source.height - float(topBorder) / th, grid.v[3] = source.y + source.height;
    return grid;
}

void WriteGUINineSlice(GUITextureVertex* out, const GUITextureGrid& grid, PackedColorRGBA color)
{
    // The remainder picks the column and the quotient the row: vertex 6 is column 2, row 1.
    for (int k = 0; k < 16; ++k)
        out[k] = GUITextureVertex{grid.x[k % 4], grid.y[k / 4], 0.0f, color, grid.u[k % 4], grid.v[k / 4]};
}

// Reads only the outer grid lines, 0 and 3.
void WriteGUIQuad(GUITextureVertex* out, const GUITextureGrid& grid, PackedColorRGBA color)
{
    out[0] = GUITextureVertex{grid.x[0], grid.y[0], 0.0f, color, grid.u[0], grid.v[0]};
    out[1] = GUITextureVertex{grid.x[3], grid.y[0], 0.0f, color, grid.u[3], grid.v[0]};
    out[2] = GUITextureVertex{grid.x[0], grid.y[3], 0.0f, color, grid.u[0], grid.v[3]};
    out[3] = GUITextureVertex{grid.x[3], grid.y[3], 0.0f, color, grid.u[3], grid.v[3]};
}

Vector2f ComputeGUITextureScale(int dataWidth, int dataHeight, int deviceWidth, int deviceHeight, int mipLimit)
{
    // Both sizes are reduced by the same mip limit: 300 in 512 at limit 1 gives 150 / 256, about
    // 0.586. A device size shifted down to 0 falls back to scale 1, which avoids dividing by zero.
    const int deviceW = deviceWidth >> mipLimit, deviceH = deviceHeight >> mipLimit;
    const float sx = deviceW < 1 ? 1.0f : float(dataWidth >> mipLimit) / float(deviceW);
    const float sy = deviceH < 1 ? 1.0f : float(dataHeight >> mipLimit) / float(deviceH);
    return Vector2f(sx, sy);
}
