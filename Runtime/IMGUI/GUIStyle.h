#pragma once
// The native records of an immediate-mode GUI style: one state of a style (GUIStyleState), the four
// edge offsets (RectOffset) and the style itself (GUIStyle) with its eight states and four offsets
// embedded. The managed GUIStyle, GUIStyleState and RectOffset objects hold their addresses; the
// field order is the records' layout. References to assets are instance IDs (0 for none).
//
// Plain data: main thread, like the GUI that reads them.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/Transform/Vector2.h"

struct GUIStyleState
{
    int32_t background = 0; // Texture2D instance ID
    ColorRGBA textColor = ColorRGBA(0, 0, 0, 1);
};

struct RectOffset
{
    int32_t left = 0;
    int32_t right = 0;
    int32_t top = 0;
    int32_t bottom = 0;

    int32_t GetHorizontal() const { return left + right; }
    int32_t GetVertical() const { return top + bottom; }
    // The rectangle shrunk by the offsets, in float arithmetic after converting each offset.
    Rectf Remove(const Rectf& rect) const;
};

struct GUIStyle
{
    enum
    {
        kStateCount = 8,      // normal, hover, active, focused, on normal, on hover, on active, on focused
        kRectOffsetCount = 4, // border, margin, padding, overflow
    };

    EngineString m_Name;
    GUIStyleState m_States[kStateCount];
    RectOffset m_Offsets[kRectOffsetCount];
    int32_t m_Font = 0; // Font instance ID
    int32_t m_Alignment = 0;
    bool m_WordWrap = false;
    bool m_RichText = true;
    int32_t m_TextClipping = 0;
    int32_t m_ImagePosition = 0;
    Vector2f m_ContentOffset = Vector2f(0, 0);
    Vector2f m_ClipOffset = Vector2f(0, 0);
    float m_FixedWidth = 0;
    float m_FixedHeight = 0;
    int32_t m_FontSize = 0;
    int32_t m_FontStyle = 0;
    bool m_StretchWidth = true;
    bool m_StretchHeight = false;
};
