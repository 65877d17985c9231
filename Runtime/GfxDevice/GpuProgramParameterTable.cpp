/*
 * Records the parameters one GPU program reads and writes their current values into one flat byte
 * buffer. The Add methods file parameters under ids resolved from their names and keep a running
 * total of the bytes the values take. Finalize sorts the value lists and rebuilds the lookup;
 * FindParam and CollectValues run it themselves when entries have changed. CollectValues writes
 * the main list, the constant buffers, the textures and the buffers in that order, and
 * ApplyTextureParams reads the texture part back for the device. The name resolver is shared by
 * all tables and has to be installed before parameters are added.
 */
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"

#include <algorithm>
#include <cstring>

#include "Runtime/GfxDevice/GfxDevice.h"

// A name's position here is its slot in m_BuiltinMatrices, so reordering the names changes where
// each matrix is recorded.
const char* const kBuiltinPerObjectMatrixNames[kBuiltinPerObjectMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0",           "_Object2World",
    "_World2Object",      "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
};

int GetBuiltinPerObjectMatrixIndex(const char* name)
{
    for (int i = 0; i < kBuiltinPerObjectMatrixCount; ++i)
        if (std::strcmp(name, kBuiltinPerObjectMatrixNames[i]) == 0)
            return i;
    return -1;
}

// Finds the place by binary search, which relies on the array being sorted already, then shifts
// the tail up by one. Inserting 5 into {3, 7, 9} gives at = 1; the append makes four elements, 7
// and 9 move one place up, and 5 goes into index 1.
bool InsertSortedUniqueInt(dynamic_array<int32_t>& array, int32_t value)
{
    int32_t* position = std::lower_bound(array.begin(), array.end(), value);
    if (position != array.end() && *position == value)
        return false;
    // Kept as an index because push_back may reallocate the array and leave position dangling.
    size_t at = size_t(position - array.begin());
    array.push_back(value);
    // The two ranges overlap, which memmove allows and memcpy does not. For a value that belongs
    // at the end the byte count is 0.
    std::memmove(array.begin() + at + 1, array.begin() + at, (array.size() - at - 1) * sizeof(int32_t));
    array[at] = value;
    return true;
}

namespace
{
// Replacing the resolver does not touch ids that tables have already stored.
GpuProgramParameterTable::NameResolver s_NameResolver;

int32_t ResolveName(const char* name)
{
    return s_NameResolver != nullptr ? s_NameResolver(name) : -1;
}

bool ByNameID(const GpuProgramValueParam& a, const GpuProgramValueParam& b)
{
    return a.nameID < b.nameID;
}
} // namespace

void GpuProgramParameterTable::SetNameResolver(NameResolver resolver)
{
    s_NameResolver = resolver;
}

int32_t GpuProgramParameterTable::ResolveParamName(const char* name)
{
    return ResolveName(name);
}

GpuProgramParameterTable::GpuProgramParameterTable()
    : m_ValueParams(kMemShader), m_Lookup(kMemShader), m_BufferParams(kMemShader), m_TextureParams(kMemShader)
{
    // Index -1 stays in a slot until AddMatrixParam records that matrix.
    for (BuiltinMatrixParam& slot : m_BuiltinMatrices)
        slot = BuiltinMatrixParam{-1, 0, 0, 0};
}

// The table's total grows on every call, because CollectValues writes each entry separately, while
// the collection counts an id once however often it is added.
void GpuProgramParameterTable::AddName(int32_t nameID, uint32_t size, GpuProgramNameCollection* names)
{
    m_ValueSize += size;
    m_State = kStateChanged;
    // -1 (no name) is not built in; only ids from the built-in range are left out.
    if (names == nullptr || (nameID >= kFirstBuiltinNameID))
        return;
    if (InsertSortedUniqueInt(names->nameIDs, nameID))
        names->valueSize += size;
}

