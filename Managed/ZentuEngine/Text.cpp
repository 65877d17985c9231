/*
 * Gives scripts fonts, glyph metrics and a text generator, with the layout itself done by engine
 * internal calls. A generator remembers its last string and settings: Populate returns the earlier
 * result when both match, otherwise PopulateAlways records the request, resets settings a
 * non-dynamic font cannot use and runs the layout. The geometry is fetched when get_verts,
 * get_characters or get_lines asks for it, then kept until the next layout. The preferred size
 * methods go through the same Populate, so measuring replaces the remembered request too. The
 * CharacterInfo setters defined here move one edge or corner and hold the opposite one.
 */
#include "Managed/ZentuEngine/Text.h"

#include <algorithm>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/RenderingApiKeys.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/Text/TextGeneratorInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Both list macros apply ZM_DECLARE_SLOT to the calls they name; the ZM_INTERNAL_CALL uses below
// depend on these slots.
ZENTU_FONT_API_INTERNAL_CALLS(ZM_DECLARE_SLOT)
ZENTU_TEXTGENERATOR_INTERNAL_CALLS(ZM_DECLARE_SLOT)

constexpr int32_t kDefaultTextCapacity = 50;
// Starting capacity of the line list, whatever character capacity the constructor is given; a List
// grows past it when needed.
constexpr int32_t kTextLineCapacity = 20;
// One quad per character. get_characterCountVisible writes the same 4 as a literal, so the two
// have to change together.
constexpr int32_t kVerticesPerCharacter = 4;
// Overflow value that lets text run past the layout rectangle.
constexpr int32_t kTextOverflow = 1;

const char* const kStaticFontSizeWarning =
    "A font that is not dynamic lays text out at its own size and style: the font size and style of these "
    "settings are ignored.";
const char* const kStaticFontBestFitWarning = "Best fit needs a dynamic font: it is switched off for this text.";

template <class T> using ManagedList = System::Collections::Generic::List<T>;

// The managed constructor is a separate method, so it is called by hand on the object from zm::New
// before the list is handed out. The capacity reserves room and leaves the list empty.
template <class T> ManagedList<T>* NewTextList(int32_t capacity)
{
    ManagedList<T>* list = zm::New<ManagedList<T>>();
    list->ctor(capacity);
    return list;
}

// Shared by the three list-filling methods, so that a null list raises ArgumentException before
// the engine call gets it.
void CheckResultsList(System::Object* list)
{
    if (list == nullptr)
        zm::RaiseException("System", "ArgumentException", "The results list cannot be null");
}

// Approximate on the four channels, so that rounding noise in a colour does not make
// TextGenerator::Populate lay the text out again.
bool SameColor(const Color& a, const Color& b)
{
    return Mathf::Approximately(a.r, b.r) && Mathf::Approximately(a.g, b.g) && Mathf::Approximately(a.b, b.b) &&
           Mathf::Approximately(a.a, b.a);
}

bool SameVector2(const Vector2& a, const Vector2& b)
{
    return Mathf::Approximately(a.x, b.x) && Mathf::Approximately(a.y, b.y);
}
} // namespace

// ---- CharacterInfo ---------------------------------------------------------------------------------

void CharacterInfo::set_glyphHeight(int32_t value)
{
    // The stored height is the negative of the glyph height, which makes m_YMin the upper edge. A
    // new height moves that edge and keeps m_YMin + m_Height: with m_YMin 10 and m_Height -12, a
    // value of 15 gives 13 and -15, and the sum stays -2.
    float height = vert.m_Height;
    vert.m_Height = float(-value);
    vert.m_YMin += height - vert.m_Height;
}

void CharacterInfo::set_maxY(int32_t value)
{
    // The value includes the ascent, so that comes off before it is stored. The height then takes
    // up the shift, which holds the lower edge: ascent 10, m_YMin 2, m_Height -8 and a value of 15
    // give m_YMin 5 and m_Height -11, with the sum still -6.
    float y = vert.m_YMin;
    vert.m_YMin = float(value - ascent);
    vert.m_Height += y - vert.m_YMin;
}

void CharacterInfo::set_minX(int32_t value)
{
    // The old left edge is needed after m_XMin is overwritten, to hold the right edge. From m_XMin
    // 1 and m_Width 8, a value of 3 gives a width of 6, and the right edge stays at 9.
    float x = vert.m_XMin;
    vert.m_XMin = float(value);
    vert.m_Width += x - vert.m_XMin;
}

