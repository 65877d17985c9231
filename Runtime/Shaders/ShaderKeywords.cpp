/*
 * Maps keyword names to small indices and stores sets of them as bits. A name goes through
 * GetOrCreate once to get its index; the set operations then work on that index alone, and GetName
 * leads back to the text. The registry is shared by all sets and builds itself on first use, so a
 * set's bits have meaning only for the registry that handed out the indices.
 */
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"

namespace
{
// Position is the index: "SPOT" gets 0 and "LOD_FADE_CROSSFADE" gets 30. Reordering changes the
// fixed indices, and a list shorter than the declared size would leave null entries that
// GetOrCreate cannot take.
const char* const kBuiltinKeywords[ShaderKeywordRegistry::kBuiltinKeywordCount] = {
    "SPOT", "DIRECTIONAL", "DIRECTIONAL_COOKIE", "POINT", "POINT_COOKIE", "SHADOWS_OFF", "SHADOWS_DEPTH",
    "SHADOWS_SCREEN", "SHADOWS_CUBE", "SHADOWS_SOFT", "SHADOWS_SPLIT_SPHERES", "SHADOWS_NATIVE",
    "SHADOWS_SINGLE_CASCADE", "LIGHTMAP_OFF", "LIGHTMAP_ON", "DIRLIGHTMAP_OFF", "DIRLIGHTMAP_COMBINED",
    "DIRLIGHTMAP_SEPARATE", "DYNAMICLIGHTMAP_OFF", "DYNAMICLIGHTMAP_ON", "FOG_LINEAR", "FOG_EXP", "FOG_EXP2",
    "_EMISSION", "VERTEXLIGHT_ON", "SOFTPARTICLES_ON", "HDR_LIGHT_PREPASS_ON", "ENABLE_LOD_FADE",
    "ZENTU_HDR_ON", "LOD_FADE_PERCENTAGE", "LOD_FADE_CROSSFADE",
};

struct KeywordRegistry
{
    // Byte-wise name order: the limit message lists the names in this order.
    std::map<std::string, int, std::less<>> indexByName;
    // Points at the keys inside indexByName. Map nodes do not move on insertion and no entry is
    // erased singly, so the pointers last as long as the registry.
    std::vector<const std::string*> nameByIndex;
};

KeywordRegistry* s_KeywordRegistry = nullptr;

KeywordRegistry& Registry()
{
    ShaderKeywordRegistry::Initialize();
    return *s_KeywordRegistry;
}

void LogKeywordLimit(const KeywordRegistry& registry, const char* name)
{
    std::string text = FormatToScratchString(
                           "Maximum number (%i) of shader keywords exceeded, keyword %s will be ignored.\n"
                           "You will have to delete some shaders or make them use less keywords.\n"
                           "Keywords used in project now:",
                           ShaderKeywordRegistry::kMaxKeywords, name)
                           .c_str();
    for (const auto& entry : registry.indexByName)
    {
        text += ' ';
        text += entry.first;
    }
    LogMessageOnce(text.c_str(), kLogError, 0);
}

void InitializeKeywords(void*)
{
    ShaderKeywordRegistry::Initialize();
}

void CleanupKeywords(void*)
{
    ShaderKeywordRegistry::Cleanup();
}

InitCleanupRegistration s_KeywordCallbacks(InitializeKeywords, CleanupKeywords);
} // namespace

namespace ShaderKeywordRegistry
{
void Initialize()
{
    if (s_KeywordRegistry != nullptr)
        return;
    // The pointer must be set before the loop: GetOrCreate reaches Initialize again through
    // Registry, and the null test above is what ends that recursion.
    s_KeywordRegistry = new KeywordRegistry();
    for (const char* name : kBuiltinKeywords)
        GetOrCreate(name);
}

void Cleanup()
{
    delete s_KeywordRegistry;
    s_KeywordRegistry = nullptr;
}

int GetOrCreate(const char* name)
{
    KeywordRegistry& registry = Registry();
    auto found = registry.indexByName.find(std::string_view(name));
    if (found != registry.indexByName.end())
        return found->second;
    // Tested after the lookup, so known names still resolve when the registry is full.
    if (int(registry.nameByIndex.size()) >= kMaxKeywords)
    {
        LogKeywordLimit(registry, name);
        return -1;
    }
    // The next index is the current size, which keeps nameByIndex[index] in step with the map.
    int index = int(registry.nameByIndex.size());
    auto inserted = registry.indexByName.emplace(name, index);
    registry.nameByIndex.push_back(&inserted.first->first);
    return index;
}

const char* GetName(int index)
{
    KeywordRegistry& registry = Registry();
    if (index < 0 || index >= int(registry.nameByIndex.size()))
        return "";
    return registry.nameByIndex[size_t(index)]->c_str();
}

int Count()
{
    return int(Registry().nameByIndex.size());
}
} // namespace ShaderKeywordRegistry

void ShaderKeywordSet::Enable(int index)
{
    // Index 70, for example, lands in word 1 (70 >> 6), bit 6 (70 & 63).
    if (index >= 0 && index < ShaderKeywordRegistry::kMaxKeywords)
        words[index >> 6] |= uint64_t(1) << (index & 63);
}

void ShaderKeywordSet::Disable(int index)
{
    if (index >= 0 && index < ShaderKeywordRegistry::kMaxKeywords)
        words[index >> 6] &= ~(uint64_t(1) << (index & 63));
}

bool ShaderKeywordSet::IsEnabled(int index) const
{
    if (index < 0 || index >= ShaderKeywordRegistry::kMaxKeywords)
        return false;
    return (words[index >> 6] >> (index & 63)) & 1;
}

// The terminator is handled like a space, so the last name is enabled before the loop returns.
// Empty pieces are skipped, which makes repeated, leading and trailing spaces harmless. No other
// character separates names; a tab becomes part of one.
void ShaderKeywordSet::FromString(const char* text)
{
    Reset();
    std::string piece;
    for (const char* cursor = text;; ++cursor)
    {
        if (*cursor == ' ' || *cursor == 0)
        {
            if (!piece.empty())
                Enable(ShaderKeywordRegistry::GetOrCreate(piece.c_str()));
            piece.clear();
            if (*cursor == 0)
                return;
        }
        else
            piece += *cursor;
    }
}

void ShaderKeywordSet::ToNames(std::vector<std::string>& names) const
{
    names.clear();
    names.reserve(size_t(Count()));
    for (int index = 0; index < ShaderKeywordRegistry::kMaxKeywords; ++index)
        if (IsEnabled(index))
            names.emplace_back(ShaderKeywordRegistry::GetName(index));
    // Collected by index, then sorted by name, so the result does not depend on registration
    // order: "SPOT" (0) and "FOG_EXP2" (22) come out as "FOG_EXP2", "SPOT".
    std::sort(names.begin(), names.end());
}

EngineString ShaderKeywordSet::ToString() const
{
    std::vector<std::string> names;
    ToNames(names);
    size_t length = 0;
    for (const std::string& name : names)
        length += name.size() + 1;
    EngineString text;
    text.reserve(length);
    for (const std::string& name : names)
    {
        if (!text.empty())
            text += ' ';
        text += name;
    }
    return text;
}

int ShaderKeywordSet::Count() const
{
    return __builtin_popcountll(words[0]) + __builtin_popcountll(words[1]);
}