// An index outside the existing constant buffers, -1 included, selects the main list; lookup
// entries with constantBuffer -1 rely on that. The reference does not survive growth of
// m_ConstantBuffers.
dynamic_array<GpuProgramValueParam>& GpuProgramParameterTable::ListFor(int constantBuffer)
{
    if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size())
        return m_ConstantBuffers[size_t(constantBuffer)].params;
    return m_ValueParams;
}

// The buffer itself adds nothing to the value size; the parameters placed in it do. It has to be
// added before them, since they name it by the index returned here.
int GpuProgramParameterTable::AddConstantBuffer(const char* name, int32_t size, int32_t bindSlot)
{
    GpuProgramConstantBuffer buffer{ResolveName(name), size, dynamic_array<GpuProgramValueParam>(kMemShader), bindSlot};
    m_ConstantBuffers.push_back(std::move(buffer));
    m_State = kStateChanged;
    return int(m_ConstantBuffers.size() - 1);
}

void GpuProgramParameterTable::AddVectorParam(const char* name, int32_t index, int32_t valueType, int dimension,
                                              int constantBuffer, GpuProgramNameCollection* names)
{
    int32_t nameID = ResolveName(name);
    // A vector is stored as one row with its dimension in columns, which WriteValues tests to
    // recognise single floats.
    ListFor(constantBuffer).push_back(GpuProgramValueParam{nameID, index, 1, valueType, 1, uint8_t(dimension), 0});
    AddName(nameID, kVectorValueSize, names);
}

// A per-object matrix goes into its built-in slot and returns early, so it enters neither the
// value lists nor the name collection, and FindParam does not find it. Other matrices are appended
// as vectors are, but take 68 bytes.
void GpuProgramParameterTable::AddMatrixParam(const char* name, int32_t index, int32_t valueType, int rows, int columns,
                                              int constantBuffer, GpuProgramNameCollection* names)
{
    int builtin = GetBuiltinPerObjectMatrixIndex(name);
    if (builtin >= 0)
    {
        // The device writes the per-object matrices itself; they take no room in the value buffer.
        int32_t key = 0;
        if (constantBuffer >= 0 && size_t(constantBuffer) < m_ConstantBuffers.size())
        {
            const GpuProgramConstantBuffer& buffer = m_ConstantBuffers[size_t(constantBuffer)];
            key = buffer.nameID | (buffer.size << 16);
        }
        m_BuiltinMatrices[builtin] = BuiltinMatrixParam{index, uint16_t(rows), uint16_t(columns), key};
        m_State = kStateChanged;
        return;
    }
    int32_t nameID = ResolveName(name);
    ListFor(constantBuffer)
        .push_back(GpuProgramValueParam{nameID, index, 1, valueType, uint8_t(rows), uint8_t(columns), 1});
    AddName(nameID, kMatrixValueSize, names);
}

void GpuProgramParameterTable::AddTextureParam(const char* name, int32_t unit, int32_t samplerIndex, int32_t dimension,
                                               GpuProgramNameCollection* names)
{
    int32_t nameID = ResolveName(name);
    m_TextureParams.push_back(GpuProgramTextureParam{nameID, unit, samplerIndex, dimension});
    AddName(nameID, kTextureValueSize, names);
}

