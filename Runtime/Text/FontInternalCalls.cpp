/*
 * Carries script calls on fonts over to native Font objects. Calls on an existing font first
 * resolve the receiver to its Font, then read a field or forward to a method; the two creation
 * calls instead make a Font and bind it to the managed object. Names are converted between managed
 * strings and UTF-8, and glyph records are copied through ScriptingCharacterInfo, whose layout
 * must match the managed struct. No state is kept here: it all lives in the Font.
 */
#include "Runtime/Text/FontInternalCalls.h"

#include <vector>

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/FontEngine.h"

namespace
{
System::Array* FontNamesToScripting(const std::vector<EngineString>& names)
{
    // Without a scripting manager or its string class the result is null; an empty list still asks
    // for an array, of length 0.
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* stringClass = manager ? manager->GetCommonClasses().systemString : nullptr;
    if (stringClass == nullptr)
        return nullptr;
    System::Array* array = CreateScriptingArray(stringClass, int(names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        *ScriptingArrayReferenceElementAddress(array, int32_t(i)) =
            reinterpret_cast<System::Object*>(CreateScriptingString(names[i].c_str()));
    return array;
}

// A null array is no names; a null element an empty name.
std::vector<EngineString> FontNamesFromScripting(System::Array* names)
{
    std::vector<EngineString> result;
    const int count = GetScriptingArrayLength(names);
    for (int i = 0; i < count; ++i)
        result.push_back(
            ScriptingStringToUTF8(reinterpret_cast<System::String*>(GetScriptingArrayReferenceElement(names, i))));
    return result;
}
} // namespace

System::Array* Font_GetOSInstalledFontNames()
{
    std::vector<EngineString> names;
    GetOSInstalledFontNames(names);
    return FontNamesToScripting(names);
}

void Font_Internal_CreateFont(System::Object* self, System::String* name)
{
    // The order matters: Reset gives the fields their defaults before Awake runs, and the wrapper
    // is bound last, so the managed object is only tied to a font that is awake and named.
    Font* font = static_cast<Font*>(ProduceObject(kClassFont, 0, kMemBaseObject, kCreateObjectDefault));
    font->Reset();
    font->Awake(kAwakeDefault);
    font->SetName(ScriptingStringToUTF8(name).c_str());
    BindScriptingWrapper(self, *font);
}

void Font_Internal_CreateDynamicFont(System::Object* self, System::Array* names, int32_t size)
{
    Font* font = Font::CreateDynamicFontFromOSFont(FontNamesFromScripting(names), size);
    // When no font comes back, self is left unbound and nothing is raised here.
    if (font != nullptr)
        BindScriptingWrapper(self, *font);
}

System::Object* Font_get_material(System::Object* self)
{
    return GetOrCreateScriptingWrapper(ScriptingObjectToNative<Font>(self).m_DefaultMaterial.Dereference());
}

void Font_set_material(System::Object* self, System::Object* material)
{
    ScriptingObjectToNative<Font>(self).m_DefaultMaterial = PPtr<Material>(ScriptingArgumentToNative<Material>(material));
}

// Tests a single UTF-16 unit, so characters above 0xFFFF cannot be asked for; half of a surrogate
// pair is looked up as a code of its own.
bool Font_HasCharacter(System::Object* self, char16_t c)
{
    return ScriptingObjectToNative<Font>(self).HasCharacter(uint32_t(c));
}

System::Array* Font_get_fontNames(System::Object* self)
{
    return FontNamesToScripting(ScriptingObjectToNative<Font>(self).m_FontNames);
}

void Font_set_fontNames(System::Object* self, System::Array* names)
{
    ScriptingObjectToNative<Font>(self).SetFontNames(FontNamesFromScripting(names));
}

bool Font_get_dynamic(System::Object* self)
{
    return ScriptingObjectToNative<Font>(self).IsDynamic();
}

int32_t Font_get_ascent(System::Object* self)
{
    // Any fraction is cut off, not rounded: 13.9 would read as 13.
    return int32_t(ScriptingObjectToNative<Font>(self).m_Ascent);
}

int32_t Font_get_lineHeight(System::Object* self)
{
    return int32_t(ScriptingObjectToNative<Font>(self).m_LineSpacing);
}

int32_t Font_get_fontSize(System::Object* self)
{
    return ScriptingObjectToNative<Font>(self).m_FontSize;
}

void Font_RequestCharactersInTexture(System::Object* self, System::String* characters, int32_t size, int32_t style)
{
    Font& font = ScriptingObjectToNative<Font>(self);
    System::String& text = *zm::NotNull(characters);
    // The string's UTF-16 units are read in place, and the length counts units, so a surrogate
    // pair counts as two.
    font.RequestCharactersInTexture(reinterpret_cast<const uint16_t*>(text.Chars()), text.Length(), size, 1, style);
}

// Hands out copies: a script that edits the records changes the font only by passing them to
// Font_set_characterInfo.
System::Array* Font_get_characterInfo(System::Object* self)
{
    Font& font = ScriptingObjectToNative<Font>(self);
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* infoClass = manager ? manager->GetCommonClasses().characterInfo : nullptr;
    if (infoClass == nullptr)
        return nullptr;
    const int count = int(font.m_CharacterRects.size());
    System::Array* array = CreateScriptingArray(infoClass, count);
    for (int i = 0; i < count; ++i)
    {
        // The initialiser is positional, so it must follow the field order of
        // ScriptingCharacterInfo. Ascent belongs to the font, so the records all carry the same
        // value.
        const CharacterInfo& info = font.m_CharacterRects[size_t(i)];
        *static_cast<ScriptingCharacterInfo*>(ScriptingArrayElementAddress(array, i, sizeof(ScriptingCharacterInfo))) =
            ScriptingCharacterInfo{int32_t(info.index), info.uv,         info.vert,    info.width,
                                   info.size,           info.style,      info.flipped, int32_t(font.m_Ascent)};
    }
    return array;
}

// A null array empties the list.
void Font_set_characterInfo(System::Object* self, System::Array* infos)
{
    Font& font = ScriptingObjectToNative<Font>(self);
    const int count = GetScriptingArrayLength(infos);
    font.m_CharacterRects.resize(size_t(count));
    for (int i = 0; i < count; ++i)
    {
        const auto& from =
            *static_cast<const ScriptingCharacterInfo*>(ScriptingArrayElementAddress(infos, i, sizeof(ScriptingCharacterInfo)));
        CharacterInfo& to = font.m_CharacterRects[size_t(i)];
        to.index = uint32_t(from.index);
        to.uv = from.uv;
        to.vert = from.vert;
        to.width = from.width;
        to.size = from.size;
        to.style = from.style;
        to.flipped = from.flipped;
        // The managed record has no such field, so it restarts at 0; the record's ascent is not
        // read back.
        to.lastUsedFrame = 0;
    }
    // Has to follow the loop, or it would work on records not yet filled in.
    font.CacheRects();
}

bool Font_GetCharacterInfo(System::Object* self, char16_t character, void* info, int32_t size, int32_t style)
{
    Font& font = ScriptingObjectToNative<Font>(self);
    const uint32_t code = uint32_t(character);
    // A missing glyph leaves info untouched; info is checked for null only after this test.
    if (!font.HasCharacterForSizeStyle(code, size, style))
        return false;
    auto& out = *static_cast<ScriptingCharacterInfo*>(zm::NotNull(info));
    // Code, size and style repeat the request: one made with size 0 comes back with size 0.
    out.index = int32_t(code);
    out.size = size;
    out.style = style;
    font.GetCharacterInfo(code, size, style, out.vert, out.uv, out.flipped);
    out.width = font.GetCharacterAdvance(code, size, style);
    out.ascent = int32_t(font.m_Ascent);
    return true;
}
