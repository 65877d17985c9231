#pragma once
// Shader keywords: the names that select program variants ("SPOT", "FOG_EXP2", ...). Each distinct
// name gets a small index, at most 128 for the whole process, so that a set of enabled keywords is a
// 128-bit value that materials store and combine with two word operations.
//
// The registry is process-wide and has no lock: main thread only. It exists from the shader system's
// start-up callback to its shutdown callback; built-in keywords take the fixed indices 0-30, later
// names take 31 on in the order they first occur. Indices are never reused.
#include <cstdint>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/EngineString.h"

namespace ShaderKeywordRegistry
{
constexpr int kMaxKeywords = 128;
constexpr int kBuiltinKeywordCount = 31;

// Creates the registry with the built-in keywords; a second call does nothing.
void Initialize();
// Forgets every name; the next use starts over from the built-in keywords.
void Cleanup();
// The index of the name, registering it when new. Past 128 names a new name is refused: the limit
// error is logged once and the answer is -1, which every keyword-set operation ignores, so that the
// keyword really is ignored rather than switching an unrelated one on.
int GetOrCreate(const char* name);
// The name with that index, "" when none has it.
const char* GetName(int index);
int Count();
} // namespace ShaderKeywordRegistry

// 128 keyword bits: index i is bit (i mod 64) of word (i div 64). A plain 16-byte value.
struct ShaderKeywordSet
{
    uint64_t words[2] = {0, 0};

    // Indices outside 0-127 (the -1 of a refused name) change nothing.
    void Enable(int index);
    void Disable(int index);
    bool IsEnabled(int index) const;
    void Reset() { words[0] = words[1] = 0; }
    bool Equals(const ShaderKeywordSet& other) const
    {
        return words[0] == other.words[0] && words[1] == other.words[1];
    }

    // Clears the set, then enables every space-separated name of the text (registering new ones).
    void FromString(const char* text);
    // The names of the enabled keywords in ascending byte order.
    void ToNames(std::vector<std::string>& names) const;
    // The sorted names joined by single spaces; "" for an empty set.
    EngineString ToString() const;
    int Count() const;
};
