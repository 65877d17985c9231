// ComputeGLES and the OpenGL ES device's compute and procedural-draw slots.
#include "Runtime/GfxDevice/GLES/ComputeShaderGLES.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Core/Memory/Memory.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/ComputeResources.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/GfxDevice/GLES/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/GLES/GlslGpuProgramGLES.h"
#include "Runtime/GfxDevice/GLES/TextureRecordGLES.h"
#include "Runtime/GfxDevice/GpuProgramParameterTable.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"

namespace
{
// Returns null for id 0, for an id the map does not know and when there is no texture map, so
// callers need just one null test.
TextureRecordGLES* FindComputeTextureRecord(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    return map != nullptr && id != 0 ? static_cast<TextureRecordGLES*>(map->Find(id)) : nullptr;
}

// The handle is the ComputeProgramGLES pointer that CreateProgram allocated, cast back without a
// check. A null handle stays null, and callers test for that.
ComputeProgramGLES* ProgramOf(ComputeProgramHandle handle)
{
    return static_cast<ComputeProgramGLES*>(handle);
}

// Constant-buffer handles are the DataBufferGLES pointers that CreateConstantBuffers acquired. The
// same unchecked cast applies, and null passes through.
DataBufferGLES* ConstantBufferOf(ComputeConstantBufferHandle handle)
{
    return static_cast<DataBufferGLES*>(handle);
}

// glProgramUniform* by value type, columns and rows; false for a shape GL has no entry point for.
bool SendComputeUniform(GLApi& api, GLuint program, const ComputeUniformDescription& uniform, const void* data)
{
    // glProgramUniform* names its program explicitly, so a value can be set without making that
    // program current.
    const GLint location = uniform.location;
    const GLsizei count = uniform.arraySize;
    // The three pointers view the same bytes; valueType decides which one is read. Every element
    // is 4 bytes wide, which SetUniform relies on when it divides the byte size by 4.
    const GLfloat* f = static_cast<const GLfloat*>(data);
    const GLint* i = static_cast<const GLint*>(data);
    const GLuint* u = static_cast<const GLuint*>(data);
    // Packs the shape into two decimal digits, columns first: a vec3 is 1 column of 3 rows and
    // gives 13, a mat2x3 gives 23. Both numbers stay below 10, so shapes cannot collide.
    const int shape = uniform.columns * 10 + uniform.rows;
    if (uniform.valueType == 0)
    {
        switch (shape)
        {
        case 11:
            GL_CALL_ON(api, glProgramUniform1fv)(program, location, count, f);
            return true;
        case 12:
            GL_CALL_ON(api, glProgramUniform2fv)(program, location, count, f);
            return true;
        case 13:
            GL_CALL_ON(api, glProgramUniform3fv)(program, location, count, f);
            return true;
        case 14:
            GL_CALL_ON(api, glProgramUniform4fv)(program, location, count, f);
            return true;
        case 22:
            // GL_FALSE means no transposing: the data must already be laid out column by column.
            // The same holds for the other matrix calls below.
            GL_CALL_ON(api, glProgramUniformMatrix2fv)(program, location, count, GL_FALSE, f);
            return true;
        case 23:
            GL_CALL_ON(api, glProgramUniformMatrix2x3fv)(program, location, count, GL_FALSE, f);
            return true;
        case 24:
            GL_CALL_ON(api, glProgramUniformMatrix2x4fv)(program, location, count, GL_FALSE, f);
            return true;
        case 32:
            GL_CALL_ON(api, glProgramUniformMatrix3x2fv)(program, location, count, GL_FALSE, f);
            return true;
        case 33:
            GL_CALL_ON(api, glProgramUniformMatrix3fv)(program, location, count, GL_FALSE, f);
            return true;
        case 34:
            GL_CALL_ON(api, glProgramUniformMatrix3x4fv)(program, location, count, GL_FALSE, f);
            return true;
        case 42:
            GL_CALL_ON(api, glProgramUniformMatrix4x2fv)(program, location, count, GL_FALSE, f);
            return true;
        case 43:
            GL_CALL_ON(api, glProgramUniformMatrix4x3fv)(program, location, count, GL_FALSE, f);
            return true;
        case 44:
            GL_CALL_ON(api, glProgramUniformMatrix4fv)(program, location, count, GL_FALSE, f);
            return true;
        default:
            return false;
        }
    }
    // Integers are selected by rows alone, because GLSL has no integer matrices and
    // ComputeUniformShape reports one column for vectors.
    if (uniform.valueType == 1)
    {
        switch (uniform.rows)
        {
        case 1:
            GL_CALL_ON(api, glProgramUniform1iv)(program, location, count, i);
            return true;
        case 2:
            GL_CALL_ON(api, glProgramUniform2iv)(program, location, count, i);
            return true;
        case 3:
            GL_CALL_ON(api, glProgramUniform3iv)(program, location, count, i);
            return true;
        case 4:
            GL_CALL_ON(api, glProgramUniform4iv)(program, location, count, i);
            return true;
        default:
            return false;
        }
    }
    // Any valueType other than 0 and 1 is sent as unsigned; ComputeUniformShape uses 2 for it.
    switch (uniform.rows)
    {
    case 1:
        GL_CALL_ON(api, glProgramUniform1uiv)(program, location, count, u);
        return true;
    case 2:
        GL_CALL_ON(api, glProgramUniform2uiv)(program, location, count, u);
        return true;
    case 3:
        GL_CALL_ON(api, glProgramUniform3uiv)(program, location, count, u);
        return true;
    case 4:
        GL_CALL_ON(api, glProgramUniform4uiv)(program, location, count, u);
        return true;
    default:
        return false;
    }
}
// ==== Reflection of a compute program

// What a linked compute program declares, with name ids.
struct ComputeReflection
{
    std::vector<ComputeUniformDescription> uniforms;       // outside any block
    std::vector<ComputeConstantBufferLayout> blocks;        // uniform blocks, in resource order
    std::vector<int32_t> blockSizes;                        // beside blocks
    // Bind points found by reflection: sampler units in textures, storage binding points in
    // buffers and image units in images.
    std::vector<ComputeKernelParam> textures, buffers, images;
};

// Uniform shapes as SetComputeUniform takes them: a vector is one column of its rows.
bool ComputeUniformShape(GLenum type, int32_t& valueType, int32_t& rows, int32_t& columns)
{
    // Vectors and scalars are tried first, then the matrix table. When neither matches, the
    // outputs keep their values and the result is false, which ReflectUniforms takes as a sign
    // that the uniform is a sampler, an image or something it ignores.
    int baseType = 0, dimension = 0;
    if (GlslVectorType(type, baseType, dimension))
    {
        // Translates the helper's base type to the numbers SendComputeUniform switches on: 0 stays
        // 0 (float), 5 becomes 2 (unsigned), and other bases become 1 and go through the signed
        // integer calls.
        valueType = baseType == 0 ? 0 : baseType == 5 ? 2 : 1;
        rows = dimension;
        columns = 1;
        return true;
    }
    struct Matrix
    {
        GLenum type;
        int32_t columns, rows;
    };
    // GL names a matrix by columns, then rows, so GL_FLOAT_MAT2x3 is 2 columns of 3 rows. Swapping
    // the two would select the wrong entry point in SendComputeUniform.
    static const Matrix kMatrices[] = {
        {GL_FLOAT_MAT2, 2, 2},   {GL_FLOAT_MAT2x3, 2, 3}, {GL_FLOAT_MAT2x4, 2, 4},
        {GL_FLOAT_MAT3x2, 3, 2}, {GL_FLOAT_MAT3, 3, 3},   {GL_FLOAT_MAT3x4, 3, 4},
        {GL_FLOAT_MAT4x2, 4, 2}, {GL_FLOAT_MAT4x3, 4, 3}, {GL_FLOAT_MAT4, 4, 4},
    };
    for (const Matrix& matrix : kMatrices)
        if (matrix.type == type)
        {
            valueType = 0;
            rows = matrix.rows;
            columns = matrix.columns;
            return true;
        }
    return false;
}

// Separates images from samplers, since both reach ReflectUniforms as uniforms without a value
// shape. An image type absent from this list gets no entry in the images list.
bool IsImageType(GLenum type)
{
    switch (type)
    {
    case GL_IMAGE_2D:
    case GL_IMAGE_3D:
    case GL_IMAGE_CUBE:
    case GL_IMAGE_2D_ARRAY:
    case GL_INT_IMAGE_2D:
    case GL_INT_IMAGE_3D:
    case GL_INT_IMAGE_CUBE:
    case GL_INT_IMAGE_2D_ARRAY:
    case GL_UNSIGNED_INT_IMAGE_2D:
    case GL_UNSIGNED_INT_IMAGE_3D:
    case GL_UNSIGNED_INT_IMAGE_CUBE:
    case GL_UNSIGNED_INT_IMAGE_2D_ARRAY:
        return true;
    default:
        return false;
    }
}

// The engine's name of a GLSL resource: without the instance prefix of a block member ("p.scale") and
// without the "[0]" of an array.
std::string EngineResourceName(const char* glslName)
{
    // The prefix goes first, then the array suffix: "p.weights[0]" becomes "weights[0]" and then
    // "weights". Searching for the last dot strips nested prefixes too, so "a.b.c" becomes "c".
    std::string name(glslName);
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos)
        name.erase(0, dot + 1);
    // Requires more than three characters, so a name consisting of "[0]" alone is not reduced to
    // an empty string.
    if (name.size() > 3 && name.compare(name.size() - 3, 3, "[0]") == 0)
        name.erase(name.size() - 3);
    return name;
}