void CharacterInfo::set_uvBottomLeftUnflipped(Vector2 value)
{
    // The top right corner is read before the origin changes, because width and height are rebuilt
    // from it. With that corner at x 0.5, a new left of 0.1 gives a width of 0.4.
    Vector2 topRight = get_uvTopRightUnflipped();
    uv.m_XMin = value.x;
    uv.m_YMin = value.y;
    uv.m_Width = topRight.x - uv.m_XMin;
    uv.m_Height = topRight.y - uv.m_YMin;
}

void CharacterInfo::set_uvBottomRightUnflipped(Vector2 value)
{
    // The left and top edges stay. The width is measured from the unchanged m_XMin, while the
    // height needs the old top, read before m_YMin moves.
    Vector2 topRight = get_uvTopRightUnflipped();
    uv.m_Width = value.x - uv.m_XMin;
    uv.m_YMin = value.y;
    uv.m_Height = topRight.y - uv.m_YMin;
}

void CharacterInfo::set_uvTopRightUnflipped(Vector2 value)
{
    // The origin is the opposite corner and stays put, so nothing has to be saved first. A value
    // left of it or below it gives a negative size.
    uv.m_Width = value.x - uv.m_XMin;
    uv.m_Height = value.y - uv.m_YMin;
}

void CharacterInfo::set_uvTopLeftUnflipped(Vector2 value)
{
    // The bottom and right edges stay. The old right edge is saved before m_XMin moves, as the new
    // width is measured back from it.
    Vector2 topRight = get_uvTopRightUnflipped();
    uv.m_XMin = value.x;
    uv.m_Height = value.y - uv.m_YMin;
    uv.m_Width = topRight.x - uv.m_XMin;
}

Vector2 CharacterInfo::get_uvBottomRight() const
{
    // For a flipped glyph the bottom right and top left corners trade places. The getters and
    // setters of both corners use the same exchange, so a value written through one reads back
    // through it.
    return flipped ? get_uvTopLeftUnflipped() : get_uvBottomRightUnflipped();
}

void CharacterInfo::set_uvBottomRight(Vector2 value)
{
    // The choice also decides which edges hold: a flipped glyph keeps the bottom and right edges
    // of uv, an unflipped one the left and top.
    if (flipped)
        set_uvTopLeftUnflipped(value);
    else
        set_uvBottomRightUnflipped(value);
}

Vector2 CharacterInfo::get_uvTopLeft() const
{
    return flipped ? get_uvBottomRightUnflipped() : get_uvTopLeftUnflipped();
}

void CharacterInfo::set_uvTopLeft(Vector2 value)
{
    if (flipped)
        set_uvBottomRightUnflipped(value);
    else
        set_uvTopLeftUnflipped(value);
}

// ---- Font ------------------------------------------------------------------------------------------

FontTextureRebuiltHandler* Font::textureRebuilt;

void Font::ctor()
{
    ZM_FRAME();
    Object::ctor();
    // The base constructor has to run before the engine creates its font for this object. Null
    // stands for no name.
    ZM_INTERNAL_CALL(Font_Internal_CreateFont)(this, nullptr);
}

void Font::ctor(System::String* name)
{
    ZM_FRAME();
    Object::ctor();
    ZM_INTERNAL_CALL(Font_Internal_CreateFont)(this, name);
}

void Font::ctor(zm::Array<System::String*>* names, int32_t size)
{
    ZM_FRAME();
    Object::ctor();
    // A null list is passed on as null, since AsArray cannot be called on it.
    ZM_INTERNAL_CALL(Font_Internal_CreateDynamicFont)(this, names ? names->AsArray() : nullptr, size);
}

void Font::add_textureRebuilt(FontTextureRebuiltHandler* value)
{
    // The event is static, so a handler is told about whichever font is rebuilt and stays
    // subscribed until it is removed.
    AddEventHandler<Font>(textureRebuilt, value);
}

void Font::remove_textureRebuilt(FontTextureRebuiltHandler* value)
{
    RemoveEventHandler<Font>(textureRebuilt, value);
}

void Font::add_rebuildCallback(TextureRebuildCallback* value)
{
    // Combine leaves the old chain alone and returns the joined one, so the result must be stored
    // back. With null on one side it returns the other. Its return type is the base Delegate,
    // hence the cast.
    rebuildCallback = CheckedCast<TextureRebuildCallback>(
        System::Delegate::Combine(rebuildCallback, value));
}

