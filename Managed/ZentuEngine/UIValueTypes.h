#pragma once
// The value types in which the text generator hands its output to scripts: one vertex, one
// character's cursor position and width, one line's first character and height. Their layouts are
// the generator record's, so the natives copy whole arrays of them.
#include <cstdint>

#include "Managed/ZentuEngine/ValueTypes.h"

namespace ZentuEngine
{
struct UIVertex
{
    ZM_VALUE_TYPE(UIVertex, true)
    Vector3 position;
    Vector3 normal;
    Color32 color;
    Vector2 uv0;
    Vector2 uv1;
    Vector4 tangent;
};

struct UICharInfo
{
    ZM_VALUE_TYPE(UICharInfo, true)
    Vector2 cursorPos;
    float charWidth;
};

struct UILineInfo
{
    ZM_VALUE_TYPE(UILineInfo, true)
    int32_t startCharIdx;
    int32_t height;
};

static_assert(sizeof(UIVertex) == 60);
static_assert(sizeof(UICharInfo) == 12);
static_assert(sizeof(UILineInfo) == 8);
} // namespace ZentuEngine