// Turns the GL name of one resource into the engine's name id. The id is what links reflected
// entries to the kernel's lists, so resources must pass through EngineResourceName before they are
// compared.
int32_t ResolveResourceName(GLApi& api, GLuint program, GLenum interface, GLuint index)
{
    // Names are cut by GL to fit 256 bytes including the terminator.
    char name[256];
    GLsizei length = 0;
    name[0] = '\0';
    GL_CALL_ON(api, glGetProgramResourceName)(program, interface, index, GLsizei(sizeof(name)), &length, name);
    // Terminates the text at the reported length, or at 0 if that length lies outside the buffer.
    // A query that fails and writes nothing therefore gives an empty name instead of uninitialised
    // bytes.
    name[length >= 0 && size_t(length) < sizeof(name) ? length : 0] = '\0';
    return GpuProgramParameterTable::ResolveParamName(EngineResourceName(name).c_str());
}

// The count starts at 0, so a query that fails without writing makes the reflection loops run zero
// times.
GLint ActiveResources(GLApi& api, GLuint program, GLenum interface)
{
    GLint count = 0;
    GL_CALL_ON(api, glGetProgramInterfaceiv)(program, interface, GL_ACTIVE_RESOURCES, &count);
    return count;
}

// Must add exactly one entry per block, in GL's index order: ReflectUniforms uses GL_BLOCK_INDEX
// directly as an index into out.blocks, and ResolveResources pairs blocks[i] with blockSizes[i].
// Skipping or sorting blocks here would assign members to the wrong buffer.
void ReflectUniformBlocks(GLApi& api, GLuint program, ComputeReflection& out)
{
    const GLint count = ActiveResources(api, program, GL_UNIFORM_BLOCK);
    for (GLint i = 0; i < count; ++i)
    {
        const GLenum property = GL_BUFFER_DATA_SIZE;
        GLint size = 0;
        GL_CALL_ON(api, glGetProgramResourceiv)(program, GL_UNIFORM_BLOCK, GLuint(i), 1, &property, 1, nullptr, &size);
        out.blocks.push_back(ComputeConstantBufferLayout{ResolveResourceName(api, program, GL_UNIFORM_BLOCK, GLuint(i)), {}});
        out.blockSizes.push_back(size);
    }
}

