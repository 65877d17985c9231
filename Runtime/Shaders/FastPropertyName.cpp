/*
 * Turns shader property names into integer ids and back. A name is looked up in the registry's map
 * first, then in the built-in tables, and otherwise becomes the next ordinary name. While no
 * registry exists, Init queues the request, and Initialize later creates the registry and replays
 * the queue. The start-up callbacks also hand the lookup to the shader property table and to the
 * device's parameter reflection, and shutdown takes both back.
 */
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/GfxDevice/GpuProgramParameterTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/StartupCallbacks.h"
#include "Runtime/Shaders/ShaderPropertyID.h"

namespace
{
// A second spelling of a built-in name, with the index of the table entry it stands for. Declared
// before the include because the alias tables in it use this type.
struct BuiltinAlias
{
    const char* name;
    int32_t index;
};

#include "Runtime/Shaders/BuiltinPropertyNameTables.inc"

// GetName checks its slots against these same three numbers, so a table that changes size needs
// both places updated.
static_assert(sizeof(kBuiltinVectorNames) / sizeof(kBuiltinVectorNames[0]) == 116, "116 built-in vectors");
static_assert(sizeof(kBuiltinMatrixNames) / sizeof(kBuiltinMatrixNames[0]) == 17, "17 built-in matrices");
static_assert(sizeof(kBuiltinTextureNames) / sizeof(kBuiltinTextureNames[0]) == 24, "24 built-in textures");

const char kNotInitialised[] = "<noninit>";

// Table names are tried before aliases. An alias yields the index of the main entry, so GetName on
// that id returns the main name and not the alias.
template <size_t N, size_t A>
int32_t FindBuiltin(const char* const (&names)[N], const BuiltinAlias (&aliases)[A], const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], name) == 0)
            return int32_t(i);
    for (const BuiltinAlias& alias : aliases)
        if (std::strcmp(alias.name, name) == 0)
            return alias.index;
    return -1;
}

template <size_t N>
int32_t FindBuiltin(const char* const (&names)[N], const char* name)
{
    for (size_t i = 0; i < N; ++i)
        if (std::strcmp(names[i], name) == 0)
            return int32_t(i);
    return -1;
}

struct NameRegistry
{
    // Byte-wise name order: the hash search lets the last match in this order win.
    std::map<std::string, int32_t, std::less<>> idByName;
    // Indexed by ordinary id. The pointers refer to the map's own key strings, which stay put
    // because std::map nodes do not move on insertion; erasing a key would leave its pointer
    // dangling.
    std::vector<const char*> ordinaryNames;
};

// Null before Initialize and after Cleanup, and this alone decides whether Init queues or
// registers.
NameRegistry* s_Registry = nullptr;

// Requests made before start-up. Static initialisers run before the memory system, so the queue
// starts in static storage and, should a program ever make more requests than that holds, continues
// on the C heap rather than overrunning.
struct EarlyRequest
{
    int32_t* id;
    const char* name;
};
constexpr size_t kStaticEarlyRequests = 500;
EarlyRequest s_StaticEarlyRequests[kStaticEarlyRequests];
EarlyRequest* s_EarlyRequests = s_StaticEarlyRequests;
size_t s_EarlyRequestCount = 0;
size_t s_EarlyRequestCapacity = kStaticEarlyRequests;

// Doubles the queue when full, so the 501st request moves it to a heap block of 1000. When
// allocation fails, the request is dropped with a message and the id keeps its value.
bool QueueEarlyRequest(int32_t* id, const char* name)
{
    if (s_EarlyRequestCount == s_EarlyRequestCapacity)
    {
        size_t capacity = s_EarlyRequestCapacity * 2;
        EarlyRequest* grown = static_cast<EarlyRequest*>(std::malloc(capacity * sizeof(EarlyRequest)));
        if (grown == nullptr)
        {
            std::fprintf(stderr, "Property name '%s' could not be queued before start-up\n", name);
            return false;
        }
        std::memcpy(grown, s_EarlyRequests, s_EarlyRequestCount * sizeof(EarlyRequest));
        // The first block is static storage and must not be passed to free.
        if (s_EarlyRequests != s_StaticEarlyRequests)
            std::free(s_EarlyRequests);
        s_EarlyRequests = grown;
        s_EarlyRequestCapacity = capacity;
    }
    s_EarlyRequests[s_EarlyRequestCount++] = {id, name};
    return true;
}

// Needs s_Registry to be set already, since NameToID would otherwise write -1 into every queued
// id. Afterwards the queue is back on static storage and can be used again.
void ResolveEarlyRequests()
{
    for (size_t i = 0; i < s_EarlyRequestCount; ++i)
        *s_EarlyRequests[i].id = FastPropertyName::NameToID(s_EarlyRequests[i].name);
    if (s_EarlyRequests != s_StaticEarlyRequests)
        std::free(s_EarlyRequests);
    s_EarlyRequests = s_StaticEarlyRequests;
    s_EarlyRequestCount = 0;
    s_EarlyRequestCapacity = kStaticEarlyRequests;
}

