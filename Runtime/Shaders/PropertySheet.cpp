/*
 * Stores named values in one byte buffer, with parallel arrays of name ids, offsets and flags
 * ordered by kind. A setter looks the name up within its kind, appends a value when there is none,
 * and writes through the offset. Texture setters also update the heap entry the slot points to and
 * the vectors whose offsets the slot holds, so entry and vectors have to change together. Adding a
 * property can move the buffer, so keep offsets, not pointers or references.
 */
#include "Runtime/Shaders/PropertySheet.h"

#include <cstring>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Memory/ScratchString.h"
#include "Runtime/Core/Utilities/Logging.h"

namespace Fragscape
{
namespace
{
// Shifts the tail up by one element as raw bytes, so T must be plain data. With 3 elements and
// position 1, elements 1 and 2 move to 2 and 3; with position equal to the count nothing moves.
template <class T>
void InsertAt(dynamic_array<T>& array, size_t position, const T& value)
{
    size_t count = array.size();
    array.resize_uninitialized(count + 1, true);
    std::memmove(array.data() + position + 1, array.data() + position, (count - position) * sizeof(T));
    array[position] = value;
}

const Vector4f kDefaultST(1.0f, 1.0f, 0.0f, 0.0f);
const Vector4f kNoTexelSize(1.0f, 1.0f, 1.0f, 1.0f);

PropertySheetTexEnv* NewTexEnv()
{
    return ZentuNew<PropertySheetTexEnv>(kMemShader);
}

// Entries passed in through AddTextureProperty are also freed here, so they have to be allocated
// the way NewTexEnv does it, under the same label.
void DeleteTexEnv(PropertySheetTexEnv* env)
{
    ZentuDelete(env, kMemShader);
}
} // namespace

PropertySheet::PropertySheet(MemoryLabel label) : m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label)
{
}

