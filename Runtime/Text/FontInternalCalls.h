#pragma once
// The natives of the managed Font: fonts made from script (static, or dynamic over installed faces),
// the installed face names, the font's names, material and metrics, the character test, glyph
// requests into a dynamic font's texture and the character records as managed CharacterInfo values. Keys in ZENTU_FONT_INTERNAL_CALLS; RegisterTextModule
// registers them.
//
// Main thread (scripts). A null or destroyed receiver raises NullReferenceException.
#include <cstdint>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Objects/Transform/Vector2.h"

namespace System
{
class Array;
class Object;
class String;
} // namespace System

// clang-format off
#define ZENTU_FONT_INTERNAL_CALLS(X) \
    X(Font_GetOSInstalledFontNames, "ZentuEngine.Font::GetOSInstalledFontNames", System::Array*, ()) \
    X(Font_Internal_CreateFont, "ZentuEngine.Font::Internal_CreateFont", void, (System::Object * self, System::String* name)) \
    X(Font_Internal_CreateDynamicFont, "ZentuEngine.Font::Internal_CreateDynamicFont", void, \
      (System::Object * self, System::Array* names, int32_t size)) \
    X(Font_get_material, "ZentuEngine.Font::get_material", System::Object*, (System::Object * self)) \
    X(Font_set_material, "ZentuEngine.Font::set_material", void, (System::Object * self, System::Object* material)) \
    X(Font_HasCharacter, "ZentuEngine.Font::HasCharacter", bool, (System::Object * self, char16_t c)) \
    X(Font_get_fontNames, "ZentuEngine.Font::get_fontNames", System::Array*, (System::Object * self)) \
    X(Font_set_fontNames, "ZentuEngine.Font::set_fontNames", void, (System::Object * self, System::Array* names)) \
    X(Font_get_dynamic, "ZentuEngine.Font::get_dynamic", bool, (System::Object * self)) \
    X(Font_get_ascent, "ZentuEngine.Font::get_ascent", int32_t, (System::Object * self)) \
    X(Font_get_lineHeight, "ZentuEngine.Font::get_lineHeight", int32_t, (System::Object * self)) \
    X(Font_get_fontSize, "ZentuEngine.Font::get_fontSize", int32_t, (System::Object * self)) \
    X(Font_RequestCharactersInTexture, "ZentuEngine.Font::RequestCharactersInTexture", void, \
      (System::Object * self, System::String* characters, int32_t size, int32_t style)) \
    X(Font_get_characterInfo, "ZentuEngine.Font::get_characterInfo", System::Array*, (System::Object * self)) \
    X(Font_set_characterInfo, "ZentuEngine.Font::set_characterInfo", void, (System::Object * self, System::Array* infos)) \
    X(Font_GetCharacterInfo, "ZentuEngine.Font::GetCharacterInfo", bool, \
      (System::Object * self, char16_t character, void* info, int32_t size, int32_t style))
// clang-format on

// The managed CharacterInfo, field for field: how the natives read and write its records.
struct ScriptingCharacterInfo
{
    int32_t index;
    Rectf uv;
    Rectf vert;
    float width;
    int32_t size;
    int32_t style;
    bool flipped;
    int32_t ascent;
};

ZENTU_FONT_INTERNAL_CALLS(ZM_DECLARE_NATIVE)
