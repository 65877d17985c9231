/*
 * Holds the bytes of the shared name table and answers two questions about them: whether an
 * address lies inside the table, and where the table's copy of a given text starts. The search
 * returns a pointer into the table, so a caller can subtract the table's start from it to get the
 * offset that type trees store. The lookup tests the address before it compares text, so a name
 * that already came from the table costs no scan. Nothing here writes to the table.
 */
#include "Runtime/Serialization/CommonStrings.h"

#include <cstring>

namespace
{
// Written as one literal so that the compiler's terminating NUL is the table's final empty string.
constexpr char kCommonStrings[] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0"
    "char\0ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0"
    "float\0Font\0GameObject\0Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0"
    "Matrix4x4f\0MdFour\0MonoBehaviour\0MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0"
    "m_EditorHideFlags\0m_Enabled\0m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0"
    "m_MetaFlag\0m_Name\0m_ObjectHideFlags\0m_PrefabInternal\0m_PrefabParentObject\0m_Script\0"
    "m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0PPtr<Component>\0PPtr<GameObject>\0"
    "PPtr<Material>\0PPtr<MonoBehaviour>\0PPtr<MonoScript>\0PPtr<Object>\0PPtr<Prefab>\0"
    "PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0"
    "Quaternionf\0Rectf\0RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0"
    "SInt8\0staticvector\0string\0TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0TypelessData\0"
    "UInt16\0UInt32\0UInt64\0UInt8\0unsigned int\0unsigned long long\0unsigned short\0vector\0"
    "Vector2f\0Vector3f\0Vector4f\0m_ScriptingClassIdentifier\0";
// sizeof counts the compiler's terminating NUL too, so an added, dropped or misspelt name that
// changes the length stops the build.
static_assert(sizeof(kCommonStrings) == kCommonStringTableSize, "the common-string table is 1043 bytes");
} // namespace

const char* GetCommonStringTable()
{
    return kCommonStrings;
}

bool IsInCommonStringTable(const char* text)
{
    // Compared as integers: relational comparison of unrelated pointers is unspecified.
    uintptr_t address = reinterpret_cast<uintptr_t>(text);
    uintptr_t begin = reinterpret_cast<uintptr_t>(kCommonStrings);
    // The range is half open: offset 1042, the final NUL, is inside and offset 1043 is outside.
    return address >= begin && address < begin + kCommonStringTableSize;
}

const char* FindCommonString(const char* text)
{
    if (text == nullptr)
        return nullptr;
    if (IsInCommonStringTable(text))
        return text;
    const char* entry = kCommonStrings;
    const char* end = kCommonStrings + kCommonStringTableSize;
    // Each step skips one name and its NUL: "AABB" has length 4, so the next entry starts at
    // offset 5. The last entry has length 0 and moves the cursor from 1042 to 1043, which ends the
    // loop.
    while (entry < end)
    {
        size_t length = std::strlen(entry);
        if (entry[0] == text[0] && std::strcmp(entry, text) == 0)
            return entry;
        entry += length + 1;
    }
    return nullptr;
}