// Values go to the main list or to their block (at their byte offset); samplers and images take the
// unit their layout binding set.
void ReflectUniforms(GLApi& api, GLuint program, ComputeReflection& out)
{
    const GLint count = ActiveResources(api, program, GL_UNIFORM);
    for (GLint i = 0; i < count; ++i)
    {
        // The answers arrive in the order of this list, so values[2] is the location, values[3]
        // the block index and values[4] the byte offset. Changing the order means changing each
        // index used below.
        const GLenum properties[5] = {GL_TYPE, GL_ARRAY_SIZE, GL_LOCATION, GL_BLOCK_INDEX, GL_OFFSET};
        // These defaults describe a single element outside any block, in case the query writes
        // nothing.
        GLint values[5] = {0, 1, -1, -1, 0};
        GL_CALL_ON(api, glGetProgramResourceiv)(program, GL_UNIFORM, GLuint(i), 5, properties, 5, nullptr, values);
        const GLenum type = GLenum(values[0]);
        const int32_t nameID = ResolveResourceName(api, program, GL_UNIFORM, GLuint(i));
        const GLint block = values[3];
        // The shape fields start at zero and are filled in by ComputeUniformShape in the condition
        // below. The array size is kept at 1 or more, since SetUniform multiplies by it to get the
        // expected element count.
        ComputeUniformDescription uniform{nameID, 0, values[2], values[1] > 0 ? values[1] : 1, 0, 0};
        if (ComputeUniformShape(type, uniform.valueType, uniform.rows, uniform.columns))
        {
            // GL reports block index -1 for a uniform that belongs to no block; that one is set by
            // location through SetUniform.
            if (block < 0)
                out.uniforms.push_back(uniform);
            else if (size_t(block) < out.blocks.size())
            {
                // A block member has no location, so the field carries its byte offset instead. A
                // member at offset 16 of block 1 ends up in blocks[1].params with location 16.
                uniform.location = values[4];
                out.blocks[size_t(block)].params.push_back(uniform);
            }
            continue;
        }
        const bool image = IsImageType(type);
        if (!image && GlslSamplerDimension(type) == 0)
            continue; // atomic counters and kinds a kernel cannot bind
        // For samplers and images the uniform's value is the unit, so reading it back yields what
        // the shader's layout binding assigned.
        GLint unit = 0;
        GL_CALL_ON(api, glGetUniformiv)(program, values[2], &unit);
        (image ? out.images : out.textures).push_back(ComputeKernelParam{nameID, unit, -1});
    }
}

// Records the binding point the shader gave each storage block. Atomic counters are not storage
// blocks and do not appear in this list.
void ReflectStorageBlocks(GLApi& api, GLuint program, ComputeReflection& out)
{
    const GLint count = ActiveResources(api, program, GL_SHADER_STORAGE_BLOCK);
    for (GLint i = 0; i < count; ++i)
    {
        const GLenum property = GL_BUFFER_BINDING;
        GLint binding = 0;
        GL_CALL_ON(api, glGetProgramResourceiv)(program, GL_SHADER_STORAGE_BLOCK, GLuint(i), 1, &property, 1, nullptr,
                                                &binding);
        out.buffers.push_back(
            ComputeKernelParam{ResolveResourceName(api, program, GL_SHADER_STORAGE_BLOCK, GLuint(i)), binding, -1});
    }
}

// Uniform blocks have to come before uniforms: ReflectUniforms drops a member whose block is not
// yet in the list. The storage blocks do not depend on the other two steps.
ComputeReflection ReflectComputeProgram(GLApi& api, GLuint program)
{
    ComputeReflection reflection;
    ReflectUniformBlocks(api, program, reflection);
    ReflectUniforms(api, program, reflection);
    ReflectStorageBlocks(api, program, reflection);
    return reflection;
}

// Returns the first entry with this name id, or null. The pointer goes into the vector's own
// storage, so it must not be kept across an insertion or erasure.
ComputeKernelParam* FindKernelParam(std::vector<ComputeKernelParam>& list, int32_t nameID)
{
    for (ComputeKernelParam& param : list)
        if (param.nameID == nameID)
            return &param;
    return nullptr;
}

// Writes binding only on a match; otherwise the caller's value is left alone.
bool ReflectionHasBuffer(const ComputeReflection& reflection, int32_t nameID, int32_t& binding)
{
    for (const ComputeKernelParam& buffer : reflection.buffers)
        if (buffer.nameID == nameID)
        {
            binding = buffer.bindPoint;
            return true;
        }
    return false;
}
} // namespace

ComputeGLES::ComputeGLES(GfxDeviceGLES& device) : m_Device(device) {}

ComputeGLES::~ComputeGLES()
{
    // The buffers go back to the pool here, so the buffer manager must still exist when this
    // object is destroyed.
    ReleaseBuffers();
}

// The gate for creating buffers, programs and constant buffers. Without compute support those
// calls produce nothing, and the methods that look up a buffer or handle then stop at their null
// tests.
bool ComputeGLES::Supported() const
{
    return m_Device.Api().Caps().hasComputeShaders;
}

void ComputeGLES::ResetBarriers()
{
    // The counter is a logical clock: m_BarrierTime[kind] holds its value at the last barrier of
    // that kind, and lastWrite its value for a buffer's last write. A barrier is needed when the
    // write is newer. Starting the clock at 1 and the times at 0 makes even the first write count
    // as newer, while a buffer never written, with lastWrite 0, needs none.
    m_Counter = 1;
    std::fill(std::begin(m_BarrierTime), std::end(m_BarrierTime), 0);
    m_Pending = 0;
    m_Mask = kBarrierMaskDraw;
    ClearRandomWriteTargets();
}

// Gives back the storage and the optional counter of each buffer before deleting the record that
// points to them. The map is cleared last, since until then its entries point to deleted records.
void ComputeGLES::ReleaseBuffers()
{
    for (auto& entry : m_Buffers)
    {
        entry.second->data->Release();
        if (entry.second->counter != nullptr)
            entry.second->counter->Release();
        ZentuDelete(entry.second, kMemGfxDevice);
    }
    m_Buffers.clear();
}

// ==== Barriers
// ===========================================================================================================

void ComputeGLES::ScheduleBarrier(int kind)
{
    // Only notes the need. The barrier itself is sent by IssuePendingBarriers, so several bindings
    // that need the same kind share one glMemoryBarrier.
    m_Pending |= GetGLMemoryBarrierBit(kind);
}

