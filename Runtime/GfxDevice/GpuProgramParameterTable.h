#pragma once
// GpuProgramParameterTable: every uniform, texture, buffer and constant buffer one GPU program reads,
// built by the backend while it creates the program (GLSL reflection, Metal argument lists), and the
// routine that gathers the current values of those parameters into one flat buffer for the device
// (or the command stream). Property values themselves live in the shader layer's property sheets;
// it hands them over through a GpuProgramValueSource.
//
// Main thread. Adding a parameter is an append; FindParam is a linear scan of the sorted lookup
// (tables hold tens of entries).
#include <cstdint>
#include <vector>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

struct GpuProgramValueParam
{
    int32_t nameID;
    int32_t index; // register or byte offset
    int32_t arraySize;
    int32_t valueType;
    uint8_t rows;
    uint8_t columns; // or dimension
    uint8_t isMatrix;
};

struct GpuProgramParamLookup
{
    int32_t nameID;
    int16_t constantBuffer; // -1 for the main list
    uint16_t index;         // in its list
};
static_assert(sizeof(GpuProgramParamLookup) == 8, "eight-byte lookup entries");

struct GpuProgramBufferParam
{
    int32_t nameID; // -1 for an empty slot
    int32_t bindIndex;
    int32_t value;
};

struct GpuProgramTextureParam
{
    int32_t nameID;
    int32_t unit;
    int32_t samplerIndex;
    int32_t dimension; // TextureDimension
};

struct GpuProgramConstantBuffer
{
    int32_t nameID;
    int32_t size;
    dynamic_array<GpuProgramValueParam> params;
    int32_t bindSlot; // the slot the program text binds the buffer to, -1 when it names none
};

// The six per-object matrices, in slot order.
extern const char* const kBuiltinPerObjectMatrixNames[kBuiltinPerObjectMatrixCount];
// Slot of a per-object matrix name, or -1.
int GetBuiltinPerObjectMatrixIndex(const char* name);

// Name ids at or above this are built-in values, which the device feeds itself.
constexpr int32_t kFirstBuiltinNameID = 0x40000000;

// The name ids a shader's programs read, with the total size of their values.
struct GpuProgramNameCollection
{
    dynamic_array<int32_t> nameIDs; // sorted, unique
    uint32_t valueSize = 0;
};

// Inserts value into the sorted array unless present; true when it was new.
bool InsertSortedUniqueInt(dynamic_array<int32_t>& array, int32_t value);

// Where CollectValues finds current values: the shader layer answers over the material's and the
// global property sheets. Each query returns the value's source kind (0 for a default value);
// kinds 1, 2 and 4 are values the recording client patches later.
class GpuProgramValueSource
{
public:
    virtual ~GpuProgramValueSource() = default;
    virtual int GetVector(int32_t nameID, float out[4]) const = 0;
    virtual int GetMatrix(int32_t nameID, float out[16]) const = 0;
    // Returns -1 when no texture can be written for the name.
    virtual int GetTexture(int32_t nameID, int32_t dimension, TextureID& texture, int32_t& samplerState) const = 0;
    virtual int GetBuffer(int32_t nameID, int32_t& bufferID) const = 0;
};

// Values of the buffer that the recording client overwrites when it replays: name id and byte offset
// per value kind.
struct GpuProgramPatchRecord
{
    struct Entry
    {
        int32_t nameID;
        uint32_t offset;
    };
    dynamic_array<Entry> vectors;
    dynamic_array<Entry> matrices;
    dynamic_array<Entry> textures;
    dynamic_array<Entry> buffers;
};

class GpuProgramParameterTable
{
public:
    enum State
    {
        kStateNew = 0,
        kStateChanged = 1,
        kStateFinalized = 2
    };
    // Bytes a parameter adds to the value buffer.
    enum
    {
        kVectorValueSize = 16,
        kMatrixValueSize = 68,
        kTextureValueSize = 12,
        kBufferValueSize = 4
    };

