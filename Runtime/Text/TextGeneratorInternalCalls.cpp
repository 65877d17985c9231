/*
 * Connects managed generator objects to their native records. Init stores a heap record's address
 * in the object's first field, the other natives find the record through that field, and
 * Dispose_cpp frees it and clears the field. Populate gathers the managed arguments into settings
 * and lets the layout rewrite the record, which the getters then read until the next population.
 * Results reach scripts as raw byte copies, so each native element struct must have exactly the
 * layout of its managed counterpart.
 */
#include "Runtime/Text/TextGeneratorInternalCalls.h"

#include <algorithm>
#include <cstring>

#include "Platform/ManagedRuntime/Records.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Text/TextGenerator.h"

namespace
{
TextGeneratorRecord& GeneratorOf(System::Object* self)
{
    return ScriptingHolderGetRef<TextGeneratorRecord>(self);
}

// Gives the raw field address for Init and Dispose_cpp, which must work while the field holds no
// record, a state in which GeneratorOf would raise.
char* GeneratorHolderField(System::Object* self)
{
    return reinterpret_cast<char*>(self) + zm::kObjectHeaderSize;
}

uint8_t PackTextColorChannel(float value)
{
    return uint8_t(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// A managed List`1: the items array, the size and the version follow the object header.
struct TextResultList
{
    System::Array* items;
    int32_t size;
    int32_t version;
};

enum TextElementKind
{
    kTextElementVertex,
    kTextElementCharacter,
    kTextElementLine,
};

// Finds the managed element class for a kind. The name serves only the error text, so it and the
// class choice below must be kept in step when a kind is added. A missing scripting manager and a
// missing class end in the same exception, so callers never get null.
zm::ClassRecord* TextElementClass(TextElementKind kind)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = nullptr;
    const char* name = kind == kTextElementVertex ? "UIVertex" : kind == kTextElementCharacter ? "UICharInfo" : "UILineInfo";
    if (manager != nullptr)
    {
        const CommonScriptingClasses& common = manager->GetCommonClasses();
        klass = kind == kTextElementVertex ? common.uiVertex : kind == kTextElementCharacter ? common.uiCharInfo : common.uiLineInfo;
    }
    if (klass == nullptr)
        RaiseManagedException("System", "TypeLoadException", "Unable to find type [ZentuEngine.dll]ZentuEngine.%s", name);
    return klass;
}

// Copies the records into the list: its own array when it holds enough elements (the rest is left
// as it was), else a new array of exactly the count.
template <class T>
void FillTextResultList(System::Object* self, System::Object* list, const dynamic_array<T>& (*select)(const TextGeneratorRecord&),
                        TextElementKind kind)
{
    if (list == nullptr)
        RaiseArgumentException("The results list cannot be null");
    const dynamic_array<T>& records = select(GeneratorOf(self));
    const int32_t count = int32_t(records.size());
    TextResultList fields;
    char* base = reinterpret_cast<char*>(list) + zm::kObjectHeaderSize;
    std::memcpy(&fields, base, sizeof(fields));
    // An array of 64 takes 40 records in place, while 65 records get a new array of exactly 65.
    // There is no spare room, so a text that keeps growing allocates each time it passes the
    // longest length so far.
    if (GetScriptingArrayLength(fields.items) < count)
    {
        // The class lookup can raise, and it does so before anything in the list has been changed.
        fields.items = CreateScriptingArray(TextElementClass(kind), count);
        std::memcpy(base, &fields.items, sizeof(fields.items));
    }
    // With no records there is no element 0 to address, so the copy is skipped; the size and
    // version are still updated below.
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(fields.items, 0, sizeof(T)), records.data(), sizeof(T) * size_t(count));
    fields.size = count;
    // Enumerators of List`1 compare this version, so a foreach running over the list during the
    // refresh fails instead of mixing old and new elements.
    fields.version += 1;
    // Writes back only the two integers after the items pointer; a replaced pointer was already
    // stored above.
    std::memcpy(base + sizeof(fields.items), &fields.size, sizeof(fields.size) + sizeof(fields.version));
}

// Builds a new array of exactly count elements, empty rather than null for 0. The count is not
// checked against the records, so the caller must never pass more than records.size().
template <class T>
System::Array* TextResultArray(const dynamic_array<T>& records, int32_t count, TextElementKind kind)
{
    System::Array* array = CreateScriptingArray(TextElementClass(kind), count);
    if (count > 0)
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(T)), records.data(), sizeof(T) * size_t(count));
    return array;
}

// The selectors let FillTextResultList test the list before it looks up the record; passing the
// array itself would need the generator first.
const dynamic_array<UIVertex>& SelectVertices(const TextGeneratorRecord& record)
{
    return record.vertices;
}
const dynamic_array<UICharInfo>& SelectCharacters(const TextGeneratorRecord& record)
{
    return record.characters;
}
const dynamic_array<UILineInfo>& SelectLines(const TextGeneratorRecord& record)
{
    return record.lines;
}
} // namespace

// Runs once for each object, before the other natives: it stores the new address without looking
// at what the field held.
void TextGenerator_Init(System::Object* self)
{
    TextGeneratorRecord* record = new TextGeneratorRecord();
    std::memcpy(GeneratorHolderField(self), &record, sizeof(record));
}

