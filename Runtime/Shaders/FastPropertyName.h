#pragma once
// Shader property names as 32-bit ids, so that sheets, parameter tables and property blocks compare
// integers instead of strings. Ids are valid for one run only; files store the name text.
//
//    31 30 29                                                     0
//   +-----+--------------------------------------------------------+
//   | kind|                         index                          |
//   +-----+--------------------------------------------------------+
//   kind 00 ordinary name (registration order), 01 built-in vector, 10 built-in matrix,
//   11 built-in texture; all bits set (-1) is "not initialised".
//
// The registry is process-wide and has no lock: register and read on the main thread only. It exists
// between its start-up callback (order 0) and its shutdown callback. Ids initialised before start-up
// (static initialisers) are queued with their name text, which must outlive start-up (a literal), and
// are filled in by start-up in queue order.
#include <cstdint>

enum
{
    kFastPropertyKindMask = int32_t(0xC0000000u),
    kFastPropertyIndexMask = 0x3FFFFFFF,
    kFastPropertyBuiltinVector = 0x40000000,
    kFastPropertyBuiltinMatrix = int32_t(0x80000000u),
    kFastPropertyBuiltinTexture = int32_t(0xC0000000u),
};

struct FastPropertyName
{
    int32_t index = -1;

    // Looks the name up, registering it when new; before start-up the request is queued.
    void Init(const char* name);
    // The registry's text for the id; "<noninit>" for -1, for an ordinary index not registered and
    // for a built-in index outside its table.
    const char* GetName() const;

    bool IsValid() const { return index != -1; }
    bool IsBuiltin() const { return index != -1 && (index & kFastPropertyKindMask) != 0; }
    bool IsBuiltinVector() const { return index != -1 && (index & kFastPropertyKindMask) == kFastPropertyBuiltinVector; }
    bool IsBuiltinMatrix() const { return index != -1 && (index & kFastPropertyKindMask) == kFastPropertyBuiltinMatrix; }
    bool IsBuiltinTexture() const { return index != -1 && (index & kFastPropertyKindMask) == kFastPropertyBuiltinTexture; }
    int32_t BuiltinIndex() const { return index & kFastPropertyIndexMask; }

    bool operator==(const FastPropertyName& other) const { return index == other.index; }
    bool operator!=(const FastPropertyName& other) const { return index != other.index; }

    // The id of the name, registering it when new; -1 before start-up.
    static int32_t NameToID(const char* name);
    // The registered name whose PropertyNameHash equals hash (the one last in byte-wise name order when
    // several do); -1 when none does. Walks every name: for resolving animation bindings only.
    static int32_t FindByNameHash(uint32_t hash);
};

// The 28-bit name hash that animation bindings store: CRC-32 of the name's bytes, low 28 bits.
uint32_t PropertyNameHash(const char* name);

namespace PropertyNameRegistry
{
void Initialize();
void Cleanup();
bool Exists();
// Number of ordinary names registered.
int OrdinaryNameCount();
} // namespace PropertyNameRegistry