void Font::remove_rebuildCallback(TextureRebuildCallback* value)
{
    // Remove takes out the last matching entry, so a callback added twice needs removing twice.
    // Removing the final one leaves null, which InvokeTextureRebuilt_Internal skips.
    rebuildCallback = CheckedCast<TextureRebuildCallback>(
        System::Delegate::Remove(rebuildCallback, value));
}

zm::Array<System::String*>* Font::GetOSInstalledFontNames()
{
    ZM_FRAME();
    return zm::Array<System::String*>::FromArray(ZM_INTERNAL_CALL(Font_GetOSInstalledFontNames)());
}

Font* Font::CreateDynamicFontFromOSFont(System::String* fontName, int32_t size)
{
    // The single name is wrapped in an array of one, so that both overloads share a path. A null
    // name becomes a null entry, not a null array.
    zm::Array<System::String*>* names = zm::Array<System::String*>::New(1);
    (*names)[0] = fontName;
    return CreateDynamicFontFromOSFont(names, size);
}

Font* Font::CreateDynamicFontFromOSFont(zm::Array<System::String*>* fontNames, int32_t size)
{
    Font* font = zm::New<Font>();
    font->ctor(fontNames, size);
    return font;
}

Material* Font::get_material()
{
    ZM_FRAME();
    // A plain cast without a type check: it relies on the engine call returning a Material or
    // null.
    return static_cast<Material*>(ZM_INTERNAL_CALL(Font_get_material)(this));
}

void Font::set_material(Material* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Font_set_material)(this, value);
}

bool Font::HasCharacter(char16_t c)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Font_HasCharacter)(this, c);
}

zm::Array<System::String*>* Font::get_fontNames()
{
    ZM_FRAME();
    return zm::Array<System::String*>::FromArray(ZM_INTERNAL_CALL(Font_get_fontNames)(this));
}

void Font::set_fontNames(zm::Array<System::String*>* value)
{
    ZM_FRAME();
    // A null array is passed on as null rather than dereferenced; set_characterInfo does the same.
    ZM_INTERNAL_CALL(Font_set_fontNames)(this, value ? value->AsArray() : nullptr);
}

zm::Array<CharacterInfo>* Font::get_characterInfo()
{
    ZM_FRAME();
    return zm::Array<CharacterInfo>::FromArray(ZM_INTERNAL_CALL(Font_get_characterInfo)(this));
}

void Font::set_characterInfo(zm::Array<CharacterInfo>* value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(Font_set_characterInfo)(this, value ? value->AsArray() : nullptr);
}

void Font::RequestCharactersInTexture(System::String* characters, int32_t size, FontStyle style)
{
    ZM_FRAME();
    // The style crosses as an int32_t. The shorter overloads arrive here with FontStyle::Normal
    // and, when no size is given, 0.
    ZM_INTERNAL_CALL(Font_RequestCharactersInTexture)(this, characters, size, int32_t(style));
}

void Font::RequestCharactersInTexture(System::String* characters, int32_t size)
{
    RequestCharactersInTexture(characters, size, FontStyle::Normal);
}

void Font::RequestCharactersInTexture(System::String* characters)
{
    RequestCharactersInTexture(characters, 0, FontStyle::Normal);
}

void Font::InvokeTextureRebuilt_Internal(Font* font)
{
    ZM_FRAME();
    // textureRebuilt is a static field, so the class has to be constructed before it is read.
    zm::EnsureClassConstructed(StaticClass());
    // Static handlers run first and get the font. They run from a local, so a handler that
    // subscribes or unsubscribes changes the field, not the chain in progress.
    if (FontTextureRebuiltHandler* handler = textureRebuilt)
        InvokeDelegateChain<void>(handler, font);
    // The font's own callback takes no argument. It is read after the static handlers have run, so
    // a change they make to it counts for this rebuild; font is also checked for null only at this
    // point.
    if (TextureRebuildCallback* callback = zm::NotNull(font)->rebuildCallback)
        InvokeDelegateChain<void>(callback);
}

int32_t Font::GetMaxVertsForString(System::String* str)
{
    // An upper limit: one quad for each UTF-16 unit and one spare. "abc" gives 3 * 4 + 4 = 16, an
    // empty string 4. get_characterCountVisible takes the spare quad off again.
    return zm::NotNull(str)->get_Length() * kVerticesPerCharacter + kVerticesPerCharacter;
}