void TextGenerator_Dispose_cpp(System::Object* self)
{
    if (self == nullptr)
        return;
    TextGeneratorRecord* record = nullptr;
    std::memcpy(&record, GeneratorHolderField(self), sizeof(record));
    if (record == nullptr)
        return;
    delete record;
    // A second Dispose (a finalizer after an explicit one) finds nothing to free, and a use after it
    // raises instead of reading freed memory.
    record = nullptr;
    std::memcpy(GeneratorHolderField(self), &record, sizeof(record));
}

// Blocks until the layout has finished and returns whether it produced output. A font that
// converts to null is not an error here: PopulateTextGenerator clears the valid flag and the
// result is false.
bool TextGenerator_INTERNAL_CALL_Populate_Internal_cpp(System::Object* self, System::String* text, System::Object* font,
                                                       const ColorRGBA* color, int32_t fontSize, float lineSpacing,
                                                       float scaleFactor, int32_t fontStyle, bool richText,
                                                       bool resizeTextForBestFit, int32_t minSize, int32_t maxSize,
                                                       int32_t verticalOverflow, int32_t horizontalOverflow,
                                                       bool updateBounds, int32_t anchor, float extentsX,
                                                       float extentsY, float pivotX, float pivotY,
                                                       bool generateOutOfBounds)
{
    TextGeneratorRecord& record = GeneratorOf(self);
    TextGenerationSettings settings{};
    settings.text = ScriptingStringArgumentToUTF8(text);
    settings.font = ScriptingArgumentToNative<Object>(font);
    settings.color = PackedColorRGBA(PackTextColorChannel(color->r), PackTextColorChannel(color->g),
                                     PackTextColorChannel(color->b), PackTextColorChannel(color->a));
    settings.fontSize = fontSize;
    settings.fontStyle = fontStyle;
    settings.richText = richText;
    settings.resizeTextForBestFit = resizeTextForBestFit;
    settings.lineSpacing = lineSpacing;
    settings.scaleFactor = scaleFactor;
    settings.minSize = minSize;
    settings.maxSize = maxSize;
    settings.verticalOverflow = verticalOverflow;
    settings.horizontalOverflow = horizontalOverflow;
    settings.updateBounds = updateBounds;
    settings.anchor = anchor;
    settings.extents = Vector2f(extentsX, extentsY);
    settings.pivot = Vector2f(pivotX, pivotY);
    settings.generateOutOfBounds = generateOutOfBounds;
    PopulateTextGenerator(record, settings);
    // Looks the record up again instead of using the earlier reference, so a generator disposed
    // while the layout ran would raise here rather than be read after its release.
    return GeneratorOf(self).valid;
}

void TextGenerator_INTERNAL_get_rectExtents(System::Object* self, Rectf* value)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    *value = Rectf{0, 0, record.extents.x, record.extents.y};
}

int32_t TextGenerator_get_vertexCount(System::Object* self)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    // Reports the layout's own count, which need not equal the size of the vertex array, whereas
    // the character and line counts are array sizes. An invalid record counts as 0 even if its
    // arrays still hold an older result.
    return record.valid ? record.vertexCount : 0;
}

int32_t TextGenerator_get_characterCount(System::Object* self)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    return record.valid ? int32_t(record.characters.size()) : 0;
}

int32_t TextGenerator_get_lineCount(System::Object* self)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    return record.valid ? int32_t(record.lines.size()) : 0;
}

void TextGenerator_GetVerticesInternal(System::Object* self, System::Object* list)
{
    FillTextResultList<UIVertex>(self, list, &SelectVertices, kTextElementVertex);
}

void TextGenerator_GetCharactersInternal(System::Object* self, System::Object* list)
{
    FillTextResultList<UICharInfo>(self, list, &SelectCharacters, kTextElementCharacter);
}

void TextGenerator_GetLinesInternal(System::Object* self, System::Object* list)
{
    FillTextResultList<UILineInfo>(self, list, &SelectLines, kTextElementLine);
}

System::Array* TextGenerator_GetVerticesArray(System::Object* self)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    // The vertex count of a valid record, never more than the array holds.
    const int32_t count = record.valid ? std::min(record.vertexCount, int32_t(record.vertices.size())) : 0;
    // With 8 counted but 4 stored vertices the script gets 4; with 4 counted and 8 stored it gets
    // the first 4.
    return TextResultArray(record.vertices, count, kTextElementVertex);
}

System::Array* TextGenerator_GetCharactersArray(System::Object* self)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    return TextResultArray(record.characters, record.valid ? int32_t(record.characters.size()) : 0,
                           kTextElementCharacter);
}

System::Array* TextGenerator_GetLinesArray(System::Object* self)
{
    const TextGeneratorRecord& record = GeneratorOf(self);
    return TextResultArray(record.lines, record.valid ? int32_t(record.lines.size()) : 0, kTextElementLine);
}

int32_t TextGenerator_get_fontSizeUsedForBestFit(System::Object* self)
{
    // Does not depend on the valid flag: it stays 0 until a layout sets it, and a population
    // without a font leaves the previous size in place.
    return GeneratorOf(self).fontSizeUsedForBestFit;
}
