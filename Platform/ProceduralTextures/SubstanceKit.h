#pragma once
// The procedural-texture kit: a linker that joins packages of generator graphs into one block of linked
// data, and an engine that opens a handle on linked data and computes its outputs into encoded textures.
// Every call returns 0 on success, else one of the SubstanceError codes, which callers print.
#include <cstddef>
#include <cstdint>

enum SubstanceError : uint32_t
{
    kSubstanceOk = 0,
    kSubstanceInvalidParameter = 1,
    kSubstanceInvalidData = 2,
    kSubstanceOutOfMemory = 3,
    kSubstanceUnknownIdentifier = 4,
    kSubstanceTypeMismatch = 5,
    kSubstanceIndexOutOfRange = 6,
    kSubstanceNothingToLink = 7,
};

// Kit input types.
enum SubstanceInputType : uint32_t
{
    kSubstanceInputFloat1 = 0,
    kSubstanceInputFloat2 = 1,
    kSubstanceInputFloat3 = 2,
    kSubstanceInputFloat4 = 3,
    kSubstanceInputInteger = 4,
    kSubstanceInputImage = 5,
    kSubstanceInputString = 6,
    kSubstanceInputFont = 7,
    kSubstanceInputInteger2 = 8,
    kSubstanceInputInteger3 = 9,
    kSubstanceInputInteger4 = 10,
};

// Output format codes.
enum SubstanceFormatCode : uint32_t
{
    kSubstanceFormatRaw = 0,
    kSubstanceFormatDXT1 = 1,
    kSubstanceFormatPVRTC4 = 7,
    kSubstanceFormatETC1 = 11,
    kSubstanceFormatDXT5 = 17,
};

// The finished output handed to the engine context: level-0 size, then the chain of levels in the
// output's format. The pixels come from the context's OnMalloc and belong to whoever receives them.
struct SubstanceOutputResult
{
    void* pixels;
    uint16_t width;
    uint16_t height;
    uint8_t unusedA[2];
    uint8_t mipCount; // 0: the full chain for the size
    uint8_t unusedB;
};
static_assert(sizeof(SubstanceOutputResult) == 16, "the result record is 16 bytes");

struct SubstanceLinkerContext;
struct SubstanceLinkerHandle;
struct SubstanceHandle;

// The engine context: where finished outputs go and where their pixels come from.
struct SubstanceEngineContext
{
    void (*OnOutputCompleted)(SubstanceHandle* handle, uint32_t identifier, const SubstanceOutputResult& result,
                              void* user);
    void* (*OnMalloc)(size_t bytes, size_t alignment, void* user);
    void (*OnFree)(void* pointer, void* user);
    void* user;
};

// ---- Linker ----
constexpr uint32_t kSubstanceLinkerVersion = 65537;
constexpr uint32_t kSubstanceLinkerPlatform = 27;
constexpr uint32_t kSubstanceLinkerCallbackUIDCollision = 4;
enum SubstanceCollisionKind : uint32_t
{
    kSubstanceCollisionOutput = 0,
    kSubstanceCollisionInput = 1,
};
typedef void (*SubstanceUIDCollisionCallback)(SubstanceLinkerHandle* handle, uint32_t kind, uint32_t previous,
                                              uint32_t renumbered);

enum SubstanceSelectMode : uint32_t
{
    Substance_Linker_Select_Select = 1,
    Substance_Linker_Select_UnselectAll = 2,
};

// One slot of a shuffle: a channel (0 red .. 3 alpha) of an existing output, mapped from [0, 1] to
// [level0, level1] when the map's remap flag is 1.
struct SubstanceChannelSlot
{
    uint32_t outputIdentifier;
    int channel;
    float level0;
    float level1;
};
struct SubstanceChannelMap
{
    SubstanceChannelSlot slots[4]; // red, green, blue, alpha
    int remap;
};

uint32_t LinkerContextInit(SubstanceLinkerContext** context, uint32_t version, uint32_t platform);
uint32_t LinkerContextSetCallback(SubstanceLinkerContext* context, uint32_t kind, void* callback);
uint32_t LinkerContextRelease(SubstanceLinkerContext* context);
uint32_t LinkerHandleInit(SubstanceLinkerHandle** handle, SubstanceLinkerContext* context);
uint32_t LinkerHandleRelease(SubstanceLinkerHandle* handle);
uint32_t substanceLinkerHandlePushAssemblyMemory(SubstanceLinkerHandle* handle, const void* bytes, uint32_t count);
uint32_t LinkerHandleShuffleOutput(SubstanceLinkerHandle* handle, uint32_t* identifier, uint32_t formatCode,
                                   uint32_t mipCount, uint32_t layout, const SubstanceChannelMap* map);
// Mode 2 with identifier 0 deselects every output; mode 1 keeps the output and the shuffles fed by it.
uint32_t substanceLinkerHandleSelectOutputs(SubstanceLinkerHandle* handle, uint32_t mode, uint32_t identifier);
uint32_t LinkerHandleConstifyInput(SubstanceLinkerHandle* handle, uint32_t identifier, const int32_t value[4]);
// The data stays valid until the handle is released.
uint32_t substanceLinkerHandleLink(SubstanceLinkerHandle* handle, const void** data, size_t* count);

// ---- Engine ----
struct SubstanceInputDesc
{
    uint32_t identifier;
    uint32_t type;
    const char* name; // valid while the handle lives
    uint32_t defaultValue[4];
};

// The value of an image input: RGBA8 pixels, rows top to bottom, that outlive the computation.
struct SubstanceImageDesc
{
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    uint32_t reserved;
    const uint8_t* pixels;
    uint64_t reserved2;
};
static_assert(sizeof(SubstanceImageDesc) == 32, "the image descriptor is 32 bytes");

constexpr uint32_t kSubstanceSetInputHint = 0x800;
constexpr uint32_t kSubstanceOutputsPush = 2;
constexpr uint32_t kSubstanceOutputsHint = 0x802;
constexpr size_t kSubstanceHardResourcesSize = 112;

// The linked data must outlive the handle.
uint32_t substanceHandleInit(SubstanceHandle** handle, const SubstanceEngineContext* context, const void* data,
                             size_t count, void* reserved);
uint32_t HandleRelease(SubstanceHandle* handle);
uint32_t HandleGetInputDesc(SubstanceHandle* handle, uint32_t index, SubstanceInputDesc* descriptor);
// value: floats for types 0-3, 32-bit integers for types 4 and 8-10, a SubstanceImageDesc for type 5, a
// zero-terminated string for 6 and 7. A hint (flag 0x800) needs no value and changes nothing.
uint32_t HandlePushSetInput(SubstanceHandle* handle, uint32_t flags, uint32_t index, uint32_t type, const void* value,
                            void* reserved);
uint32_t HandlePushOutputs(SubstanceHandle* handle, uint32_t flags, const uint32_t* identifiers, uint32_t count,
                           uint32_t reserved);
// Computes every pushed output and reports each to the engine context, in push order.
uint32_t HandleStart(SubstanceHandle* handle, uint32_t reserved);
// Drops pushed work that has not started.
uint32_t HandleFlush(SubstanceHandle* handle);
uint32_t HandleSwitchHardResources(SubstanceHandle* handle, uint32_t reserved, const uint8_t* record, void* none,
                                   uint32_t reserved2);
// The memory budget and processor use of the last HandleSwitchHardResources.
uint64_t HandleGetMemoryBudget(const SubstanceHandle* handle);
