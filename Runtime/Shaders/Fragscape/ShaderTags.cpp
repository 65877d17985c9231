/*
 * Keeps one process-wide table that maps shader tag names to small integer ids, and works out from
 * those ids how passes and subshaders are to be rendered. Tag maps hold ids for both keys and
 * values, so most checks are integer compares, and a value is turned back into text only where its
 * spelling has to be parsed, as for light modes and queues. The table is built at startup or by
 * the first name lookup, whichever comes first, and the built-in names go in ahead of any other so
 * that their ids are fixed. ComputeSubShaderTagSummary brings the pieces together for one
 * subshader, while IsSubProgramForOtherPlatform stands apart and looks only at program text.
 */
#include "Runtime/Shaders/Fragscape/ShaderTags.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Core/Utilities/StringUtilities.h"

namespace
{
// Orders names by their ASCII lower-case bytes, so "Queue" and "QUEUE" are the same key. The
// is_transparent alias lets find take a string_view without building an EngineString for each
// lookup.
struct CaseInsensitiveLess
{
    using is_transparent = void;
    bool operator()(std::string_view a, std::string_view b) const
    {
        size_t n = a.size() < b.size() ? a.size() : b.size();
        for (size_t i = 0; i < n; ++i)
        {
            unsigned char x = ToLowerAscii(a[i]);
            unsigned char y = ToLowerAscii(b[i]);
            if (x != y)
                return x < y;
        }
        // With an equal common part the shorter name sorts first, which keeps "Vertex" and
        // "VertexLM" apart.
        return a.size() < b.size();
    }
    static unsigned char ToLowerAscii(char c)
    {
        return (c >= 'A' && c <= 'Z') ? (unsigned char)(c - 'A' + 'a') : (unsigned char)c;
    }
};

struct TagRegistry
{
    // Map nodes do not move when others are inserted, so the key addresses held in nameById stay
    // valid until the registry is deleted.
    std::map<EngineString, int32_t, CaseInsensitiveLess> idByName;
    // Ids are handed out one per new entry, so the spelling of id i is entry i of this list.
    std::vector<const EngineString*> nameById;
};

TagRegistry* s_Tags = nullptr;

// The position of a name becomes its id, "LIGHTMODE" 0 and "QUEUE" 7, so the order must agree with
// the kShaderTag constants. Two names differing only in case would share an id and shift every
// later one.
const char* const kBuiltinTags[kBuiltinShaderTagCount] = {
    "LIGHTMODE", "SHADOWCASTER", "SHADOWCOLLECTOR", "Vertex", "VertexLM", "VertexLMRGBM",
    "true", "QUEUE", "REQUIREOPTIONS", "FORCENOSHADOWCASTING", "IGNOREPROJECTOR", "SHADOWSUPPORT",
};

// Indexed by ShaderLightMode, in step with kLightModeGroups below; a new mode needs a row at the
// same place in both.
const char* const kLightModeNames[kLightModeCount] = {
    "ALWAYS", "VERTEX", "VERTEXLM", "VERTEXLMRGBM", "FORWARDBASE", "FORWARDADD",
    "PREPASSBASE", "PREPASSFINAL", "SHADOWCASTER", "SHADOWCOLLECTOR", "DEFERRED", "META",
};

const int32_t kLightModeGroups[kLightModeCount] = {
    kPathGroupNoPath, kPathGroupVertexLit, kPathGroupVertexLitLightmaps, kPathGroupVertexLitLightmaps,
    kPathGroupForward, kPathGroupForward, kPathGroupPrePass, kPathGroupPrePass,
    kPathGroupNoPath, kPathGroupNoPath, kPathGroupDeferred, kPathGroupNoPath,
};

struct RenderQueueName
{
    const char* name;
    int32_t queue;
};
const RenderQueueName kRenderQueueNames[] = {
    {"BACKGROUND", 1000}, {"GEOMETRY", 2000}, {"ALPHATEST", 2450}, {"TRANSPARENT", 3000}, {"OVERLAY", 4000},
};

void InitializeTags(void*)
{
    RegisterBuiltinShaderTags();
}

void CleanupTags(void*)
{
    DestroyShaderTags();
}

InitCleanupRegistration s_TagCallbacks(InitializeTags, CleanupTags, 0);

// strtol's reading of an offset: white space, an optional sign, digits. Saturates instead of
// overflowing so that an absurd offset still gives a defined queue.
bool ReadQueueOffset(const char* text, int32_t& offset)
{
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    // No digits were found. Text after the digits is ignored, so "+10abc" reads as 10.
    if (end == text)
        return false;
    if (value > INT32_MAX)
        value = INT32_MAX;
    if (value < INT32_MIN)
        value = INT32_MIN;
    offset = int32_t(value);
    return true;
}
} // namespace