    // The name resolver turns parameter names into property name ids; the shader layer installs the
    // property-name registry at start-up. Without one every name has id -1.
    typedef int32_t (*NameResolver)(const char* name);
    static void SetNameResolver(NameResolver resolver);
    // The name id of a parameter name through the installed resolver (-1 without one).
    static int32_t ResolveParamName(const char* name);

    GpuProgramParameterTable();

    // Returns the index of the new constant buffer.
    int AddConstantBuffer(const char* name, int32_t size, int32_t bindSlot = -1);
    void AddVectorParam(const char* name, int32_t index, int32_t valueType, int dimension, int constantBuffer,
                        GpuProgramNameCollection* names);
    void AddMatrixParam(const char* name, int32_t index, int32_t valueType, int rows, int columns, int constantBuffer,
                        GpuProgramNameCollection* names);
    void AddTextureParam(const char* name, int32_t unit, int32_t samplerIndex, int32_t dimension,
                         GpuProgramNameCollection* names);
    // The renderer decides the layout: the OpenGL renderers keep the list indexed by bind index.
    void AddBufferParam(int32_t bindIndex, const char* name, int32_t value, GpuProgramNameCollection* names,
                        GfxRenderer renderer);

    void Finalize();
    void FinalizeIfDirty()
    {
        if (m_State != kStateFinalized)
            Finalize();
    }

    // The entry and its constant-buffer index (-1 for the main list), or null.
    const GpuProgramValueParam* FindParam(int32_t nameID, int* constantBuffer = nullptr);
    const GpuProgramTextureParam* FindTextureParam(int32_t nameID, int32_t dimension) const;

    // Writes every value from start on (see the layout in the .cpp) and returns the end of what it
    // wrote; start must hold GetValueSize() bytes.
    uint8_t* CollectValues(const GpuProgramValueSource& source, uint8_t* start, GpuProgramPatchRecord* patch,
                           bool* missingTexture);

    uint32_t GetValueSize() const { return m_ValueSize; }
    State GetState() const { return m_State; }
    const dynamic_array<GpuProgramValueParam>& GetValueParams() const { return m_ValueParams; }
    const dynamic_array<GpuProgramBufferParam>& GetBufferParams() const { return m_BufferParams; }
    const dynamic_array<GpuProgramTextureParam>& GetTextureParams() const { return m_TextureParams; }
    const std::vector<GpuProgramConstantBuffer>& GetConstantBuffers() const { return m_ConstantBuffers; }
    const BuiltinMatrixParam* GetBuiltinMatrixParams() const { return m_BuiltinMatrices; }

private:
    void AddName(int32_t nameID, uint32_t size, GpuProgramNameCollection* names);
    dynamic_array<GpuProgramValueParam>& ListFor(int constantBuffer);

    dynamic_array<GpuProgramValueParam> m_ValueParams;
    dynamic_array<GpuProgramParamLookup> m_Lookup;
    dynamic_array<GpuProgramBufferParam> m_BufferParams;
    dynamic_array<GpuProgramTextureParam> m_TextureParams;
    std::vector<GpuProgramConstantBuffer> m_ConstantBuffers;
    BuiltinMatrixParam m_BuiltinMatrices[kBuiltinPerObjectMatrixCount];
    uint32_t m_ValueSize = 0;
    State m_State = kStateNew;
};

// Hands the texture bindings that CollectValues wrote at buffer to GfxDevice::SetTextures for the
// stage and returns the position after them (buffer itself when the table has no textures).
const uint8_t* ApplyTextureParams(const uint8_t* buffer, GfxDevice& device, GpuProgramStage stage,
                                  const GpuProgramParameterTable& table);

// What one program stage binds on a device that is not threadable (GfxDevice::SetShadersMainThread):
// the program, its finalised parameter table and the shader layer's view of the two property sheets,
// from which the device collects the values itself.
struct GpuProgramStageData
{
    GpuProgram* program;
    GpuProgramParameterTable* parameters;
    const GpuProgramValueSource* values;
};
