#pragma once
// The current values of named shader properties in one compact block: every shader keeps one with
// its declared defaults, every material a copy it edits, and the global shader state one for values
// set for all shaders. Parameter collection reads values by offset, so a value never moves once
// added; only positions shift when a property of an earlier kind is inserted.
//
//   positions: [ floats | vectors | matrices | textures | buffers ]
//               b0=0    b1        b2         b3         b4        b5
//
// A texture property's slot holds its entry and the offsets of its three auxiliary vectors
// ("<name>_ST", "<name>_TexelSize", "<name>_HDR"), added just before it, so that changing a texture
// rewrites them without looking names up.
//
// Built and written on the thread that owns the material or shader; the reference count is the only
// state safe to touch from another thread. Lookups scan one kind's ids linearly (sheets hold tens).
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Core/Threads/ThreadSharedObject.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"

namespace Fragscape
{
enum PropertyKind
{
    kPropertyFloat = 0,
    kPropertyVector = 1,
    kPropertyMatrix = 2,
    kPropertyTexture = 3,
    kPropertyBuffer = 4,
    kPropertyKindCount = 5,
};

enum PropertyFlags : uint8_t
{
    kPropertyFlagColor = 1 << 0,     // converted gamma to linear when written in linear space
    kPropertyFlagAuxiliary = 1 << 1, // a texture property's "_ST", "_TexelSize" or "_HDR"
};

// The 24-byte value of a texture property.
struct TextureSlot
{
    PropertySheetTexEnv* env;
    int32_t stOffset;
    int32_t texelSizeOffset;
    int32_t hdrOffset;
};
static_assert(sizeof(TextureSlot) == 24, "texture slots take 24 bytes of the value buffer");

class PropertySheet : public ThreadSharedObject
{
public:
    explicit PropertySheet(MemoryLabel label);
    // A copy under another label; texture entries are copied and learn their "_ST" place again on the
    // next texture assignment.
    PropertySheet(MemoryLabel label, const PropertySheet& source);
    ~PropertySheet() override;
    void CopyFrom(const PropertySheet& source);

    // Value offsets, -1 when the name has no property of that kind.
    int32_t FindFloat(FastPropertyName name) const { return Find(kPropertyFloat, name); }
    int32_t FindVector(FastPropertyName name) const { return Find(kPropertyVector, name); }
    int32_t FindMatrix(FastPropertyName name) const { return Find(kPropertyMatrix, name); }
    int32_t FindTextureProperty(FastPropertyName name) const { return Find(kPropertyTexture, name); }
    int32_t FindBuffer(FastPropertyName name) const { return Find(kPropertyBuffer, name); }
    // Position among all properties, -1 when absent.
    int32_t FindProperty(FastPropertyName name) const;

    // Appends a property at the end of its kind's range; returns the new, unwritten value.
    void* AddProperty(PropertyKind kind, FastPropertyName name, int32_t size, int32_t alignment);
    // Overwrite the value, or add a property of this kind (even when another kind has the name).
    // Return the value offset.
    int32_t SetFloat(FastPropertyName name, float value);
    int32_t SetVector(FastPropertyName name, const Vector4f& value);
    int32_t SetMatrix(FastPropertyName name, const Matrix4x4f& value);
    void MarkColor(int32_t position) { m_Flags[size_t(position)] |= kPropertyFlagColor; }

    // Texture properties. Each setter adds the property when missing and returns its entry.
    int32_t AddTextureProperty(FastPropertyName name, PropertySheetTexEnv* env); // takes the entry
    int32_t AddAuxiliaryVector(const char* name, const Vector4f& value);
    int32_t GetOrAddTextureProperty(FastPropertyName name);
    PropertySheetTexEnv* SetTexture(FastPropertyName name, const ShaderTextureInfo* texture);
    PropertySheetTexEnv* SetTextureWithScaleOffset(FastPropertyName name, const ShaderTextureInfo* texture,
                                                   float scaleX, float scaleY, float offsetX, float offsetY);
    PropertySheetTexEnv* SetTextureFromID(FastPropertyName name, TextureID id, int width, int height,
                                          float texelWidth, float texelHeight, float uvScaleX, float uvScaleY);
    void SetTextureScale(FastPropertyName name, float x, float y);
    void SetTextureOffset(FastPropertyName name, float x, float y);
    void SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value);

    // Values by offset.
    float& GetFloatAt(int32_t offset) { return *reinterpret_cast<float*>(m_Values.data() + offset); }
    Vector4f& GetVectorAt(int32_t offset) { return *reinterpret_cast<Vector4f*>(m_Values.data() + offset); }
    Matrix4x4f& GetMatrixAt(int32_t offset) { return *reinterpret_cast<Matrix4x4f*>(m_Values.data() + offset); }
    TextureSlot& GetTextureSlotAt(int32_t offset) { return *reinterpret_cast<TextureSlot*>(m_Values.data() + offset); }
    const TextureSlot& GetTextureSlotAt(int32_t offset) const
    {
        return *reinterpret_cast<const TextureSlot*>(m_Values.data() + offset);
    }
    PropertySheetTexEnv* GetTextureEnv(int32_t offset) const { return GetTextureSlotAt(offset).env; }
    int32_t& GetBufferAt(int32_t offset) { return *reinterpret_cast<int32_t*>(m_Values.data() + offset); }
    const uint8_t* GetValueData() const { return m_Values.data(); }

    int32_t GetRangeBound(int kind) const { return m_Bounds[kind]; }
    int32_t GetPropertyCount() const { return m_Bounds[kPropertyKindCount]; }
    FastPropertyName GetName(int32_t position) const { return FastPropertyName{m_Names[size_t(position)]}; }
    int32_t GetOffset(int32_t position) const { return m_Offsets[size_t(position)]; }
    uint8_t GetFlags(int32_t position) const { return m_Flags[size_t(position)]; }

    void* GetOwner() const { return m_Owner; }
    void SetOwner(void* owner) { m_Owner = owner; }
    size_t GetRuntimeMemorySize() const;

private:
    int32_t Find(PropertyKind kind, FastPropertyName name) const;
    void ReleaseTextureEntries();
    void CopyTextureEntries();
    void WriteTextureValues(TextureSlot& slot, const ShaderTextureInfo* texture);

    int32_t m_Bounds[kPropertyKindCount + 1] = {0, 0, 0, 0, 0, 0};
    dynamic_array<int32_t> m_Names;
    dynamic_array<int32_t> m_Offsets;
    dynamic_array<uint8_t> m_Values;
    dynamic_array<uint8_t> m_Flags;
    void* m_Owner = nullptr;
};
} // namespace Fragscape