int32_t ShaderTagNameToID(std::string_view name)
{
    // Without this a custom tag looked up early would take id 0, which belongs to a built-in name.
    if (s_Tags == nullptr)
        RegisterBuiltinShaderTags();
    auto found = s_Tags->idByName.find(name);
    if (found != s_Tags->idByName.end())
        return found->second;
    // The next id is the current list length, so the map entry and the list entry must be added
    // together. The first spelling seen is the one kept for ShaderTagIDToName.
    int32_t id = int32_t(s_Tags->nameById.size());
    auto inserted = s_Tags->idByName.emplace(EngineString(name), id).first;
    s_Tags->nameById.push_back(&inserted->first);
    return id;
}

EngineString ShaderTagIDToName(int32_t id)
{
    if (s_Tags == nullptr || id < 0 || size_t(id) >= s_Tags->nameById.size())
        return EngineString("<unknown tag>");
    return *s_Tags->nameById[size_t(id)];
}

void RegisterBuiltinShaderTags()
{
    if (s_Tags != nullptr)
        return;
    // Set before the loop, because ShaderTagNameToID calls back into this function while s_Tags is
    // null.
    s_Tags = new TagRegistry();
    for (const char* name : kBuiltinTags)
        ShaderTagNameToID(name);
}

// Ids of custom tags do not outlive this call: a rebuilt registry gives the built-in names their
// old ids but numbers the others in order of arrival.
void DestroyShaderTags()
{
    delete s_Tags;
    s_Tags = nullptr;
}

ShaderLightMode FindLightModeIndex(std::string_view name)
{
    for (int32_t i = 0; i < kLightModeCount; ++i)
        if (EqualsIgnoreCase(name, kLightModeNames[i]))
            return ShaderLightMode(i);
    return kLightModeNone;
}

// The tag's value is itself an id, so it goes back to its spelling and is matched against the mode
// names. A missing tag and an unknown mode give the same result.
ShaderLightMode LightModeFromTags(const ShaderTagMap& tags)
{
    auto found = tags.find(kShaderTagLightMode);
    if (found == tags.end())
        return kLightModeNone;
    return FindLightModeIndex(ShaderTagIDToName(found->second));
}

// Returns a bit position, not a mask; the caller shifts 1 by it.
int32_t LightModeGroupBit(ShaderLightMode mode)
{
    return (mode >= 0 && mode < kLightModeCount) ? kLightModeGroups[mode] : kPathGroupNoPath;
}

// Accepts a queue name in any case, alone or followed by an offset: "Transparent-10" gives 2990
// and "geometry+1" gives 2001. On failure queue is left untouched.
bool ParseRenderQueueName(const char* text, int32_t& queue)
{
    EngineString upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = char(c - 'a' + 'A');
    for (const RenderQueueName& row : kRenderQueueNames)
    {
        size_t length = std::strlen(row.name);
        // No queue name is a prefix of another, so at most one row gets past this test and the row
        // order does not matter.
        if (upper.size() < length || upper.compare(0, length, row.name) != 0)
            continue;
        if (upper.size() == length)
        {
            queue = row.queue;
            return true;
        }
        int32_t offset = 0;
        if (ReadQueueOffset(upper.c_str() + length, offset))
        {
            // Added in 64 bits because the offset may already be at its limit:
            // "Overlay+2147483647" sums to 2147487647 and is clamped to INT32_MAX.
            int64_t sum = int64_t(row.queue) + offset;
            queue = int32_t(sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : sum);
            return true;
        }
    }
    return false;
}