bool Font::GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size, FontStyle style)
{
    ZM_FRAME();
    // info has to be valid even when the character is not found, because its flag is rewritten
    // before the result is returned.
    bool found = ZM_INTERNAL_CALL(Font_GetCharacterInfo)(this, ch, info, size, int32_t(style));
    // The flag crosses as one byte: any non-zero byte reads back as set.
    info->flipped = *reinterpret_cast<const uint8_t*>(&info->flipped) != 0;
    return found;
}

bool Font::GetCharacterInfo(char16_t ch, CharacterInfo* info, int32_t size)
{
    return GetCharacterInfo(ch, info, size, FontStyle::Normal);
}

bool Font::GetCharacterInfo(char16_t ch, CharacterInfo* info)
{
    // Size 0 and normal style are also the defaults of RequestCharactersInTexture, so characters
    // requested through its shortest form are looked up here with the same size and style.
    return GetCharacterInfo(ch, info, 0, FontStyle::Normal);
}

bool Font::get_dynamic()
{
    ZM_FRAME();
    // ValidatedSettings relies on this answer to decide whether size, style and best fit may reach
    // the layout.
    return ZM_INTERNAL_CALL(Font_get_dynamic)(this);
}

int32_t Font::get_ascent()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Font_get_ascent)(this);
}

int32_t Font::get_lineHeight()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Font_get_lineHeight)(this);
}

int32_t Font::get_fontSize()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(Font_get_fontSize)(this);
}

// ---- TextGenerationSettings ------------------------------------------------------------------------

bool TextGenerationSettings::Equals(TextGenerationSettings other) const
{
    // Populate uses this to decide whether the earlier layout still stands. Floats and colours are
    // compared approximately, whole numbers, enums and flags exactly. The fonts are compared last,
    // once the rest has matched.
    return SameColor(color, other.color) && fontSize == other.fontSize &&
           Mathf::Approximately(scaleFactor, other.scaleFactor) && bestFitMinSize == other.bestFitMinSize &&
           bestFitMaxSize == other.bestFitMaxSize && Mathf::Approximately(lineSpacing, other.lineSpacing) &&
           fontStyle == other.fontStyle && richText == other.richText && textAnchor == other.textAnchor &&
           bestFit == other.bestFit && bestFitMinSize == other.bestFitMinSize &&
           bestFitMaxSize == other.bestFitMaxSize && updateBounds == other.updateBounds &&
           horizontalOverflow == other.horizontalOverflow && verticalOverflow == other.verticalOverflow &&
           SameVector2(generationExtents, other.generationExtents) && SameVector2(pivot, other.pivot) &&
           Object::Equal(font, other.font);
}

// ---- TextGenerator ---------------------------------------------------------------------------------

void TextGenerator::ctor()
{
    ctor(kDefaultTextCapacity);
}

void TextGenerator::ctor(int32_t initialCapacity)
{
    ZM_FRAME();
    // One character more than asked for is reserved: the default 50 gives room for 51 * 4 = 204
    // vertices and 51 characters. The generator keeps these lists and hands the same ones to the
    // engine again on later fetches.
    vertexList = NewTextList<UIVertex>((initialCapacity + 1) * kVerticesPerCharacter);
    characterList = NewTextList<UICharInfo>(initialCapacity + 1);
    lineList = NewTextList<UILineInfo>(kTextLineCapacity);
    ZM_INTERNAL_CALL(TextGenerator_Init)(this);
}

void TextGenerator::Dispose()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(TextGenerator_Dispose_cpp)(this);
}

void TextGenerator::Finalize()
{
    // The base finalizer has to run whether or not Dispose raises. After a managed exception it
    // runs in the handler and the exception then travels on; otherwise it runs below the block, so
    // it runs once either way.
    try
    {
        Dispose();
    }
    catch (const zm::ManagedException&)
    {
        System::Object::Finalize();
        throw;
    }
    System::Object::Finalize();
}

Rect TextGenerator::get_rectExtents()
{
    ZM_FRAME();
    Rect value{};
    // The engine writes the rectangle through the argument. The preferred size methods read it
    // straight after Populate, while it still belongs to their own request.
    ZM_INTERNAL_CALL(TextGenerator_INTERNAL_get_rectExtents)(this, Engine(value));
    return value;
}

int32_t TextGenerator::get_vertexCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TextGenerator_get_vertexCount)(this);
}

int32_t TextGenerator::get_characterCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TextGenerator_get_characterCount)(this);
}

int32_t TextGenerator::get_lineCount()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TextGenerator_get_lineCount)(this);
}