// For CPU-side accesses, which cannot wait for the next draw or dispatch. With a kind's time at 3,
// lastWrite 5 and the counter at 7, it sends the barrier, sets the time to 7 and moves the counter
// to 8. A second call for the same write returns at once, because 7 >= 5.
void ComputeGLES::IssueBarrierIfDue(uint64_t lastWrite, int kind)
{
    if (m_BarrierTime[kind] >= lastWrite)
        return;
    const uint32_t bit = GetGLMemoryBarrierBit(kind);
    GL_CALL_ON(m_Device.Api(), glMemoryBarrier)(bit);
    m_BarrierTime[kind] = m_Counter;
    m_Counter += 1;
    // The bit has just been issued, so leaving it pending would repeat the barrier at the next
    // draw or dispatch.
    m_Pending &= ~bit;
}

// Sends the scheduled barriers in one call, limited to the kinds in m_Mask. Bits outside the mask
// stay in m_Pending for a later draw or dispatch whose mask includes them.
void ComputeGLES::IssuePendingBarriers()
{
    if (m_Pending != 0)
    {
        const uint32_t bits = m_Pending & m_Mask;
        if (bits != 0)
            GL_CALL_ON(m_Device.Api(), glMemoryBarrier)(bits);
        // Stamps each kind just covered with the current time before the counter advances, so
        // writes made up to this time count as visible and later ones do not.
        for (int kind = 0; kind < kBarrierKindCount; ++kind)
            if (bits & GetGLMemoryBarrierBit(kind))
                m_BarrierTime[kind] = m_Counter;
        m_Pending &= ~bits;
        m_Counter += 1;
    }
    // The mask applies to one call and falls back to the draw mask, even when nothing was pending.
    // Dispatch and DrawProceduralIndirect must therefore set theirs each time.
    m_Mask = kBarrierMaskDraw;
}

// ==== Compute buffers
// ====================================================================================================

ComputeBufferGLES* ComputeGLES::FindBuffer(ComputeBufferID id)
{
    // Id 0 is never found, because CreateBuffer refuses to store it; callers can pass it to mean
    // no buffer.
    auto found = m_Buffers.find(id);
    return found != m_Buffers.end() ? found->second : nullptr;
}

// Makes zero-filled storage of count * stride bytes, for example 100 elements of 16 bytes for
// 1600, and files it under the id. The map entry owns the record, which in turn holds the data
// buffer and, for append and counter buffers, a second one for the count. Without compute support,
// or for id 0, nothing is created.
void ComputeGLES::CreateBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    if (!Supported() || id == 0)
        return;
    DestroyBuffer(id); // an id made again must not leak its earlier storage
    BufferManagerGLES& pool = BufferManagerGLES::Get();
    const int size = int(count * stride);
    ComputeBufferGLES* buffer = ZentuNew<ComputeBufferGLES>(kMemGfxDevice);
    *buffer =
        ComputeBufferGLES{pool.Acquire(size, kDataBufferCompute), nullptr, uint32_t(count), uint32_t(stride), flags, 0};
    // Storage is allocated without initial data, then cleared through a mapping. A size of 0 skips
    // this, since GL refuses to map an empty range.
    buffer->data->Allocate(size, nullptr);
    if (size > 0)
        if (void* zeros = buffer->data->Map(0, size, GL_MAP_WRITE_BIT))
        {
            std::memset(zeros, 0, size_t(size));
            buffer->data->Unmap();
        }
    // The element count lives in a 4-byte buffer of its own, starting at 0. The other methods take
    // a null counter to mean that the buffer has none.
    if (flags & (kComputeBufferAppend | kComputeBufferCounter))
    {
        const uint32_t zero = 0;
        buffer->counter = pool.Acquire(4, kDataBufferComputeCounter);
        buffer->counter->Upload(0, 4, &zero);
    }
    m_Buffers[id] = buffer;
}

// Unknown ids are ignored, which lets CreateBuffer call this without looking first.
void ComputeGLES::DestroyBuffer(ComputeBufferID id)
{
    auto found = m_Buffers.find(id);
    if (found == m_Buffers.end())
        return;
    found->second->data->Release();
    if (found->second->counter != nullptr)
        found->second->counter->Release();
    ZentuDelete(found->second, kMemGfxDevice);
    m_Buffers.erase(found);
}

// Replaces the contents from the start of the buffer. The id and the record stay the same, but the
// GL buffer behind them may change, so its name must be read again at each binding.
void ComputeGLES::SetBufferData(ComputeBufferID id, const void* data, size_t size)
{
    ComputeBufferGLES* buffer = FindBuffer(id);
    if (buffer == nullptr || data == nullptr)
        return;
    // Writing into storage the GPU may still be reading would stall or disturb that work, and too
    // small a buffer cannot take the data. In both cases another pool buffer takes its place. Only
    // the in-place path needs a barrier first, because only there can earlier shader writes be
    // pending on the same storage.
    if (buffer->data->IsInFlight() || size_t(buffer->data->GetSize()) < size)
    {
        buffer->data->Release();
        buffer->data = BufferManagerGLES::Get().Acquire(int(size), kDataBufferCompute);
    }
    else
        IssueBarrierIfDue(buffer->lastWrite, kBarrierBufferUpdate);
    buffer->data->Upload(0, int(size), data);
    // This write happens now, so it takes the current time; a barrier issued from here on is
    // stamped with at least that value and covers it. Shader writes are stamped one later, in
    // BindStorageBuffer.
    buffer->lastWrite = m_Counter;
    if (m_BarrierTime[kBarrierBufferUpdate] < m_Counter)
        ScheduleBarrier(kBarrierBufferUpdate);
}

// Copies the buffer's contents to the CPU. The barrier has to come before the mapping, or data
// written by an earlier dispatch might not be visible in it. If the mapping fails, the destination
// is left unchanged.
void ComputeGLES::GetBufferData(ComputeBufferID id, void* destination, size_t size)
{
    ComputeBufferGLES* buffer = FindBuffer(id);
    if (buffer == nullptr || destination == nullptr)
        return;
    IssueBarrierIfDue(buffer->lastWrite, kBarrierBufferUpdate);
    // Never more than the buffer holds: the mapping would fail and nothing could be copied.
    const int bytes = int(std::min(size, size_t(buffer->data->GetSize())));
    if (bytes <= 0)
        return;
    if (const void* mapped = buffer->data->Map(0, bytes, GL_MAP_READ_BIT))
    {
        std::memcpy(destination, mapped, size_t(bytes));
        buffer->data->Unmap();
    }
}