// Appends the entry, or on the OpenGL renderers puts it at the position equal to its bind index
// and fills the gap with empty slots. In an empty list, bind index 2 creates three slots and adds
// 12 bytes; a later entry at index 0 replaces an empty slot and adds none.
void GpuProgramParameterTable::AddBufferParam(int32_t bindIndex, const char* name, int32_t value,
                                              GpuProgramNameCollection* names, GfxRenderer renderer)
{
    int32_t nameID = ResolveName(name);
    GpuProgramBufferParam entry{nameID, bindIndex, value};
    bool indexedByBinding =
        renderer == kGfxRendererOpenGLES2 || renderer == kGfxRendererOpenGLES3 || renderer == kGfxRendererOpenGLCore;
    if (!indexedByBinding || bindIndex < 0)
    {
        m_BufferParams.push_back(entry);
        AddName(nameID, kBufferValueSize, names);
        return;
    }
    // Every slot of the list is written as one buffer id, so each counts once, empty or not.
    uint32_t added = 0;
    while (m_BufferParams.size() <= size_t(bindIndex))
    {
        m_BufferParams.push_back(GpuProgramBufferParam{-1, -1, -1});
        added += kBufferValueSize;
    }
    m_BufferParams[size_t(bindIndex)] = entry;
    m_ValueSize += added;
    m_State = kStateChanged;
    // AddName would add the entry's four bytes to m_ValueSize a second time, so only its name part
    // is repeated here.
    if (names != nullptr && nameID < kFirstBuiltinNameID && InsertSortedUniqueInt(names->nameIDs, nameID))
        names->valueSize += kBufferValueSize;
}

// Lookup entries hold positions in the lists, so each list is sorted before its entries are
// pushed. The sorting also settles the order in which CollectValues writes the values.
void GpuProgramParameterTable::Finalize()
{
    m_Lookup.clear();
    std::sort(m_ValueParams.begin(), m_ValueParams.end(), ByNameID);
    for (size_t i = 0; i < m_ValueParams.size(); ++i)
        m_Lookup.push_back(GpuProgramParamLookup{m_ValueParams[i].nameID, -1, uint16_t(i)});
    for (size_t b = 0; b < m_ConstantBuffers.size(); ++b)
    {
        dynamic_array<GpuProgramValueParam>& params = m_ConstantBuffers[b].params;
        std::sort(params.begin(), params.end(), ByNameID);
        for (size_t i = 0; i < params.size(); ++i)
            m_Lookup.push_back(GpuProgramParamLookup{params[i].nameID, int16_t(b), uint16_t(i)});
    }
    // Entries were pushed main list first, then buffer by buffer. A stable sort keeps that order
    // among equal ids, so FindParam prefers the main list and after it the lowest constant buffer.
    std::stable_sort(m_Lookup.begin(), m_Lookup.end(),
                     [](const GpuProgramParamLookup& a, const GpuProgramParamLookup& b)
                     { return a.nameID < b.nameID; });
    m_State = kStateFinalized;
}

// The pointer leads into one of the lists, so it must not be kept once parameters are added. When
// nothing is found, constantBuffer is left as it was.
const GpuProgramValueParam* GpuProgramParameterTable::FindParam(int32_t nameID, int* constantBuffer)
{
    FinalizeIfDirty();
    for (const GpuProgramParamLookup& entry : m_Lookup)
    {
        if (entry.nameID != nameID)
            continue;
        if (constantBuffer != nullptr)
            *constantBuffer = entry.constantBuffer;
        return &ListFor(entry.constantBuffer)[entry.index];
    }
    return nullptr;
}

const GpuProgramTextureParam* GpuProgramParameterTable::FindTextureParam(int32_t nameID, int32_t dimension) const
{
    for (const GpuProgramTextureParam& param : m_TextureParams)
        if (param.nameID == nameID && param.dimension == dimension)
            return &param;
    return nullptr;
}

