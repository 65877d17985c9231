#pragma once
// The per-draw property overrides as the graphics device reads them: 16-byte entries naming a
// property and where its value words start. The shader layer's ShaderPropertyBlock builds, finds and
// hashes them; the device only walks them, so the data lives here, below both.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

struct ShaderPropertyEntry
{
    int32_t name;             // FastPropertyName id
    uint8_t rows;             // 4 for matrices, else 1
    uint8_t columns;          // 4 for vectors and matrices, else 1
    uint8_t textureDimension; // TextureDimension of texture entries, else 0
    uint8_t spare;
    int32_t count;  // array length; 1 for everything the setters make
    int32_t offset; // first word in the value array
};
static_assert(sizeof(ShaderPropertyEntry) == 16, "the command stream copies 16-byte entries");

class ShaderPropertyValues
{
public:
    const dynamic_array<ShaderPropertyEntry>& GetEntries() const { return m_Entries; }
    // Floats and texture ids share the word (an id is stored bit for bit).
    const dynamic_array<float>& GetValues() const { return m_Values; }

protected:
    explicit ShaderPropertyValues(MemoryLabel label) : m_Entries(label), m_Values(label) {}

    dynamic_array<ShaderPropertyEntry> m_Entries;
    dynamic_array<float> m_Values;
};