// Copies the hidden element count of an append or counter buffer into another buffer, for instance
// as an argument of an indirect draw, without reading it back to the CPU.
void ComputeGLES::CopyBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    ComputeBufferGLES* from = FindBuffer(source);
    ComputeBufferGLES* to = FindBuffer(destination);
    // The four bytes must fit. For a 16-byte destination, offset 12 passes and 13 is refused.
    // Adding in 64 bits keeps an offset near the 32-bit limit from wrapping round and passing.
    if (from == nullptr || to == nullptr || from->counter == nullptr ||
        uint64_t(offset) + 4 > uint64_t(to->data->GetSize()))
        return;
    IssueBarrierIfDue(from->lastWrite, kBarrierBufferUpdate);
    IssueBarrierIfDue(to->lastWrite, kBarrierBufferUpdate);
    to->data->CopyFrom(*from->counter, 0, int(offset), 4);
}

// Binds a buffer for shader access and keeps the barrier bookkeeping. An unknown id or a negative
// bind point changes nothing, so the point keeps its previous buffer. The counter is bound only if
// a counter point is given and the buffer has one.
void ComputeGLES::BindStorageBuffer(ComputeBufferID id, int bind, int counterBind, bool resetCounter, bool markUsed,
                                    bool asWriteTarget)
{
    ComputeBufferGLES* buffer = FindBuffer(id);
    if (buffer == nullptr || bind < 0)
        return;
    GLApi& api = m_Device.Api();
    api.BindStorageBuffer(bind, buffer->data->GetName());
    if (markUsed)
        buffer->data->MarkUsed();
    // Compared before lastWrite is changed below. The other way round, the bind would ask for a
    // barrier against the write it is only about to allow.
    if (m_BarrierTime[kBarrierShaderStorage] < buffer->lastWrite)
        ScheduleBarrier(kBarrierShaderStorage);
    // A buffer that can also supply indirect draw arguments is checked against the command kind as
    // well, because that kind has its own last barrier time.
    if ((buffer->flags & kComputeBufferIndirectArgs) && m_BarrierTime[kBarrierCommand] < buffer->lastWrite)
        ScheduleBarrier(kBarrierCommand);
    if (asWriteTarget)
    {
        // The shader writes later, after the barriers sent on the way to the draw or dispatch, so
        // those must not count as covering it. With the counter at 5 the write is stamped 6; the
        // barriers before the dispatch are stamped 5 and move the counter to 6. The next reader
        // sees 5 < 6 and schedules a new barrier.
        buffer->lastWrite = m_Counter + 1;
        buffer->data->MarkUpdated();
    }
    if (counterBind >= 0 && buffer->counter != nullptr)
    {
        // Resetting restarts appending at element 0. Without it, new elements continue after those
        // already counted.
        if (resetCounter)
        {
            const uint32_t zero = 0;
            buffer->counter->Upload(0, 4, &zero);
        }
        api.BindAtomicCounterBuffer(counterBind, buffer->counter->GetName());
    }
}

// ==== Random-write targets
// ===============================================================================================

void ComputeGLES::SetRandomWriteTexture(int index, TextureID texture)
{
    if (index < 0 || index >= kMaxRandomWriteTargets)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    // Tracks the highest slot in use, so that binding and clearing stop there instead of visiting
    // all kMaxRandomWriteTargets slots.
    m_HighestTarget = std::max(m_HighestTarget, index);
    m_TargetTextures[index] = texture;
    // A slot holds a texture or a buffer, never both. BindRandomWriteTargets looks at the texture
    // first, so the setters each zero the other kind.
    m_TargetBuffers[index] = 0;
}

void ComputeGLES::SetRandomWriteBuffer(int index, ComputeBufferID buffer)
{
    if (index < 0 || index >= kMaxRandomWriteTargets)
    {
        WarningString("Random write target index out of bounds");
        return;
    }
    m_HighestTarget = std::max(m_HighestTarget, index);
    // Without this, a texture set earlier in the same slot would win over the buffer.
    m_TargetTextures[index] = 0;
    m_TargetBuffers[index] = buffer;
}

void ComputeGLES::ClearRandomWriteTargets()
{
    // The highest index is inclusive and -1 means no targets, in which case the loop does not run.
    for (int i = 0; i <= m_HighestTarget; ++i)
        m_TargetTextures[i] = m_TargetBuffers[i] = 0;
    m_HighestTarget = -1;
}

// Binds each slot up to the highest one used, with the slot index as image unit or storage binding
// point. Empty slots fall through to the buffer path with id 0, which finds nothing and binds
// nothing.
void ComputeGLES::BindRandomWriteTargets(const GpuProgramParameterTable* program)
{
    for (int i = 0; i <= m_HighestTarget; ++i)
    {
        if (m_TargetTextures[i] != 0)
        {
            BindImageTexture(m_TargetTextures[i], i);
            continue;
        }
        int counterBind = -1;
        // The counter's binding point comes from the program's buffer parameter at the same index
        // as the slot. Without a program or such a parameter it stays -1, and the counter is
        // neither reset nor bound.
        if (program != nullptr && size_t(i) < program->GetBufferParams().size())
            counterBind = program->GetBufferParams()[size_t(i)].value;
        // The flags reset the counter, skip the used mark and register the buffer as a write
        // target. UpdateResources, by contrast, leaves counters running.
        BindStorageBuffer(m_TargetBuffers[i], i, counterBind, true, false, true);
    }
}

