#pragma once
// The natives of the managed TextGenerator: the generator record (made by Init, freed by
// Dispose_cpp), populating it through the text module's layout, and copying its vertices, characters
// and lines out to scripts, into a list (reusing the list's array when it is long enough, so a script
// that refreshes the same list allocates nothing) or into a new array. Keys in
// ZENTU_TEXTGENERATOR_INTERNAL_CALLS; RegisterTextModule registers them.
//
// Main thread. Every native but Init and Dispose_cpp raises NullReferenceException "GetRef" for a
// generator without a record; the list forms raise ArgumentException for a null list first.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Array;
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_TEXTGENERATOR_INTERNAL_CALLS(X) \
    X(TextGenerator_Init, "ZentuEngine.TextGenerator::Init", void, (System::Object * self)) \
    X(TextGenerator_Dispose_cpp, "ZentuEngine.TextGenerator::Dispose_cpp", void, (System::Object * self)) \
    X(TextGenerator_INTERNAL_CALL_Populate_Internal_cpp, "ZentuEngine.TextGenerator::INTERNAL_CALL_Populate_Internal_cpp", bool, \
      (System::Object * self, System::String* text, System::Object* font, const ColorRGBA* color, int32_t fontSize, \
       float lineSpacing, float scaleFactor, int32_t fontStyle, bool richText, bool resizeTextForBestFit, int32_t minSize, \
       int32_t maxSize, int32_t verticalOverflow, int32_t horizontalOverflow, bool updateBounds, int32_t anchor, \
       float extentsX, float extentsY, float pivotX, float pivotY, bool generateOutOfBounds)) \
    X(TextGenerator_INTERNAL_get_rectExtents, "ZentuEngine.TextGenerator::INTERNAL_get_rectExtents", void, \
      (System::Object * self, Rectf * value)) \
    X(TextGenerator_get_vertexCount, "ZentuEngine.TextGenerator::get_vertexCount", int32_t, (System::Object * self)) \
    X(TextGenerator_get_characterCount, "ZentuEngine.TextGenerator::get_characterCount", int32_t, (System::Object * self)) \
    X(TextGenerator_get_lineCount, "ZentuEngine.TextGenerator::get_lineCount", int32_t, (System::Object * self)) \
    X(TextGenerator_GetVerticesInternal, "ZentuEngine.TextGenerator::GetVerticesInternal", void, \
      (System::Object * self, System::Object * list)) \
    X(TextGenerator_GetCharactersInternal, "ZentuEngine.TextGenerator::GetCharactersInternal", void, \
      (System::Object * self, System::Object * list)) \
    X(TextGenerator_GetLinesInternal, "ZentuEngine.TextGenerator::GetLinesInternal", void, \
      (System::Object * self, System::Object * list)) \
    X(TextGenerator_GetVerticesArray, "ZentuEngine.TextGenerator::GetVerticesArray", System::Array*, (System::Object * self)) \
    X(TextGenerator_GetCharactersArray, "ZentuEngine.TextGenerator::GetCharactersArray", System::Array*, (System::Object * self)) \
    X(TextGenerator_GetLinesArray, "ZentuEngine.TextGenerator::GetLinesArray", System::Array*, (System::Object * self)) \
    X(TextGenerator_get_fontSizeUsedForBestFit, "ZentuEngine.TextGenerator::get_fontSizeUsedForBestFit", int32_t, \
      (System::Object * self))
// clang-format on

ZENTU_TEXTGENERATOR_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