namespace
{
bool IsPatchedSource(int kind)
{
    return kind == 1 || kind == 2 || kind == 4;
}

void Note(dynamic_array<GpuProgramPatchRecord::Entry>* list, int kind, int32_t nameID, const uint8_t* at,
          const uint8_t* start)
{
    if (list != nullptr && IsPatchedSource(kind))
        list->push_back(GpuProgramPatchRecord::Entry{nameID, uint32_t(at - start)});
}

// A matrix or array as a count of 16 and 16 floats; a float as (value, 0, 0, 0); other vectors as
// their four floats.
uint8_t* WriteValues(const dynamic_array<GpuProgramValueParam>& params, const GpuProgramValueSource& source,
                     uint8_t* out, const uint8_t* start, GpuProgramPatchRecord* patch)
{
    for (const GpuProgramValueParam& param : params)
    {
        if (param.isMatrix || param.arraySize > 1)
        {
            float matrix[16] = {};
            int kind = source.GetMatrix(param.nameID, matrix);
            // The offset recorded is that of the count word; the sixteen floats start four bytes
            // later.
            Note(patch ? &patch->matrices : nullptr, kind, param.nameID, out, start);
            int32_t count = 16;
            std::memcpy(out, &count, 4);
            std::memcpy(out + 4, matrix, sizeof(matrix));
            out += GpuProgramParameterTable::kMatrixValueSize;
            continue;
        }
        float vector[4] = {};
        int kind = source.GetVector(param.nameID, vector);
        Note(patch ? &patch->vectors : nullptr, kind, param.nameID, out, start);
        // The source may fill all four floats whatever the dimension, so what lies beyond a single
        // float is cleared.
        if (param.columns == 1)
            vector[1] = vector[2] = vector[3] = 0.0f;
        std::memcpy(out, vector, sizeof(vector));
        out += GpuProgramParameterTable::kVectorValueSize;
    }
    return out;
}
} // namespace

// Entries are written even when the source has no value for them, so the layout depends on the
// table alone: one float, one matrix and one texture take 16 + 68 + 12 = 96 bytes. Patch offsets
// count from start across all sections. missingTexture is only ever set to true, so the caller
// clears it beforehand.
uint8_t* GpuProgramParameterTable::CollectValues(const GpuProgramValueSource& source, uint8_t* start,
                                                 GpuProgramPatchRecord* patch, bool* missingTexture)
{
    FinalizeIfDirty();
    uint8_t* out = WriteValues(m_ValueParams, source, start, start, patch);
    for (const GpuProgramConstantBuffer& buffer : m_ConstantBuffers)
        out = WriteValues(buffer.params, source, out, start, patch);
    for (const GpuProgramTextureParam& param : m_TextureParams)
    {
        GfxTextureBinding binding{0, param.unit, 0};
        int kind = source.GetTexture(param.nameID, param.dimension, binding.texture, binding.samplerState);
        if (kind < 0 && missingTexture != nullptr)
            *missingTexture = true;
        Note(patch ? &patch->textures : nullptr, kind, param.nameID, out, start);
        std::memcpy(out, &binding, sizeof(binding));
        out += kTextureValueSize;
    }
    for (const GpuProgramBufferParam& param : m_BufferParams)
    {
        int32_t bufferID = 0;
        // An empty slot is not looked up, but its zero is still written so that later slots keep
        // their positions.
        if (param.nameID != -1 || param.bindIndex != -1)
        {
            int kind = source.GetBuffer(param.nameID, bufferID);
            Note(patch ? &patch->buffers : nullptr, kind, param.nameID, out, start);
        }
        std::memcpy(out, &bufferID, 4);
        out += kBufferValueSize;
    }
    return out;
}

// The buffer pointer has to stand at the texture section, past the value lists. The count comes
// from the table, so no texture may have been added since the values were collected.
const uint8_t* ApplyTextureParams(const uint8_t* buffer, GfxDevice& device, GpuProgramStage stage,
                                  const GpuProgramParameterTable& table)
{
    int count = int(table.GetTextureParams().size());
    if (count == 0)
        return buffer;
    // The bindings were copied in bytewise; copy them out so that their alignment does not matter.
    dynamic_array<GfxTextureBinding> bindings(size_t(count), kMemTempAlloc);
    std::memcpy(bindings.begin(), buffer, size_t(count) * sizeof(GfxTextureBinding));
    device.SetTextures(stage, count, bindings.begin());
    return buffer + size_t(count) * GpuProgramParameterTable::kTextureValueSize;
}