// Makes a render texture readable and writable by shaders at an image unit. The record's format
// has to be one the device supports for random writes; a missing record is treated as format -1
// and gets the same warning.
void ComputeGLES::BindImageTexture(TextureID texture, int unit)
{
    if (texture == 0)
        return;
    TextureRecordGLES* record = FindComputeTextureRecord(texture);
    const int format = record != nullptr ? record->renderTextureFormat : -1;
    if (format < 0 || format >= kRenderTextureFormatCount || !GetGraphicsCaps().randomWriteFormatSupported[format])
    {
        WarningString("Bad render texture format for random writes: Not supported as GL image unit format.");
        return;
    }
    // As with buffers, the earlier store is checked first and the coming one is stamped one ahead
    // of the counter. UpdateResources compares the same stamp when the texture is sampled later.
    if (m_BarrierTime[kBarrierShaderImageAccess] < record->imageStoreCounter)
        ScheduleBarrier(kBarrierShaderImageAccess);
    record->imageStoreCounter = m_Counter + 1;
    GLApi& api = m_Device.Api();
    // Binds mip level 0 with all its layers (GL_TRUE), so that 3D, cube and array images can be
    // addressed as a whole; the layer argument is then ignored.
    GL_CALL_ON(api, glBindImageTexture)
    (GLuint(unit), record->name, 0, GL_TRUE, 0, GL_READ_WRITE, api.Tables().renderTextureFormat[format]);
}

// ==== Programs, constant buffers and dispatches
// ==========================================================================

ComputeProgramHandle ComputeGLES::CreateProgram(const uint8_t* code, size_t size)
{
    // Returns null when compute is unsupported, when there is no code or when compilation fails. A
    // link failure is logged but still yields a handle, so users of the handle also compare its
    // program name with kGLInvalidName.
    if (!Supported() || code == nullptr)
        return nullptr;
    GLApi& api = m_Device.Api();
    // The source need not end with a terminator.
    const std::string source(reinterpret_cast<const char*>(code), size);
    GLuint shader = api.CompileShader(kGLStageCompute, source.c_str());
    if (!api.CheckShader(shader))
        return nullptr;
    GLuint program = api.CreateProgramFromOneShader(shader);
    if (!api.CheckProgram(program))
        ErrorString("ERROR: Unable to link compute shader!");
    // The shader object is no longer needed once linking has been tried; the program keeps the
    // result.
    api.DeleteShader(shader);
    return ZentuNew<ComputeProgramGLES>(kMemGfxDevice, ComputeProgramGLES{program});
}

// Clears the caller's handle through the reference, so a second call with the same variable does
// nothing.
void ComputeGLES::DestroyProgram(ComputeProgramHandle& handle)
{
    ComputeProgramGLES* program = ProgramOf(handle);
    if (program == nullptr)
        return;
    m_Device.Api().DeleteProgram(program->program);
    ZentuDelete(program, kMemGfxDevice);
    handle = nullptr;
}

void ComputeGLES::CreateConstantBuffers(int count, const uint32_t* sizes, ComputeConstantBufferHandle* outBuffers)
{
    // Fills every output slot, with null when compute is unsupported. The other constant-buffer
    // methods skip null entries.
    for (int i = 0; i < count; ++i)
        outBuffers[i] = Supported() ? BufferManagerGLES::Get().Acquire(int(sizes[i]), kDataBufferUniform) : nullptr;
}

// Releases each buffer and nulls its slot, so the array can be passed again without a double
// release.
void ComputeGLES::DestroyConstantBuffers(int count, ComputeConstantBufferHandle* buffers)
{
    for (int i = 0; i < count; ++i)
        if (DataBufferGLES* buffer = ConstantBufferOf(buffers[i]))
        {
            buffer->Release();
            buffers[i] = nullptr;
        }
}

// Uploads the buffers marked in dirtyMask and binds all that exist and have a bind point, dirty or
// not, since another kernel may have used the same points. The arrays run in parallel: data +
// offsets[i] is the start of buffer i's sizes[i] bytes.
void ComputeGLES::UpdateConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask,
                                        const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                        const int* bindPoints)
{
    for (int i = 0; i < count; ++i)
    {
        DataBufferGLES* buffer = ConstantBufferOf(buffers[i]);
        if (buffer == nullptr || bindPoints[i] < 0)
            continue;
        // Bit i stands for buffer i. The index test comes first because shifting a 32-bit value by
        // 32 or more is undefined.
        if (i < 32 && (dirtyMask & (1u << i)))
        {
            // A dispatch already submitted may still read the old values, so the buffer is
            // exchanged for another of the same size. The new pointer must go back into the
            // caller's array, as the old one has been released.
            if (buffer->IsInFlight())
            {
                const int size = buffer->GetSize();
                buffer->Release();
                buffer = BufferManagerGLES::Get().Acquire(size, kDataBufferUniform);
                buffers[i] = buffer;
            }
            buffer->Upload(0, int(sizes[i]), data + offsets[i]);
        }
        m_Device.Api().BindUniformBuffer(bindPoints[i], buffer->GetName());
    }
}

// Checks the amount of data against the uniform's declared shape before sending it, because GL
// reads as many elements as the declaration says, whatever the caller supplied.
void ComputeGLES::SetUniform(ComputeProgramHandle handle, const ComputeUniformDescription& uniform, size_t size,
                             const void* data)
{
    const ComputeProgramGLES* program = ProgramOf(handle);
    if (program == nullptr || data == nullptr)
        return;
    // Counts 4-byte elements: an array of two 4 x 4 matrices expects 4 * 4 * 2 = 32, which is 128
    // bytes. With 160 bytes, 40 are given; a warning appears and the first 32 are sent. With 64
    // bytes, 16 are given and nothing is sent, since GL would read past the data.
    const int expected = uniform.columns * uniform.rows * uniform.arraySize;
    const int given = int(size / 4);
    char message[200];
    if (given > expected)
    {
        std::snprintf(message, sizeof(message),
                      "ComputeShader: Trying to set uniform with %i elements whereas only %i were expected. The "
                      "excess data is being discarded.",
                      given, expected);
        WarningString(message);
    }
    else if (given < expected)
    {
        std::snprintf(message, sizeof(message),
                      "ComputeShader: Trying to set uniform with %i elements whereas %i were expected. Could not set "
                      "uniform.",
                      given, expected);
        ErrorString(message);
        return;
    }
    SendComputeUniform(m_Device.Api(), program->program, uniform, data);
}