PropertySheet::PropertySheet(MemoryLabel label, const PropertySheet& source)
    : m_Names(label), m_Offsets(label), m_Values(label), m_Flags(label)
{
    std::memcpy(m_Bounds, source.m_Bounds, sizeof(m_Bounds));
    m_Names.AssignRange(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.AssignRange(source.m_Offsets.begin(), source.m_Offsets.end());
    m_Values.AssignRange(source.m_Values.begin(), source.m_Values.end());
    m_Flags.AssignRange(source.m_Flags.begin(), source.m_Flags.end());
    CopyTextureEntries();
}

PropertySheet::~PropertySheet()
{
    ReleaseTextureEntries();
}

void PropertySheet::CopyFrom(const PropertySheet& source)
{
    // Copying onto itself would free the entries that are about to be copied.
    if (&source == this)
        return;
    // Must run while the old bounds and offsets are still in place, since they lead to the entries
    // this sheet owns.
    ReleaseTextureEntries();
    std::memcpy(m_Bounds, source.m_Bounds, sizeof(m_Bounds));
    m_Names.AssignRange(source.m_Names.begin(), source.m_Names.end());
    m_Offsets.AssignRange(source.m_Offsets.begin(), source.m_Offsets.end());
    m_Values.AssignRange(source.m_Values.begin(), source.m_Values.end());
    m_Flags.AssignRange(source.m_Flags.begin(), source.m_Flags.end());
    m_Owner = source.m_Owner;
    CopyTextureEntries();
}

// The copied slots still point at the source's entries: give each its own.
void PropertySheet::CopyTextureEntries()
{
    for (int32_t position = m_Bounds[kPropertyTexture]; position < m_Bounds[kPropertyTexture + 1]; ++position)
    {
        TextureSlot& slot = GetTextureSlotAt(m_Offsets[size_t(position)]);
        PropertySheetTexEnv* copy = NewTexEnv();
        TexEnv::CopyFrom(*copy, *slot.env);
        // TexEnv::CopyFrom cleared the owner. The copy has to point at this sheet, not the
        // source's, because SetUVScale writes the vector through it.
        copy->ownerSheet = this;
        slot.env = copy;
    }
}

// Frees the entries but leaves the slots pointing at them, so the caller has to overwrite or
// discard the slots right after.
void PropertySheet::ReleaseTextureEntries()
{
    for (int32_t position = m_Bounds[kPropertyTexture]; position < m_Bounds[kPropertyTexture + 1]; ++position)
        DeleteTexEnv(GetTextureSlotAt(m_Offsets[size_t(position)]).env);
}

int32_t PropertySheet::Find(PropertyKind kind, FastPropertyName name) const
{
    for (int32_t position = m_Bounds[kind]; position < m_Bounds[kind + 1]; ++position)
        if (m_Names[size_t(position)] == name.index)
            return m_Offsets[size_t(position)];
    return -1;
}

// Scans across kinds and returns a position, not a value offset. When two kinds share the name,
// the earlier kind wins.
int32_t PropertySheet::FindProperty(FastPropertyName name) const
{
    for (size_t position = 0; position < m_Names.size(); ++position)
        if (m_Names[position] == name.index)
            return int32_t(position);
    return -1;
}

void* PropertySheet::AddProperty(PropertyKind kind, FastPropertyName name, int32_t size, int32_t alignment)
{
    // The end of this kind's range is the insertion point, and the later bounds move up by one.
    // With bounds 0,1,3,3,3,3 a new float goes to position 1 and the bounds become 0,2,4,4,4,4.
    size_t position = size_t(m_Bounds[kind + 1]);
    for (int bound = kind + 1; bound <= kPropertyKindCount; ++bound)
        ++m_Bounds[bound];
    // The value goes to the end of the buffer whatever its kind, so existing offsets stay true.
    // The end is rounded up to the alignment: 20 bytes in use with alignment 8 give offset 24.
    int32_t offset = (int32_t(m_Values.size()) + alignment - 1) / alignment * alignment;
    InsertAt(m_Names, position, name.index);
    InsertAt(m_Offsets, position, offset);
    InsertAt(m_Flags, position, uint8_t(0));
    m_Values.resize_uninitialized(size_t(offset + size), true);
    return m_Values.data() + offset;
}

int32_t PropertySheet::SetFloat(FastPropertyName name, float value)
{
    int32_t offset = FindFloat(name);
    if (offset < 0)
        offset = int32_t(static_cast<uint8_t*>(AddProperty(kPropertyFloat, name, 4, 4)) - m_Values.data());
    GetFloatAt(offset) = value;
    return offset;
}

int32_t PropertySheet::SetVector(FastPropertyName name, const Vector4f& value)
{
    int32_t offset = FindVector(name);
    if (offset < 0)
        offset = int32_t(static_cast<uint8_t*>(AddProperty(kPropertyVector, name, 16, 4)) - m_Values.data());
    GetVectorAt(offset) = value;
    return offset;
}

int32_t PropertySheet::SetMatrix(FastPropertyName name, const Matrix4x4f& value)
{
    int32_t offset = FindMatrix(name);
    if (offset < 0)
        offset = int32_t(static_cast<uint8_t*>(AddProperty(kPropertyMatrix, name, 64, 4)) - m_Values.data());
    std::memcpy(m_Values.data() + offset, &value, 64);
    return offset;
}

int32_t PropertySheet::AddAuxiliaryVector(const char* name, const Vector4f& value)
{
    FastPropertyName id;
    id.Init(name);
    int32_t offset = SetVector(id, value);
    // Flags are kept by position while SetVector returns an offset, so the position is found by
    // searching the vector range for that offset.
    for (int32_t position = m_Bounds[kPropertyVector]; position < m_Bounds[kPropertyVector + 1]; ++position)
        if (m_Offsets[size_t(position)] == offset)
            m_Flags[size_t(position)] |= kPropertyFlagAuxiliary;
    return offset;
}

// In an empty sheet the three vectors land at offsets 0, 16 and 32 and the slot at 48, which makes
// the buffer 72 bytes long.
int32_t PropertySheet::AddTextureProperty(FastPropertyName name, PropertySheetTexEnv* env)
{
    env->ownerSheet = this;
    std::string base = name.GetName();
    // Built on the stack because adding the vectors and the slot's own space may move the buffer;
    // it is copied in once that space exists.
    TextureSlot slot;
    slot.env = env;
    slot.stOffset = AddAuxiliaryVector((base + "_ST").c_str(), kDefaultST);
    slot.texelSizeOffset = AddAuxiliaryVector((base + "_TexelSize").c_str(), kNoTexelSize);
    slot.hdrOffset = AddAuxiliaryVector((base + "_HDR").c_str(), TextureHDRDecodeValues(0, 0));
    void* value = AddProperty(kPropertyTexture, name, int32_t(sizeof(TextureSlot)), 8);
    std::memcpy(value, &slot, sizeof(slot));
    return int32_t(static_cast<uint8_t*>(value) - m_Values.data());
}

int32_t PropertySheet::GetOrAddTextureProperty(FastPropertyName name)
{
    int32_t offset = FindTextureProperty(name);
    if (offset >= 0)
        return offset;
    PropertySheetTexEnv* env = NewTexEnv();
    // A property created by assignment has no declaration to follow, so it accepts textures of
    // every dimension.
    TexEnv::Initialize(*env, kTexDimAny);
    return AddTextureProperty(name, env);
}

// Updates the entry, _TexelSize and _HDR but not _ST, which the callers recompute afterwards
// because the assignment resets the entry's UV scale to 1.
void PropertySheet::WriteTextureValues(TextureSlot& slot, const ShaderTextureInfo* texture)
{
    if (texture != nullptr)
    {
        TexEnv::SetTexture(*slot.env, texture->textureID, texture->dimension, texture, slot.stOffset);
        GetVectorAt(slot.texelSizeOffset) =
            Vector4f(texture->texelWidth, texture->texelHeight, float(texture->width), float(texture->height));
        GetVectorAt(slot.hdrOffset) = TextureHDRDecodeValues(*texture);
    }
    else
    {
        TexEnv::SetTexture(*slot.env, 0, kTexDimNone, nullptr, slot.stOffset);
        GetVectorAt(slot.texelSizeOffset) = kNoTexelSize;
        GetVectorAt(slot.hdrOffset) = TextureHDRDecodeValues(0, 0);
    }
}

static void LogDimensionMismatch(const PropertySheetTexEnv& env, const ShaderTextureInfo* texture,
                                 FastPropertyName name)
{
    if (texture == nullptr || env.declaredDimension == kTexDimAny || env.declaredDimension == texture->dimension)
        return;
    ErrorString(FormatToScratchString("Error assigning %s texture to %s texture property '%s': Dimensions must match",
                                      GetTextureDimensionName(texture->dimension),
                                      GetTextureDimensionName(env.declaredDimension), name.GetName())
                    .c_str());
}

PropertySheetTexEnv* PropertySheet::SetTexture(FastPropertyName name, const ShaderTextureInfo* texture)
{
    // The reference points into the value buffer and holds only because nothing below adds a
    // property.
    TextureSlot& slot = GetTextureSlotAt(GetOrAddTextureProperty(name));
    WriteTextureValues(slot, texture);
    LogDimensionMismatch(*slot.env, texture, name);
    GetVectorAt(slot.stOffset) = TexEnv::ComputeST(*slot.env);
    return slot.env;
}

PropertySheetTexEnv* PropertySheet::SetTextureWithScaleOffset(FastPropertyName name,
                                                              const ShaderTextureInfo* texture, float scaleX,
                                                              float scaleY, float offsetX, float offsetY)
{
    TextureSlot& slot = GetTextureSlotAt(GetOrAddTextureProperty(name));
    WriteTextureValues(slot, texture);
    LogDimensionMismatch(*slot.env, texture, name);
    TexEnv::SetOffset(*slot.env, offsetX, offsetY);
    TexEnv::SetScale(*slot.env, scaleX, scaleY);
    GetVectorAt(slot.stOffset) = TexEnv::ComputeST(*slot.env);
    return slot.env;
}

PropertySheetTexEnv* PropertySheet::SetTextureFromID(FastPropertyName name, TextureID id, int width, int height,
                                                     float texelWidth, float texelHeight, float uvScaleX,
                                                     float uvScaleY)
{
    TextureSlot& slot = GetTextureSlotAt(GetOrAddTextureProperty(name));
    if (id != 0)
    {
        // A bare ID carries no description, so the texture is taken as 2D and no dimension check
        // is made.
        TexEnv::SetTexture(*slot.env, id, kTexDim2D, nullptr, slot.stOffset);
        TexEnv::SetUVScale(*slot.env, uvScaleX, uvScaleY);
        GetVectorAt(slot.texelSizeOffset) = Vector4f(texelWidth, texelHeight, float(width), float(height));
    }
    else
    {
        TexEnv::SetTexture(*slot.env, 0, kTexDimNone, nullptr, slot.stOffset);
        GetVectorAt(slot.texelSizeOffset) = kNoTexelSize;
    }
    // Needed for the empty case too, where the UV scale has just gone back to 1 without SetUVScale
    // writing the vector.
    GetVectorAt(slot.stOffset) = TexEnv::ComputeST(*slot.env);
    GetVectorAt(slot.hdrOffset) = TextureHDRDecodeValues(0, 0);
    return slot.env;
}

void PropertySheet::SetTextureScale(FastPropertyName name, float x, float y)
{
    TextureSlot& slot = GetTextureSlotAt(GetOrAddTextureProperty(name));
    TexEnv::SetScale(*slot.env, x, y);
    Vector4f& st = GetVectorAt(slot.stOffset);
    st.x = slot.env->uvScale[0] * x;
    st.y = slot.env->uvScale[1] * y;
}

void PropertySheet::SetTextureOffset(FastPropertyName name, float x, float y)
{
    TextureSlot& slot = GetTextureSlotAt(GetOrAddTextureProperty(name));
    TexEnv::SetOffset(*slot.env, x, y);
    Vector4f& st = GetVectorAt(slot.stOffset);
    st.z = x;
    st.w = y;
}

void PropertySheet::SetTextureScaleOffsetComponent(FastPropertyName name, int component, float value)
{
    // Rejected before the lookup, so a bad component does not add a property.
    if (component < 0 || component > 3)
        return;
    TextureSlot& slot = GetTextureSlotAt(GetOrAddTextureProperty(name));
    TexEnv::SetComponent(*slot.env, component, value);
    float* st = &GetVectorAt(slot.stOffset).x;
    // Only the scale components 0 and 1 take the UV scale. With a UV scale of 0.5, value 2 is
    // stored as 1 for component 0 but as 2 for component 2.
    st[component] = component < 2 ? value * slot.env->uvScale[component] : value;
}

size_t PropertySheet::GetRuntimeMemorySize() const
{
    return sizeof(PropertySheet) + m_Names.size() + m_Offsets.size() + m_Values.size() + m_Flags.size();
}
} // namespace Fragscape
