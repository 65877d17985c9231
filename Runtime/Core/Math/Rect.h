#pragma once
// Integer rectangles (pixel regions of render targets, viewports and scissors).
#include <algorithm>
#include <cstdint>

struct RectInt
{
    int32_t x, y, width, height;
};

// a becomes its overlap with b; disjoint rectangles leave a width or height of 0.
inline void IntersectRectInt(RectInt& a, const RectInt& b)
{
    int32_t right = std::min(a.x + a.width, b.x + b.width);
    int32_t top = std::min(a.y + a.height, b.y + b.height);
    a.x = std::max(a.x, b.x);
    a.y = std::max(a.y, b.y);
    a.width = std::max(0, right - a.x);
    a.height = std::max(0, top - a.y);
}