// Binds what a kernel uses before its dispatch: sampled textures, read buffers, then random-write
// targets. Barriers are only scheduled here; Dispatch sends them.
void ComputeGLES::UpdateResources(const ComputeResourceBindings& bindings)
{
    // Nothing a kernel reads can exist without compute support; the images would only be refused.
    if (!Supported())
        return;
    for (int i = 0; i < bindings.textureCount; ++i)
    {
        const ComputeTextureBinding& binding = bindings.textures[i];
        TextureRecordGLES* record = FindComputeTextureRecord(binding.texture);
        if (record == nullptr)
            continue;
        // A texture written as an image since the last texture-fetch barrier needs one before it
        // is sampled.
        if (m_BarrierTime[kBarrierTextureFetch] < record->imageStoreCounter)
            ScheduleBarrier(kBarrierTextureFetch);
        m_Device.SetTextureUnit(record->name, binding.dimension, binding.unit, binding.samplerMode);
    }
    for (int i = 0; i < bindings.bufferCount; ++i)
    {
        const ComputeBufferBinding& binding = bindings.buffers[i];
        // Bound for reading: the counter keeps its value, the storage is marked as used, and
        // lastWrite does not change.
        BindStorageBuffer(binding.buffer, binding.bindPoint, binding.counterBindPoint, false, true, false);
    }
    for (int i = 0; i < bindings.randomWriteCount; ++i)
    {
        const ComputeRandomWriteBinding& binding = bindings.randomWrites[i];
        // The sign bit tells images from buffers, and the remaining bits are the image unit. A
        // bind point with the bits 0x80000002 is negative and means image unit 2, while 2 means
        // storage binding point 2.
        if (binding.bindPoint < 0)
            BindImageTexture(binding.id, int(uint32_t(binding.bindPoint) & 0x7FFFFFFFu));
        else
            BindStorageBuffer(binding.id, binding.bindPoint, binding.counterBindPoint, false, false, true);
    }
}

// Without update the kernel's lists are made afresh; with update (the program was rebuilt) existing
// entries take their new bind points and buffers the program no longer has leave.
void ComputeGLES::ResolveResources(ComputeProgramHandle handle, ComputeKernelResources& kernel,
                                   ComputeProgramResources& shared, bool update)
{
    // Reflects the linked program into the kernel's own lists and into the records shared by the
    // kernels. The shared lists are only ever added to here.
    const ComputeProgramGLES* program = ProgramOf(handle);
    if (program == nullptr)
        return;
    if (!update)
    {
        kernel.buffers.clear();
        kernel.bufferKinds.clear();
        kernel.textures.clear();
        kernel.images.clear();
    }
    // Rebuilt in both modes, because it is filled again from the reflected blocks below. A program
    // with an invalid name leaves it empty.
    kernel.constantBuffers.clear();
    if (program->program == kGLInvalidName)
        return;
    m_Device.UseProgram(program->program, false, 0);
    const ComputeReflection reflection = ReflectComputeProgram(m_Device.Api(), program->program);

    // Uniforms are appended without comparing names, unlike the blocks that follow, because their
    // locations belong to the program just reflected.
    shared.uniforms.insert(shared.uniforms.end(), reflection.uniforms.begin(), reflection.uniforms.end());
    for (size_t i = 0; i < reflection.blocks.size(); ++i)
    {
        const ComputeConstantBufferLayout& block = reflection.blocks[i];
        // Kernels may declare the same constant buffer, so the shared layout is stored once per
        // name. The kernel still gets its own entry with the size its program reports.
        const bool known = std::any_of(shared.constantBuffers.begin(), shared.constantBuffers.end(),
                                       [&](const ComputeConstantBufferLayout& entry) { return entry.nameID == block.nameID; });
        if (!known)
            shared.constantBuffers.push_back(block);
        kernel.constantBuffers.push_back(ComputeKernelConstantBuffer{block.nameID, reflection.blockSizes[i]});
    }
    for (const ComputeKernelParam& texture : reflection.textures)
    {
        if (!update)
        {
            kernel.textures.push_back(texture);
            continue;
        }
        // On an update the name is looked up among the textures, then among the images. A name in
        // neither list is skipped, so an update never adds textures.
        ComputeKernelParam* entry = FindKernelParam(kernel.textures, texture.nameID);
        if (entry == nullptr)
            entry = FindKernelParam(kernel.images, texture.nameID);
        if (entry == nullptr)
            continue;
        entry->bindPoint = texture.bindPoint;
        // The stored sampler mode is replaced only when the texture has a valid unit.
        if (texture.bindPoint >= 0)
            entry->samplerMode = texture.samplerMode;
    }
    if (update)
    {
        // Runs from the back so that an erasure shifts only entries already visited. A forward
        // loop would skip the one after each erased buffer.
        for (size_t i = kernel.buffers.size(); i-- > 0;)
        {
            int32_t binding = 0;
            // Only the low 16 bits of the binding are stored on this path.
            if (ReflectionHasBuffer(reflection, kernel.buffers[i].nameID, binding))
                kernel.buffers[i].bindPoint = binding & 0xFFFF;
            else
            {
                kernel.buffers.erase(kernel.buffers.begin() + std::ptrdiff_t(i));
                // bufferKinds runs parallel to buffers, so the same index leaves both lists. The
                // size test covers a kinds list shorter than the buffer list.
                if (i < kernel.bufferKinds.size())
                    kernel.bufferKinds.erase(kernel.bufferKinds.begin() + std::ptrdiff_t(i));
            }
        }
    }
    else
        for (const ComputeKernelParam& buffer : reflection.buffers)
        {
            // Both lists grow together, which keeps the indices matched for the erasure above.
            // Every storage block is entered as structured.
            kernel.buffers.push_back(buffer);
            kernel.bufferKinds.push_back(kComputeBufferKindStructured);
        }
    for (const ComputeKernelParam& image : reflection.images)
    {
        if (!update)
            kernel.images.push_back(image);
        else if (ComputeKernelParam* entry = FindKernelParam(kernel.images, image.nameID))
            entry->bindPoint = image.bindPoint;
    }
}