int32_t TextGenerator::get_fontSizeUsedForBestFit()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(TextGenerator_get_fontSizeUsedForBestFit)(this);
}

int32_t TextGenerator::get_characterCountVisible()
{
    // Before the first layout, and after a null or empty string, there is no text to count, so the
    // engine is not asked.
    if (lastString == nullptr || lastString->get_Length() == 0)
        return 0;
    // Takes off the spare quad and counts the rest. For "Hello", 24 vertices give (24 - 4) / 4 = 5
    // and 12 give 2. No vertices give -1, which is raised to 0, and the string's length caps the
    // result.
    return std::min(lastString->get_Length(), std::max(0, (get_vertexCount() - 4) / 4));
}

void TextGenerator::GetVertices(ManagedList<UIVertex>* vertices)
{
    ZM_FRAME();
    CheckResultsList(vertices);
    // The results go into the list passed in. get_verts hands over the generator's own list
    // through this same method, so both routes share the null check.
    ZM_INTERNAL_CALL(TextGenerator_GetVerticesInternal)(this, vertices);
}

void TextGenerator::GetCharacters(ManagedList<UICharInfo>* characters)
{
    ZM_FRAME();
    CheckResultsList(characters);
    ZM_INTERNAL_CALL(TextGenerator_GetCharactersInternal)(this, characters);
}

void TextGenerator::GetLines(ManagedList<UILineInfo>* lines)
{
    ZM_FRAME();
    CheckResultsList(lines);
    ZM_INTERNAL_CALL(TextGenerator_GetLinesInternal)(this, lines);
}

zm::Array<UIVertex>* TextGenerator::GetVerticesArray()
{
    ZM_FRAME();
    // Unlike get_verts, this asks the engine again on each call and leaves the cached list and its
    // flag alone.
    return zm::Array<UIVertex>::FromArray(ZM_INTERNAL_CALL(TextGenerator_GetVerticesArray)(this));
}

zm::Array<UICharInfo>* TextGenerator::GetCharactersArray()
{
    ZM_FRAME();
    return zm::Array<UICharInfo>::FromArray(ZM_INTERNAL_CALL(TextGenerator_GetCharactersArray)(this));
}

zm::Array<UILineInfo>* TextGenerator::GetLinesArray()
{
    ZM_FRAME();
    return zm::Array<UILineInfo>::FromArray(ZM_INTERNAL_CALL(TextGenerator_GetLinesArray)(this));
}

bool TextGenerator::Populate(System::String* str, TextGenerationSettings settings)
{
    // Without hasGenerated, a new generator could take a null string with default settings for a
    // repeat. op_Equality compares the text, so an equal string in another object still matches.
    // The stored result is returned even when it is false: the same failed request is not laid out
    // again.
    if (hasGenerated && System::String::op_Equality(str, lastString) && settings.Equals(lastSettings))
        return lastValid;
    return PopulateAlways(str, settings);
}

bool TextGenerator::PopulateAlways(System::String* str, TextGenerationSettings settings)
{
    lastString = str;
    hasGenerated = true;
    // The lists still hold the previous layout. Clearing the flags makes the next get_verts,
    // get_characters or get_lines fetch anew.
    verticesCached = false;
    charactersCached = false;
    linesCached = false;
    // The settings are kept as requested, before validation, because Populate compares the next
    // request with them. If the validated copy were stored, a static font asked for at size 14
    // would be compared with 0, then laid out and warned about again on each repeat.
    lastSettings = settings;
    TextGenerationSettings s = ValidatedSettings(settings);
    lastValid = Populate_Internal(str, s.font, s.color, s.fontSize, s.scaleFactor, s.lineSpacing, s.fontStyle,
                                    s.richText, s.bestFit, s.bestFitMinSize, s.bestFitMaxSize,
                                    s.verticalOverflow, s.horizontalOverflow, s.updateBounds, s.textAnchor,
                                    s.generationExtents, s.pivot, s.outOfBoundsFlag);
    return lastValid;
}

