#pragma once
// The common-strings block: 100 zero-terminated type and field names compiled into the program. Type
// trees in serialized files refer to its entries by byte offset (bit 31 set), so its exact content and
// order are part of the file format. Object names equal to an entry point into the block: they cost no
// memory and no counting (InternedName.h).
//
// The lookup table is built by CreateCommonStringLookup at start-up, before other threads run, and only
// read afterwards.
#include <cstddef>
#include <cstdint>

// The implicit terminator of the literal is the last entry, the empty string at offset 1042.
inline constexpr char kCommonStringBlock[] =
    "AABB\0AnimationClip\0AnimationCurve\0AnimationState\0Array\0Base\0BitField\0bitset\0bool\0char\0"
    "ColorRGBA\0Component\0data\0deque\0double\0dynamic_array\0FastPropertyName\0first\0float\0Font\0"
    "GameObject\0Generic Mono\0GradientNEW\0GUID\0GUIStyle\0int\0list\0long long\0map\0Matrix4x4f\0MdFour\0"
    "MonoBehaviour\0MonoScript\0m_ByteSize\0m_Curve\0m_EditorClassIdentifier\0m_EditorHideFlags\0m_Enabled\0"
    "m_ExtensionPtr\0m_GameObject\0m_Index\0m_IsArray\0m_IsStatic\0m_MetaFlag\0m_Name\0m_ObjectHideFlags\0"
    "m_PrefabInternal\0m_PrefabParentObject\0m_Script\0m_StaticEditorFlags\0m_Type\0m_Version\0Object\0pair\0"
    "PPtr<Component>\0PPtr<GameObject>\0PPtr<Material>\0PPtr<MonoBehaviour>\0PPtr<MonoScript>\0PPtr<Object>\0"
    "PPtr<Prefab>\0PPtr<Sprite>\0PPtr<TextAsset>\0PPtr<Texture>\0PPtr<Texture2D>\0PPtr<Transform>\0Prefab\0"
    "Quaternionf\0Rectf\0RectInt\0RectOffset\0second\0set\0short\0size\0SInt16\0SInt32\0SInt64\0SInt8\0"
    "staticvector\0string\0TextAsset\0TextMesh\0Texture\0Texture2D\0Transform\0TypelessData\0UInt16\0UInt32\0"
    "UInt64\0UInt8\0unsigned int\0unsigned long long\0unsigned short\0vector\0Vector2f\0Vector3f\0Vector4f\0"
    "m_ScriptingClassIdentifier\0";

inline constexpr size_t kCommonStringBlockSize = sizeof(kCommonStringBlock);
static_assert(kCommonStringBlockSize == 1043, "the common-strings block is part of the file format");

// The block's own copy of text (compile time); the build fails for text that is not in the block.
consteval const char* CommonStringAt(const char* text)
{
    for (size_t offset = 0; offset < kCommonStringBlockSize;)
    {
        size_t length = 0;
        while (kCommonStringBlock[offset + length] != 0)
            ++length;
        size_t i = 0;
        while (i < length && text[i] == kCommonStringBlock[offset + i])
            ++i;
        if (i == length && text[i] == 0)
            return kCommonStringBlock + offset;
        offset += length + 1;
    }
    throw "not a common string";
}

// The type names transfer code passes: pointers into the block, so type trees compare them by address.
inline constexpr const char* kCommonString_bool = CommonStringAt("bool");
inline constexpr const char* kCommonString_char = CommonStringAt("char");
inline constexpr const char* kCommonString_ColorRGBA = CommonStringAt("ColorRGBA");
inline constexpr const char* kCommonString_double = CommonStringAt("double");
inline constexpr const char* kCommonString_first = CommonStringAt("first");
inline constexpr const char* kCommonString_float = CommonStringAt("float");
inline constexpr const char* kCommonString_int = CommonStringAt("int");
inline constexpr const char* kCommonString_map = CommonStringAt("map");
inline constexpr const char* kCommonString_pair = CommonStringAt("pair");
inline constexpr const char* kCommonString_PPtr_Material = CommonStringAt("PPtr<Material>");
inline constexpr const char* kCommonString_PPtr_Object = CommonStringAt("PPtr<Object>");
inline constexpr const char* kCommonString_PPtr_Sprite = CommonStringAt("PPtr<Sprite>");
inline constexpr const char* kCommonString_Quaternionf = CommonStringAt("Quaternionf");
inline constexpr const char* kCommonString_Rectf = CommonStringAt("Rectf");
inline constexpr const char* kCommonString_second = CommonStringAt("second");
inline constexpr const char* kCommonString_set = CommonStringAt("set");
inline constexpr const char* kCommonString_SInt16 = CommonStringAt("SInt16");
inline constexpr const char* kCommonString_SInt32 = CommonStringAt("SInt32");
inline constexpr const char* kCommonString_SInt64 = CommonStringAt("SInt64");
inline constexpr const char* kCommonString_SInt8 = CommonStringAt("SInt8");
inline constexpr const char* kCommonString_staticvector = CommonStringAt("staticvector");
inline constexpr const char* kCommonString_string = CommonStringAt("string");
inline constexpr const char* kCommonString_UInt16 = CommonStringAt("UInt16");
inline constexpr const char* kCommonString_UInt32 = CommonStringAt("UInt32");
inline constexpr const char* kCommonString_UInt64 = CommonStringAt("UInt64");
inline constexpr const char* kCommonString_UInt8 = CommonStringAt("UInt8");
inline constexpr const char* kCommonString_unsigned_int = CommonStringAt("unsigned int");
inline constexpr const char* kCommonString_vector = CommonStringAt("vector");
inline constexpr const char* kCommonString_Vector2f = CommonStringAt("Vector2f");
inline constexpr const char* kCommonString_Vector3f = CommonStringAt("Vector3f");
inline constexpr const char* kCommonString_Vector4f = CommonStringAt("Vector4f");
inline constexpr const char* kCommonString_Empty = CommonStringAt("");

inline bool IsInCommonStringBlock(const char* text)
{
    return text >= kCommonStringBlock && text < kCommonStringBlock + kCommonStringBlockSize;
}

// Built at start-up (String label) and freed at clean-up.
void CreateCommonStringLookup();
void DestroyCommonStringLookup();

// The block's copy of text, or null. Null gives null; a pointer already inside the block is returned
// as it is; otherwise one hash and a scan of one small bucket. Any thread once built.
const char* CommonStringLookup(const char* text);

// The ELF hash over signed characters, as the lookup table's buckets use it.
uint32_t CommonStringHash(const char* text);
