#pragma once
// A small flat list of property values that overrides a material's for one draw (per-renderer
// overrides, animated material properties, particles, terrain). Two growable arrays and a linear
// search: no maps and no allocation per value, which suits blocks of a few entries. A 32-bit hash of
// the value words lets consumers compare blocks cheaply; it is recomputed only by ComputeHash.
//
// Owned by its renderer; main thread. The recording client copies entries and words as they are.
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/ShaderPropertyValues.h"
#include "Runtime/Shaders/FastPropertyName.h"

class ShaderPropertyBlock : public ShaderPropertyValues
{
public:
    // The seed of the value hash.
    static constexpr uint32_t kHashSeed = 0x9747b28c;

    ShaderPropertyBlock() : ShaderPropertyValues(kMemShader) { InitHash(); }
    // Borrows both arrays (a block rebuilt from recorded data); they are copied before they grow and
    // never freed by the block. The hash starts at 0.
    ShaderPropertyBlock(ShaderPropertyEntry* entries, size_t entryCount, float* words, size_t wordCount);

    // Appenders: always add an entry, even for a name already present.
    void AddProperty(FastPropertyName name, const float* source, int rows, int columns, int count);
    void AddFloat(FastPropertyName name, float value);
    void AddVector(FastPropertyName name, const float value[4]);
    void AddColor(FastPropertyName name, const ColorRGBA& color); // gamma to linear in linear space
    void AddMatrix(FastPropertyName name, const float value[16]);
    void AddTexture(FastPropertyName name, int textureDimension, int32_t textureID);

    // Setters overwrite the first entry with the name, or append one. An entry of the name with
    // another shape is left alone and reported: "The material property is different from already
    // stored property."
    void SetFloat(FastPropertyName name, float value);
    void SetVector(FastPropertyName name, const float value[4]);
    void SetTexture(FastPropertyName name, int textureDimension, int32_t textureID);
    void SetComponent(FastPropertyName name, int columns, int component, float value);
    void SetColorComponent(FastPropertyName name, int columns, int component, float value);

    // The first entry of that name and shape: its first word, or null.
    const float* Find(FastPropertyName name, int rows, int columns) const;
    const float* GetFloat(FastPropertyName name) const { return Find(name, 1, 1); }
    const float* GetVector(FastPropertyName name) const { return Find(name, 1, 4); }
    // Linear to gamma in linear space; false without a 1 x 4 entry.
    bool GetColor(FastPropertyName name, ColorRGBA& color) const;

    void ComputeHash();
    void InitHash();
    // No entries, no values, the empty hash.
    void Clear()
    {
        m_Entries.clear();
        m_Values.clear();
        InitHash();
    }
    uint32_t GetHash() const { return m_Hash; }


private:
    float* AppendEntry(FastPropertyName name, int rows, int columns, int count);
    // The first entry with the name; null when none has it.
    ShaderPropertyEntry* FindByName(FastPropertyName name);
    // The entry to write a 1 x columns value into: the existing one, a new one, or null after a shape
    // mismatch was reported.
    float* WritableValue(FastPropertyName name, int columns);

    uint32_t m_Hash = 0;
};