TextGenerationSettings TextGenerator::ValidatedSettings(TextGenerationSettings settings)
{
    // A font that fails IsAlive takes the same path as a static one, and the order of the tests
    // keeps get_dynamic from being called on it. With a live dynamic font the settings pass
    // unchanged.
    if (ZentuEngine::Object::IsAlive(settings.font) && settings.font->get_dynamic())
        return settings;
    // One warning covers both: size 14 with normal style becomes 0 with normal style, while
    // settings already at those values pass in silence. The changes are made to this method's own
    // copy, so the caller's settings and lastSettings keep their values.
    if (settings.fontSize != 0 || settings.fontStyle != FontStyle::Normal)
    {
        Debug::LogWarning(zm::NewString(kStaticFontSizeWarning));
        settings.fontSize = 0;
        settings.fontStyle = FontStyle::Normal;
    }
    // Tested apart from size and style, so a single request can log both warnings.
    if (settings.bestFit)
    {
        Debug::LogWarning(zm::NewString(kStaticFontBestFitWarning));
        settings.bestFit = false;
    }
    return settings;
}

bool TextGenerator::Populate_Internal(System::String* str, Font* font, Color color, int32_t fontSize,
                                      float scaleFactor, float lineSpacing, FontStyle style, bool richText,
                                      bool bestFit, int32_t bestFitMinSize,
                                      int32_t bestFitMaxSize, int32_t verticalOverFlow, int32_t horizontalOverflow,
                                      bool updateBounds, TextAnchor anchor, Vector2 extents, Vector2 pivot,
                                      bool outOfBoundsFlag)
{
    ZM_FRAME();
    // The call takes simple values, so the enums go as int32_t and the extents and pivot are split
    // into their x and y.
    return ZM_INTERNAL_CALL(TextGenerator_INTERNAL_CALL_Populate_Internal_cpp)(
        this, str, font, Engine(color), fontSize, lineSpacing, scaleFactor, int32_t(style), richText,
        bestFit, bestFitMinSize, bestFitMaxSize, verticalOverFlow, horizontalOverflow, updateBounds,
        int32_t(anchor), extents.x, extents.y, pivot.x, pivot.y, outOfBoundsFlag);
}

float TextGenerator::GetPreferredWidth(System::String* str, TextGenerationSettings settings)
{
    // These overrides change a copy and do not reach the caller. Overflow in both directions keeps
    // the layout rectangle from limiting the width, and updateBounds asks for the extents that are
    // read below.
    settings.verticalOverflow = kTextOverflow;
    settings.horizontalOverflow = kTextOverflow;
    settings.updateBounds = true;
    // The measurement becomes the remembered request: repeating it is answered without a new
    // layout, but a following Populate with different drawing settings has to lay the text out
    // again.
    Populate(str, settings);
    return get_rectExtents().m_Width;
}

float TextGenerator::GetPreferredHeight(System::String* str, TextGenerationSettings settings)
{
    // horizontalOverflow stays as given, unlike in GetPreferredWidth: where the lines wrap decides
    // how many there are, and so the height.
    settings.verticalOverflow = kTextOverflow;
    settings.updateBounds = true;
    Populate(str, settings);
    return get_rectExtents().m_Height;
}

ManagedList<UIVertex>* TextGenerator::get_verts()
{
    // The flag is set after the fetch, so if GetVertices raises, the next call tries again. The
    // returned list is the generator's own and is filled again after a later layout; a caller that
    // wants to keep the values must copy them.
    if (!verticesCached)
    {
        GetVertices(vertexList);
        verticesCached = true;
    }
    return vertexList;
}

ManagedList<UICharInfo>* TextGenerator::get_characters()
{
    // Vertices, characters and lines have separate flags, so asking for one does not fetch the
    // others.
    if (!charactersCached)
    {
        GetCharacters(characterList);
        charactersCached = true;
    }
    return characterList;
}

ManagedList<UILineInfo>* TextGenerator::get_lines()
{
    if (!linesCached)
    {
        GetLines(lineList);
        linesCached = true;
    }
    return lineList;
}

using FontDefaultCtor = void();
using FontNamedCtor = void(System::String*);
using FontDynamicCtor = void(zm::Array<System::String*>*, int32_t);
using OSFontByName = Font*(System::String*, int32_t);
using OSFontByNames = Font*(zm::Array<System::String*>*, int32_t);
using RequestFull = void(System::String*, int32_t, FontStyle);
using RequestSized = void(System::String*, int32_t);
using RequestPlain = void(System::String*);
using CharacterInfoFull = bool(char16_t, CharacterInfo*, int32_t, FontStyle);
using CharacterInfoSized = bool(char16_t, CharacterInfo*, int32_t);
using CharacterInfoPlain = bool(char16_t, CharacterInfo*);
using GeneratorDefaultCtor = void();
using GeneratorSizedCtor = void(int32_t);