int32_t Register(NameRegistry& registry, const char* name)
{
    // The map's transparent comparison accepts a string_view, so finding a known name builds no
    // temporary string.
    auto found = registry.idByName.find(std::string_view(name));
    if (found != registry.idByName.end())
        return found->second;
    int32_t id;
    // The first table that knows the name wins, and the kind bits are added to its slot. Vector
    // slot 5 becomes 0x40000005, while the third ordinary name gets plain id 2.
    if (int32_t vector = FindBuiltin(kBuiltinVectorNames, kBuiltinVectorAliases, name); vector >= 0)
        id = vector | kFastPropertyBuiltinVector;
    else if (int32_t matrix = FindBuiltin(kBuiltinMatrixNames, kBuiltinMatrixAliases, name); matrix >= 0)
        id = matrix | kFastPropertyBuiltinMatrix;
    else if (int32_t texture = FindBuiltin(kBuiltinTextureNames, name); texture >= 0)
        id = texture | kFastPropertyBuiltinTexture;
    else
        id = int32_t(registry.ordinaryNames.size());
    auto inserted = registry.idByName.emplace(name, id);
    // Built-ins must stay out of this list: an ordinary id is the list's size before the push, so
    // it has to equal the name's position.
    if ((id & kFastPropertyKindMask) == 0)
        registry.ordinaryNames.push_back(inserted.first->first.c_str());
    return id;
}

int PropertyNameTable(const char* name)
{
    return FastPropertyName::NameToID(name);
}

int32_t ResolveParameterName(const char* name)
{
    return FastPropertyName::NameToID(name);
}

// The device reflects program parameters by name; with the registry installed as its resolver the
// reflected parameters carry the property ids that materials and globals are looked up by.
void InitializeRegistry(void*)
{
    PropertyNameRegistry::Initialize();
    GpuProgramParameterTable::SetNameResolver(ResolveParameterName);
}

void CleanupRegistry(void*)
{
    // Detached before the registry goes, so reflection no longer resolves names through it.
    GpuProgramParameterTable::SetNameResolver(nullptr);
    PropertyNameRegistry::Cleanup();
}

InitCleanupRegistration s_RegistryCallbacks(InitializeRegistry, CleanupRegistry, 0);
} // namespace

void FastPropertyName::Init(const char* name)
{
    if (s_Registry == nullptr)
    {
        // The queue keeps the address of index, so this object must still exist at the same place
        // when start-up fills it in.
        QueueEarlyRequest(&index, name);
        return;
    }
    index = Register(*s_Registry, name);
}

int32_t FastPropertyName::NameToID(const char* name)
{
    if (s_Registry == nullptr)
        return -1;
    return Register(*s_Registry, name);
}

const char* FastPropertyName::GetName() const
{
    // Tested first because -1 has both kind bits set and would otherwise be taken for a built-in
    // texture.
    if (index == -1)
        return kNotInitialised;
    int32_t slot = BuiltinIndex();
    switch (index & kFastPropertyKindMask)
    {
    case kFastPropertyBuiltinVector:
        return slot < 116 ? kBuiltinVectorNames[slot] : kNotInitialised;
    case kFastPropertyBuiltinMatrix:
        return slot < 17 ? kBuiltinMatrixNames[slot] : kNotInitialised;
    case kFastPropertyBuiltinTexture:
        return slot < 24 ? kBuiltinTextureNames[slot] : kNotInitialised;
    default:
        if (s_Registry == nullptr || size_t(slot) >= s_Registry->ordinaryNames.size())
            return kNotInitialised;
        return s_Registry->ordinaryNames[size_t(slot)];
    }
}

int32_t FastPropertyName::FindByNameHash(uint32_t hash)
{
    if (s_Registry == nullptr)
        return -1;
    int32_t match = -1;
    for (const auto& entry : s_Registry->idByName)
        if (PropertyNameHash(entry.first.c_str()) == hash)
            match = entry.second;
    return match;
}

uint32_t PropertyNameHash(const char* name)
{
    size_t length = std::strlen(name);
    if (length == 0)
        return 0;
    // Masking drops the top four bits: 0xDEADBEEF would become 0x0EADBEEF.
    return Crc32Finish(Crc32Update(Crc32Begin(), name, length)) & 0x0FFFFFFFu;
}

namespace PropertyNameRegistry
{
void Initialize()
{
    // A second call changes nothing, so existing ids survive it.
    if (s_Registry != nullptr)
        return;
    s_Registry = new NameRegistry();
    ResolveEarlyRequests();
    SetShaderPropertyNameTable(PropertyNameTable);
}

void Cleanup()
{
    // The table hook is removed before the delete. A later Init queues again until Initialize is
    // called once more.
    SetShaderPropertyNameTable(nullptr);
    delete s_Registry;
    s_Registry = nullptr;
}

bool Exists()
{
    return s_Registry != nullptr;
}

int OrdinaryNameCount()
{
    return s_Registry != nullptr ? int(s_Registry->ordinaryNames.size()) : 0;
}
} // namespace PropertyNameRegistry
