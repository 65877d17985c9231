/*
 * Keeps property overrides in two arrays: entries holding name, shape and offset, and one flat run
 * of float words that the offsets index. AppendEntry is the one place that adds to both, and the
 * Add methods reach it directly or through AddProperty. The Set methods go through WritableValue,
 * which reuses the first entry of the name or appends a zeroed one. Writes do not touch the hash,
 * so ComputeHash has to follow the last of them before blocks are compared.
 */
#include "Runtime/Shaders/ShaderPropertyBlock.h"

#include <cstring>

#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Shaders/ShaderColorSpace.h"

namespace
{
uint32_t EmptyHash()
{
    // Uses the same seed and zero length as ComputeHash on a block without values, so such a block
    // and a cleared one have equal hashes.
    static const uint32_t hash = MurmurHash2A(nullptr, 0, ShaderPropertyBlock::kHashSeed);
    return hash;
}

float ToStored(float value)
{
    return ColorPropertiesAreLinear() ? GammaToLinearValue(value) : value;
}
} // namespace

ShaderPropertyBlock::ShaderPropertyBlock(ShaderPropertyEntry* entries, size_t entryCount, float* words,
                                         size_t wordCount)
    : ShaderPropertyValues(kMemShader)
{
    // Offsets in the entries must count from the start of words; they are taken as given, neither
    // rebased nor checked.
    m_Entries.AssignExternal(entries, entries + entryCount);
    m_Values.AssignExternal(words, words + wordCount);
}

// The returned pointer is good only until the next append, which may move the words. With 5 words
// stored, a 4 x 4 matrix gets offset 5 and the array ends at 21 words.
float* ShaderPropertyBlock::AppendEntry(FastPropertyName name, int rows, int columns, int count)
{
    // Read before the array grows, since the old size is where the new value begins.
    int32_t offset = int32_t(m_Values.size());
    ShaderPropertyEntry entry = {name.index, uint8_t(rows), uint8_t(columns), 0, 0, count, offset};
    m_Entries.push_back(entry);
    size_t words = size_t(rows) * size_t(columns) * size_t(count);
    // Values grow to exactly what they need: blocks are filled once and reused every frame.
    m_Values.Reserve(m_Values.size() + words);
    // The new words hold no defined value, so each caller fills them straight away.
    m_Values.resize_uninitialized(m_Values.size() + words);
    return m_Values.data() + offset;
}

void ShaderPropertyBlock::AddProperty(FastPropertyName name, const float* source, int rows, int columns, int count)
{
    // AppendEntry can move the value array before the copy, so source must not point into this
    // block's own words.
    float* words = AppendEntry(name, rows, columns, count);
    std::memcpy(words, source, sizeof(float) * size_t(rows) * size_t(columns) * size_t(count));
}

void ShaderPropertyBlock::AddFloat(FastPropertyName name, float value)
{
    AddProperty(name, &value, 1, 1, 1);
}

void ShaderPropertyBlock::AddVector(FastPropertyName name, const float value[4])
{
    AddProperty(name, value, 1, 4, 1);
}

void ShaderPropertyBlock::AddColor(FastPropertyName name, const ColorRGBA& color)
{
    // Alpha is stored as given; only the three colour channels follow the colour space.
    float value[4] = {ToStored(color.r), ToStored(color.g), ToStored(color.b), color.a};
    AddProperty(name, value, 1, 4, 1);
}

void ShaderPropertyBlock::AddMatrix(FastPropertyName name, const float value[16])
{
    AddProperty(name, value, 4, 4, 1);
}

void ShaderPropertyBlock::AddTexture(FastPropertyName name, int textureDimension, int32_t textureID)
{
    float* word = AppendEntry(name, 1, 1, 1);
    // The ID's bits are copied into the float word unconverted, because turning a large integer
    // into a float would round it.
    std::memcpy(word, &textureID, sizeof(textureID));
    m_Entries.back().textureDimension = uint8_t(textureDimension);
}

ShaderPropertyEntry* ShaderPropertyBlock::FindByName(FastPropertyName name)
{
    for (ShaderPropertyEntry& entry : m_Entries)
        if (entry.name == name.index)
            return &entry;
    return nullptr;
}

// The null return is for a shape mismatch alone, so the setters test for it and leave the block
// unchanged.
float* ShaderPropertyBlock::WritableValue(FastPropertyName name, int columns)
{
    ShaderPropertyEntry* entry = FindByName(name);
    if (entry == nullptr)
    {
        float* words = AppendEntry(name, 1, columns, 1);
        // SetComponent writes just one component, so the others need a value: setting component 2
        // of 4 to 0.5 under a new name gives (0, 0, 0.5, 0).
        std::memset(words, 0, sizeof(float) * size_t(columns));
        return words;
    }
    if (entry->rows != 1 || entry->columns != columns || entry->count != 1)
    {
        ErrorString("The material property is different from already stored property.");
        return nullptr;
    }
    return m_Values.data() + entry->offset;
}

void ShaderPropertyBlock::SetFloat(FastPropertyName name, float value)
{
    SetComponent(name, 1, 0, value);
}

void ShaderPropertyBlock::SetVector(FastPropertyName name, const float value[4])
{
    if (float* words = WritableValue(name, 4))
        std::memcpy(words, value, sizeof(float) * 4);
}

void ShaderPropertyBlock::SetTexture(FastPropertyName name, int textureDimension, int32_t textureID)
{
    float* word = WritableValue(name, 1);
    if (word == nullptr)
        return;
    std::memcpy(word, &textureID, sizeof(textureID));
    // WritableValue hands back only the word, so the entry, possibly just appended, is looked up
    // again to record its dimension.
    m_Entries[size_t(FindByName(name) - m_Entries.data())].textureDimension = uint8_t(textureDimension);
}

void ShaderPropertyBlock::SetComponent(FastPropertyName name, int columns, int component, float value)
{
    // Tested before WritableValue, so an out-of-range component does not append an entry as a side
    // effect.
    if (component < 0 || component >= columns)
        return;
    if (float* words = WritableValue(name, columns))
        words[component] = value;
}

void ShaderPropertyBlock::SetColorComponent(FastPropertyName name, int columns, int component, float value)
{
    SetComponent(name, columns, component, ToStored(value));
}

const float* ShaderPropertyBlock::Find(FastPropertyName name, int rows, int columns) const
{
    // Shape is part of the match, so an entry of the name with another shape is passed over, not
    // reported as in WritableValue. The count is not compared: for an array the result points to
    // its first element.
    for (const ShaderPropertyEntry& entry : m_Entries)
        if (entry.name == name.index && entry.rows == rows && entry.columns == columns)
            return m_Values.data() + entry.offset;
    return nullptr;
}

bool ShaderPropertyBlock::GetColor(FastPropertyName name, ColorRGBA& color) const
{
    const float* words = GetVector(name);
    if (words == nullptr)
        return false;
    color = ColorRGBA(words[0], words[1], words[2], words[3]);
    // Reverses the conversion AddColor made, again leaving alpha alone.
    if (ColorPropertiesAreLinear())
    {
        color.r = LinearToGammaValue(color.r);
        color.g = LinearToGammaValue(color.g);
        color.b = LinearToGammaValue(color.b);
    }
    return true;
}

void ShaderPropertyBlock::ComputeHash()
{
    m_Hash = MurmurHash2A(m_Values.data(), m_Values.size() * sizeof(float), kHashSeed);
}

void ShaderPropertyBlock::InitHash()
{
    m_Hash = EmptyHash();
}