int32_t FindShadowCasterPass(const ShaderPassTagInfo* passes, size_t passCount)
{
    for (size_t i = 0; i < passCount; ++i)
    {
        if (passes[i].tags == nullptr)
            continue;
        auto found = passes[i].tags->find(kShaderTagLightMode);
        // The registry folds case, so the built-in id stands for every spelling of the name.
        if (found != passes[i].tags->end() && found->second == kShaderTagShadowCaster)
            return int32_t(i);
    }
    return -1;
}

void ComputeSubShaderTagSummary(const ShaderTagMap& subShaderTags, const ShaderPassTagInfo* passes, size_t passCount,
                                SubShaderTagSummary& summary)
{
    uint32_t mask = 0;
    summary.litPath = false;
    summary.forwardAddShadows = false;
    bool hasAlwaysPass = false;
    for (size_t i = 0; i < passCount; ++i)
    {
        ShaderLightMode mode = passes[i].lightMode;
        // The range test comes first so that the shift never sees a negative or oversized count.
        if (mode >= 0 && mode < kLightModeCount && (kRenderingPathLightModes & (1u << mode)) != 0)
            mask |= 1u << LightModeGroupBit(mode);
        // Tests bits 0, 2 and 3; a mask with only bit 1 set does not count as lit.
        if ((mask & 0xD) != 0)
            summary.litPath = true;
        if (mode == kLightModeAlways)
            hasAlwaysPass = true;
        if (mode == kLightModeForwardAdd)
        {
            summary.hasForwardAdd = true;
            // The presence of the tag is enough here, whatever its value.
            bool tagged = passes[i].tags != nullptr && passes[i].tags->count(kShaderTagShadowSupport) != 0;
            if (passes[i].usesShadowKeywords || tagged)
                summary.forwardAddShadows = true;
        }
    }
    // Applies only when no pass has set a bit. It runs after the loop, so these two substitute
    // bits do not affect litPath.
    if (mask == 0 && hasAlwaysPass)
        mask = (1u << kPathGroupVertexLit) | (1u << kPathGroupForward);
    summary.renderingPathMask = mask;
    summary.shadowCasterPass = FindShadowCasterPass(passes, passCount);

    auto noShadows = subShaderTags.find(kShaderTagForceNoShadowCasting);
    if (noShadows != subShaderTags.end() && noShadows->second == kShaderTagTrue)
        summary.castsShadows = false;

    // Stays -1 when the tag is missing or its value cannot be read; only the second case logs an
    // error.
    summary.queue = -1;
    auto queueTag = subShaderTags.find(kShaderTagQueue);
    if (queueTag != subShaderTags.end())
    {
        EngineString name = ShaderTagIDToName(queueTag->second);
        int32_t queue = -1;
        if (ParseRenderQueueName(name.c_str(), queue))
            summary.queue = queue;
        else
            ErrorString(("Undefined Queue: '" + name + "'").c_str());
    }
}

// True when the text names none of the platforms accepted for this renderer. The search is a
// case-sensitive substring match, so "d3d11" is also found inside a longer word such as
// "d3d11_9x".
bool IsSubProgramForOtherPlatform(int32_t renderer, const ShaderPlatformNames& deviceNames, const char* text)
{
    if (text == nullptr)
        return false;
    const char* single = nullptr;
    switch (renderer)
    {
    case kGfxRendererOpenGLES2:
    case kGfxRendererOpenGLES3:
    case kGfxRendererOpenGLCore:
        // One matching name out of at most three is enough, and null entries are skipped. With no
        // names at all, every text counts as foreign.
        for (int i = 0; i < deviceNames.count && i < 3; ++i)
            if (deviceNames.names[i] != nullptr && std::strstr(text, deviceNames.names[i]) != nullptr)
                return false;
        return true;
    case 0: single = "opengl"; break;
    case 1: single = "d3d9"; break;
    case 2: single = "d3d11"; break;
    case 3: single = "ps3"; break;
    case 6: single = "xbox360"; break;
    case 12: single = "psp2"; break;
    case 13: single = "ps4"; break;
    case 14: single = "xboxone"; break;
    default: return false;
    }
    return std::strstr(text, single) == nullptr;
}