// The registrations from here on tie managed names to the code above. An overloaded name does not
// identify one function, so the overload macros take a function type from the aliases just above
// to pick it; a new overload needs its own alias and entry. The access flags matter too: the
// unflipped uv corners are Assembly while the corners that allow for flipping are Public, and
// PopulateAlways and Populate_Internal are Private, so a script's layout request goes through
// Populate and its comparison with the last one.
ZM_DEFINE_ENUM(FontStyle, ZentuEngineImage, "ZentuEngine", "FontStyle")
ZM_DEFINE_ENUM(TextAnchor, ZentuEngineImage, "ZentuEngine", "TextAnchor")

ZM_BEGIN_VALUE_TYPE(CharacterInfo, ZentuEngineImage, "ZentuEngine", "CharacterInfo")
    ZM_FIELD(index, zm::FieldAttr::Public)
    ZM_FIELD(uv, zm::FieldAttr::Public)
    ZM_FIELD(vert, zm::FieldAttr::Public)
    ZM_FIELD(width, zm::FieldAttr::Public)
    ZM_FIELD(size, zm::FieldAttr::Public)
    ZM_FIELD(style, zm::FieldAttr::Public)
    ZM_FIELD(flipped, zm::FieldAttr::Public)
    ZM_FIELD(ascent, zm::FieldAttr::Private)
    ZM_PROPERTY(advance, zm::MethodAttr::Public)
    ZM_PROPERTY(glyphWidth, zm::MethodAttr::Public)
    ZM_PROPERTY(glyphHeight, zm::MethodAttr::Public)
    ZM_PROPERTY(bearing, zm::MethodAttr::Public)
    ZM_PROPERTY(minY, zm::MethodAttr::Public)
    ZM_PROPERTY(maxY, zm::MethodAttr::Public)
    ZM_PROPERTY(minX, zm::MethodAttr::Public)
    ZM_PROPERTY(maxX, zm::MethodAttr::Public)
    ZM_PROPERTY(uvBottomLeftUnflipped, zm::MethodAttr::Assembly)
    ZM_PROPERTY(uvBottomRightUnflipped, zm::MethodAttr::Assembly)
    ZM_PROPERTY(uvTopRightUnflipped, zm::MethodAttr::Assembly)
    ZM_PROPERTY(uvTopLeftUnflipped, zm::MethodAttr::Assembly)
    ZM_PROPERTY(uvBottomLeft, zm::MethodAttr::Public)
    ZM_PROPERTY(uvBottomRight, zm::MethodAttr::Public)
    ZM_PROPERTY(uvTopRight, zm::MethodAttr::Public)
    ZM_PROPERTY(uvTopLeft, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TextureRebuildCallback, ZentuEngineImage, "ZentuEngine", "TextureRebuildCallback")
ZM_END_CLASS()

ZM_BEGIN_CLASS(FontTextureRebuiltHandler, ZentuEngineImage, "ZentuEngine", "FontTextureRebuiltHandler")
ZM_END_CLASS()