// Expects UpdateResources and UpdateConstantBuffers to have bound the kernel's inputs already,
// since only the program is set here. x, y and z count work groups, not threads.
void ComputeGLES::Dispatch(ComputeProgramHandle handle, int x, int y, int z)
{
    const ComputeProgramGLES* program = ProgramOf(handle);
    // A program that did not link has nothing to run.
    if (program == nullptr || program->program == kGLInvalidName)
        return;
    m_Device.UseProgram(program->program, false, 0);
    // The mask must be set right before the barriers are issued, since that call puts it back to
    // the draw mask. The barriers in turn must precede the dispatch, or the kernel could read data
    // from before earlier shader writes.
    m_Mask = kBarrierMaskDispatch;
    IssuePendingBarriers();
    GL_CALL_ON(m_Device.Api(), glDispatchCompute)(GLuint(x), GLuint(y), GLuint(z));
}

// Draws with arguments taken from a compute buffer, so a kernel can decide the vertex and instance
// counts. An unknown id draws nothing and leaves the mask alone.
void ComputeGLES::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID id, uint32_t offset)
{
    ComputeBufferGLES* buffer = id != 0 ? FindBuffer(id) : nullptr;
    if (buffer == nullptr)
        return;
    // Has to be in place before any IssuePendingBarriers call made on the way to the draw, since
    // that call reads it and then resets it.
    m_Mask = kBarrierMaskIndirectDraw;
    m_Device.BeforeDrawCall();
    GLApi& api = m_Device.Api();
    // GL takes indirect arguments from the buffer bound at the time of the draw, with the offset
    // counted from its start.
    api.BindDrawIndirectBuffer(buffer->data->GetName());
    api.DrawArraysIndirect(int(topology), offset);
}

// ==== The device's slots
// =================================================================================================

void GfxDeviceGLES::SetComputeBufferData(ComputeBufferID id, const void* data, size_t size)
{
    // This slot and the others that forward to m_Compute add no checks of their own; null data,
    // unknown ids and missing compute support are handled there.
    m_Compute.SetBufferData(id, data, size);
}
void GfxDeviceGLES::GetComputeBufferData(ComputeBufferID id, void* destination, size_t size)
{
    m_Compute.GetBufferData(id, destination, size);
}
void GfxDeviceGLES::CopyComputeBufferCount(ComputeBufferID source, ComputeBufferID destination, uint32_t offset)
{
    m_Compute.CopyBufferCount(source, destination, offset);
}
void GfxDeviceGLES::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    m_Compute.SetRandomWriteTexture(index, texture);
}
void GfxDeviceGLES::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    m_Compute.SetRandomWriteBuffer(index, buffer);
}
void GfxDeviceGLES::ClearRandomWriteTargets()
{
    m_Compute.ClearRandomWriteTargets();
}
ComputeProgramHandle GfxDeviceGLES::CreateComputeProgram(const uint8_t* code, size_t size)
{
    return m_Compute.CreateProgram(code, size);
}
void GfxDeviceGLES::DestroyComputeProgram(ComputeProgramHandle& program)
{
    // The handle is passed on by reference, so the caller's variable becomes null.
    m_Compute.DestroyProgram(program);
}
void GfxDeviceGLES::ResolveComputeProgramResources(ComputeProgramHandle program, ComputeKernelResources& kernel,
                                                   ComputeProgramResources& shared, bool update)
{
    m_Compute.ResolveResources(program, kernel, shared, update);
}
void GfxDeviceGLES::CreateComputeConstantBuffers(int count, const uint32_t* sizes,
                                                 ComputeConstantBufferHandle* outBuffers)
{
    m_Compute.CreateConstantBuffers(count, sizes, outBuffers);
}
void GfxDeviceGLES::DestroyComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers)
{
    m_Compute.DestroyConstantBuffers(count, buffers);
}
void GfxDeviceGLES::CreateComputeBuffer(ComputeBufferID id, size_t count, size_t stride, uint32_t flags)
{
    m_Compute.CreateBuffer(id, count, stride, flags);
}
void GfxDeviceGLES::DestroyComputeBuffer(ComputeBufferID id)
{
    m_Compute.DestroyBuffer(id);
}
void GfxDeviceGLES::SetComputeUniform(ComputeProgramHandle program, const ComputeUniformDescription& uniform,
                                      size_t size, const void* data)
{
    m_Compute.SetUniform(program, uniform, size, data);
}
void GfxDeviceGLES::UpdateComputeConstantBuffers(int count, ComputeConstantBufferHandle* buffers, uint32_t dirtyMask,
                                                 const uint8_t* data, const uint32_t* sizes, const uint32_t* offsets,
                                                 const int* bindPoints)
{
    // The buffers array may come back with different handles, as a buffer still in flight is
    // exchanged. Callers must keep using the array and not copies of its entries.
    m_Compute.UpdateConstantBuffers(count, buffers, dirtyMask, data, sizes, offsets, bindPoints);
}
void GfxDeviceGLES::UpdateComputeResources(const ComputeResourceBindings& bindings)
{
    m_Compute.UpdateResources(bindings);
}
void GfxDeviceGLES::DispatchComputeProgram(ComputeProgramHandle program, int threadGroupsX, int threadGroupsY,
                                           int threadGroupsZ)
{
    m_Compute.Dispatch(program, threadGroupsX, threadGroupsY, threadGroupsZ);
}
void GfxDeviceGLES::DrawProcedural(GfxPrimitiveType topology, int vertexCount, int instanceCount)
{
    // Runs before the draw so that device state is applied first. This path needs no compute
    // buffer and goes straight to the API layer, starting at vertex 0.
    BeforeDrawCall();
    m_Api.DrawArrays(int(topology), 0, vertexCount, instanceCount);
}
void GfxDeviceGLES::DrawProceduralIndirect(GfxPrimitiveType topology, ComputeBufferID argumentBuffer,
                                           uint32_t argumentOffset)
{
    // BeforeDrawCall is not called here, because ComputeGLES calls it itself after choosing the
    // barrier mask.
    m_Compute.DrawProceduralIndirect(topology, argumentBuffer, argumentOffset);
}