ZM_BEGIN_CLASS(Font, ZentuEngineImage, "ZentuEngine", "Font")
    ZM_FIELD(rebuildCallback, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(textureRebuilt, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, FontDefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, FontNamedCtor)
    ZM_CTOR_OVERLOAD(ctor, FontDynamicCtor)
    ZM_METHOD(add_textureRebuilt, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(remove_textureRebuilt, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(add_rebuildCallback, zm::MethodAttr::Private | zm::MethodAttr::SpecialName)
    ZM_METHOD(remove_rebuildCallback, zm::MethodAttr::Private | zm::MethodAttr::SpecialName)
    ZM_METHOD(GetOSInstalledFontNames, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(CreateDynamicFontFromOSFont, OSFontByName, zm::MethodAttr::Public)
    ZM_STATIC_METHOD_OVERLOAD(CreateDynamicFontFromOSFont, OSFontByNames, zm::MethodAttr::Public)
    ZM_PROPERTY(material, zm::MethodAttr::Public)
    ZM_METHOD(HasCharacter, zm::MethodAttr::Public)
    ZM_PROPERTY(fontNames, zm::MethodAttr::Public)
    ZM_PROPERTY(characterInfo, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(RequestCharactersInTexture, RequestFull, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(RequestCharactersInTexture, RequestSized, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(RequestCharactersInTexture, RequestPlain, zm::MethodAttr::Public)
    ZM_METHOD(InvokeTextureRebuilt_Internal, zm::MethodAttr::Private)
    ZM_PROPERTY(textureRebuildCallback, zm::MethodAttr::Public)
    ZM_METHOD(GetMaxVertsForString, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetCharacterInfo, CharacterInfoFull, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetCharacterInfo, CharacterInfoSized, zm::MethodAttr::Public)
    ZM_METHOD_OVERLOAD(GetCharacterInfo, CharacterInfoPlain, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(dynamic, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(ascent, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(lineHeight, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(fontSize, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(TextGenerationSettings, ZentuEngineImage, "ZentuEngine", "TextGenerationSettings")
    ZM_FIELD(font, zm::FieldAttr::Public)
    ZM_FIELD(color, zm::FieldAttr::Public)
    ZM_FIELD(fontSize, zm::FieldAttr::Public)
    ZM_FIELD(lineSpacing, zm::FieldAttr::Public)
    ZM_FIELD(richText, zm::FieldAttr::Public)
    ZM_FIELD(scaleFactor, zm::FieldAttr::Public)
    ZM_FIELD(fontStyle, zm::FieldAttr::Public)
    ZM_FIELD(textAnchor, zm::FieldAttr::Public)
    ZM_FIELD(bestFit, zm::FieldAttr::Public)
    ZM_FIELD(bestFitMinSize, zm::FieldAttr::Public)
    ZM_FIELD(bestFitMaxSize, zm::FieldAttr::Public)
    ZM_FIELD(updateBounds, zm::FieldAttr::Public)
    ZM_FIELD(verticalOverflow, zm::FieldAttr::Public)
    ZM_FIELD(horizontalOverflow, zm::FieldAttr::Public)
    ZM_FIELD(generationExtents, zm::FieldAttr::Public)
    ZM_FIELD(pivot, zm::FieldAttr::Public)
    ZM_FIELD(outOfBoundsFlag, zm::FieldAttr::Public)
    ZM_METHOD(Equals, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(TextGenerator, ZentuEngineImage, "ZentuEngine", "TextGenerator")
    ZM_IMPLEMENTS(System::IDisposable)
    ZM_FIELD(m_Ptr, zm::FieldAttr::Assembly)
    ZM_FIELD(lastString, zm::FieldAttr::Private)
    ZM_FIELD(lastSettings, zm::FieldAttr::Private)
    ZM_FIELD(hasGenerated, zm::FieldAttr::Private)
    ZM_FIELD(lastValid, zm::FieldAttr::Private)
    ZM_FIELD(vertexList, zm::FieldAttr::Private)
    ZM_FIELD(characterList, zm::FieldAttr::Private)
    ZM_FIELD(lineList, zm::FieldAttr::Private)
    ZM_FIELD(verticesCached, zm::FieldAttr::Private)
    ZM_FIELD(charactersCached, zm::FieldAttr::Private)
    ZM_FIELD(linesCached, zm::FieldAttr::Private)
    ZM_CTOR_OVERLOAD(ctor, GeneratorDefaultCtor)
    ZM_CTOR_OVERLOAD(ctor, GeneratorSizedCtor)
    ZM_METHOD(Dispose, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Finalize, zm::MethodAttr::Family | zm::MethodAttr::Virtual)
    ZM_PROPERTY_GET(rectExtents, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(vertexCount, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(characterCount, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(lineCount, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(fontSizeUsedForBestFit, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(characterCountVisible, zm::MethodAttr::Public)
    ZM_METHOD(GetVertices, zm::MethodAttr::Public)
    ZM_METHOD(GetCharacters, zm::MethodAttr::Public)
    ZM_METHOD(GetLines, zm::MethodAttr::Public)
    ZM_METHOD(GetVerticesArray, zm::MethodAttr::Public)
    ZM_METHOD(GetCharactersArray, zm::MethodAttr::Public)
    ZM_METHOD(GetLinesArray, zm::MethodAttr::Public)
    ZM_METHOD(Invalidate, zm::MethodAttr::Public)
    ZM_METHOD(Populate, zm::MethodAttr::Public)
    ZM_METHOD(PopulateAlways, zm::MethodAttr::Private)
    ZM_METHOD(GetPreferredWidth, zm::MethodAttr::Public)
    ZM_METHOD(GetPreferredHeight, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(verts, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(characters, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(lines, zm::MethodAttr::Public)
    ZM_METHOD(ValidatedSettings, zm::MethodAttr::Private)
    ZM_METHOD(Populate_Internal, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
