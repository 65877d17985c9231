// The resource, draw and blit operations of GLApi: draws and clears, textures and samplers, buffers,
// renderbuffers and framebuffers. They keep the state cache in step with what they send and use the
// translation tables; which entry point each uses is decided by the level and the capability record.
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/GfxDevice/GLES/GLApi.h"
#include "Runtime/GfxDevice/GLES/GLIncludes.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
// GL draws take a pointer parameter for the indices or the indirect arguments, but with a buffer
// bound GL reads its value as a byte offset into that buffer. The step through uintptr_t makes the
// integer pointer-sized before the cast, and the result must not be dereferenced on the CPU.
const void* ByteOffset(size_t offset)
{
    return reinterpret_cast<const void*>(static_cast<uintptr_t>(offset));
}

// Classifies by number range: 12 is compressed, 13 is not, 30 is again. Only the level-by-level
// path of AllocateTextureStorage asks this; the upload methods read the kCompressed flag of the
// format table instead, so a new compressed format has to be entered in both places.
bool IsCompressedFormat(int format)
{
    return (format >= 10 && format <= 12) || (format >= 30 && format <= 36) || (format >= 41 && format <= 59);
}
} // namespace

// ---- Draws and clears ------------------------------------------------------------------------------

void GLApi::DrawArrays(int topology, int first, int count, int instances)
{
    // While a program with tessellation stages is active, GL accepts no primitive mode but
    // GL_PATCHES, so the topology argument is ignored then. This relies on programHasTessellation
    // matching the program in use.
    GLenum mode = m_Cache.programHasTessellation ? GL_PATCHES : GetGLTopology(topology);
    // The instanced entry point is used from two instances upwards; counts of 0 and 1 both take
    // the plain draw.
    if (instances >= 2 && m_Caps->hasInstancing)
        GL_CALL(glDrawArraysInstanced)(mode, first, count, instances);
    else
        GL_CALL(glDrawArrays)(mode, first, count);
}

// Indices are 16-bit and come from the buffer bound as element array, so byteOffset counts bytes,
// not indices: to start at index 6 pass 12. The caller must have bound that buffer and the vertex
// attributes beforehand.
void GLApi::DrawElements(int topology, size_t byteOffset, int count, int baseVertex, int instances)
{
    GLenum mode = m_Cache.programHasTessellation ? GL_PATCHES : GetGLTopology(topology);
    bool instanced = instances >= 2 && m_Caps->hasInstancing;
    const void* indices = ByteOffset(byteOffset);
    // GL adds baseVertex to an index after fetching it, so index 3 with a base of 100 reads vertex
    // 103. A base of zero changes nothing and therefore takes the simpler calls, which do not
    // depend on this capability.
    if (baseVertex != 0 && m_Caps->hasBaseVertex)
    {
        if (instanced)
            GL_CALL(glDrawElementsInstancedBaseVertex)(mode, count, GL_UNSIGNED_SHORT, indices, instances,
                                                       baseVertex);
        else
            GL_CALL(glDrawElementsBaseVertex)(mode, count, GL_UNSIGNED_SHORT, indices, baseVertex);
    }
    else if (instanced)
        GL_CALL(glDrawElementsInstanced)(mode, count, GL_UNSIGNED_SHORT, indices, instances);
    else
        GL_CALL(glDrawElements)(mode, count, GL_UNSIGNED_SHORT, indices);
}

// Captures the output of one non-indexed draw starting at vertex 0. The same mode goes to the
// begin call and to the draw because GL rejects a draw whose primitives do not fit the active
// feedback; begin itself takes only points, lines or triangles. The feedback buffers and the
// program must already be bound.
void GLApi::DrawTransformFeedback(int topology, int count)
{
    GLenum mode = GetGLTopology(topology);
    GL_CALL(glBeginTransformFeedback)(mode);
    GL_CALL(glDrawArrays)(mode, 0, count);
    GL_CALL(glEndTransformFeedback)();
}

// The vertex and instance counts are not known on the CPU: GL reads them from the buffer bound to
// GL_DRAW_INDIRECT_BUFFER, at byteOffset. Binding that buffer is up to the caller.
void GLApi::DrawArraysIndirect(int topology, size_t byteOffset)
{
    GL_CALL(glDrawArraysIndirect)(GetGLTopology(topology), ByteOffset(byteOffset));
}

// Sets a clear value only for the buffers named in the mask, so the GL clear values of the others
// stay as they were. glClear obeys the scissor rectangle and the write masks, which are not
// touched here; a caller that wants the whole surface cleared must have set them accordingly.
void GLApi::Clear(uint32_t glBufferBits, const float color[4], float depth, int stencil)
{
    if (glBufferBits & GL_COLOR_BUFFER_BIT)
        GL_CALL(glClearColor)(color[0], color[1], color[2], color[3]);
    if (glBufferBits & GL_DEPTH_BUFFER_BIT)
    {
        // OpenGL ES has only the float form of this call, while older desktop contexts have only
        // the double one.
        if (m_Caps->hasClearDepthf)
            GL_CALL(glClearDepthf)(depth);
        else
            GL_CALL(glClearDepth)(static_cast<double>(depth));
    }
    if (glBufferBits & GL_STENCIL_BUFFER_BIT)
        GL_CALL(glClearStencil)(stencil);
    GL_CALL(glClear)(glBufferBits);
}

// ---- Textures ---------------------------------------------------------------------------------------

GLuint GLApi::GenTexture(int dimension)
{
    GLuint texture = 0;
    // glCreateTextures makes a real object with its target fixed at once, so direct state access
    // calls can use it without a bind. glGenTextures only reserves a name, which becomes a texture
    // of a certain target when it is first bound.
    if (m_Caps->dsaMode == kGLDSACore)
        GL_CALL(glCreateTextures)(TextureTarget(dimension), 1, &texture);
    else
        GL_CALL(glGenTextures)(1, &texture);
    return texture;
}

// Joins GenTexture and AllocateTextureStorage. The name is returned whatever the allocation
// reports, and the caller owns it until DeleteTexture.
GLuint GLApi::CreateTexture(int dimension, int levels, int format, bool sRGB, int samples, int width, int height,
                            int depth, bool generateMipmaps)
{
    GLuint texture = GenTexture(dimension);
    AllocateTextureStorage(texture, dimension, levels, format, sRGB, samples, width, height, depth, generateMipmaps);
    return texture;
}

// Immutable storage needs both the entry points and a format whose table entry carries kStorage.
// AllocateTextureStorage and UploadImage both ask here and must get the same answer: a texture
// allocated as immutable rejects glTexImage2D, and one without storage has nothing for a sub-image
// upload to write into.
bool GLApi::TextureStorageUsable(int format) const
{
    return m_Caps->hasTextureStorage && format >= 0 && format < kGLTextureFormatCount &&
           (m_Tables->textureFormat[format].flags & GLTextureFormatDesc::kStorage) != 0;
}

// Defines all levels of a texture and its initial sampling state, but supplies no pixels. It
// returns false, before any GL call, when the format is zero or negative, beyond the table, or has
// no sized format. With direct state access the texture is changed by name; otherwise it is bound
// to the active unit for the duration and the earlier binding is put back.
bool GLApi::AllocateTextureStorage(GLuint texture, int dimension, int levels, int format, bool sRGB, int samples,
                                   int width, int height, int depth, bool generateMipmaps)
{
    if (format <= 0 || format >= kGLTextureFormatCount || m_Tables->textureFormat[format].sizedFormat == kGLInvalidEnum)
        return false;
    const GLTextureFormatDesc& desc = m_Tables->textureFormat[format];
    // The sRGB variant changes only the internal format, so GL converts to linear on sampling;
    // pixel layout and type are the same for both.
    GLenum internalFormat = sRGB ? desc.uploadFormatSRGB : desc.uploadFormat;
    GLenum target = TextureTarget(dimension);
    bool multisample = samples >= 2 && m_Caps->hasMultisampleTextures;

    // These calls name the texture itself, so no binding changes and the state cache needs no
    // update.
    if (m_Caps->dsaMode != kGLDSANone)
    {
        if (dimension == 3 || dimension == 4)
            GL_CALL(glTextureStorage3D)(texture, levels, internalFormat, width, height, depth);
        else if (multisample)
            GL_CALL(glTextureStorage2DMultisample)(texture, samples, internalFormat, width, height, GL_TRUE);
        else
            GL_CALL(glTextureStorage2D)(texture, levels, internalFormat, width, height);
        GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_BASE_LEVEL, 0);
        // Level numbers start at 0, so a texture with 4 levels gets a maximum level of 3.
        if (m_Caps->hasTextureMaxLevel)
            GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_MAX_LEVEL, levels - 1);
        // The GL default minification filter reads mipmaps. A texture with a single level gets a
        // filter that does not, and one with more levels gets a mipmapped one.
        GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_MIN_FILTER,
                                     levels == 1 ? GL_NEAREST : GL_NEAREST_MIPMAP_NEAREST);
        GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        if (m_Caps->has3DTextures)
            GL_CALL(glTextureParameteri)(texture, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
        if (generateMipmaps)
            GL_CALL(glGenerateTextureMipmap)(texture);
        return true;
    }

    // Remembers what the cache says is bound on the active unit, since the calls below can reach
    // the texture only through a binding. The dimension is kept too because restoring needs the
    // right target.
    uint32_t unit = m_Cache.activeUnit;
    GLuint previousTexture = m_Cache.unitTexture[unit];
    int previousDimension = m_Cache.unitDimension[unit];
    BindTexture(texture, dimension);
    if (TextureStorageUsable(format))
    {
        if (dimension == 3 || dimension == 4)
            GL_CALL(glTexStorage3D)(target, levels, internalFormat, width, height, depth);
        else if (multisample)
            GL_CALL(glTexStorage2DMultisample)(target, samples, internalFormat, width, height, GL_TRUE);
        else
            GL_CALL(glTexStorage2D)(target, levels, internalFormat, width, height);
    }
    else
    {
        // Without immutable storage each level is defined by its own call. The null data pointer
        // reserves memory and leaves the contents undefined until an upload.
        for (int level = 0; level < levels; ++level)
        {
            // Halves the size per level and never goes below 1. For a 16 by 4 texture, level 3
            // gives 16 >> 3 = 2 wide, while 4 >> 3 = 0 is raised to 1 high; a size of 0 would
            // define an empty image.
            int w = width >> level > 1 ? width >> level : 1;
            int h = height >> level > 1 ? height >> level : 1;
            int d = depth >> level > 1 ? depth >> level : 1;
            if (IsCompressedFormat(format))
            {
                // A compressed 3D image without texture storage needs an entry point the table never
                // loads; this engine makes only 2D textures here.
                if (dimension != 2)
                    continue;
                // GL compares this byte count with the one it works out from the format and the
                // size, and raises an error if they differ, so it must be computed from the
                // clamped level size.
                size_t size = ComputeTextureImageSize(w, h, format) * static_cast<size_t>(d);
                GL_CALL(glCompressedTexImage2D)(target, level, internalFormat, w, h, 0, static_cast<GLsizei>(size),
                                                nullptr);
            }
            else if (dimension == 3 || dimension == 4)
                GL_CALL(glTexImage3D)(target, level, static_cast<GLint>(internalFormat), w, h, d, 0, desc.pixelFormat,
                                      desc.pixelType, nullptr);
            else
                GL_CALL(glTexImage2D)(target, level, static_cast<GLint>(internalFormat), w, h, 0, desc.pixelFormat,
                                      desc.pixelType, nullptr);
        }
    }
    // OpenGL ES 2 has no base level parameter and would raise GL_INVALID_ENUM.
    if (m_Caps->level != kGLLevelES2)
        GL_CALL(glTexParameteri)(target, GL_TEXTURE_BASE_LEVEL, 0);
    // Tells GL where the mip chain ends. A 256 by 256 texture with 3 levels would otherwise count
    // as incomplete for mipmapped filters, which expect levels down to 1 by 1.
    if (m_Caps->hasTextureMaxLevel)
        GL_CALL(glTexParameteri)(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
    if (generateMipmaps)
        GL_CALL(glGenerateMipmap)(target);
    // Gives the new texture known sampling values without mipmaps, anisotropy or bias. It acts on
    // the bound texture, so it has to come before the earlier binding is restored.
    SetSamplerParams(dimension, 0, 1, 0, false, 0.0f);
    BindTexture(previousTexture, previousDimension);
    return true;
}

// Changes the texture currently bound to the active unit for this dimension; no name is passed, so
// the caller must bind the right texture first. The state belongs to the texture object and stays
// with it after it is unbound. A sampler object bound to the same unit takes precedence over it.
void GLApi::SetSamplerParams(int dimension, int filter, int wrap, int anisotropy, bool mipmapped, float bias)
{
    GLenum target = TextureTarget(dimension);
    GLint glWrap = static_cast<GLint>(GetGLWrap(wrap));
    GL_CALL(glTexParameteri)(target, GL_TEXTURE_WRAP_S, glWrap);
    GL_CALL(glTexParameteri)(target, GL_TEXTURE_WRAP_T, glWrap);
    // The third wrap axis is an invalid parameter on OpenGL ES 2 without 3D textures.
    if (m_Caps->has3DTextures)
        GL_CALL(glTexParameteri)(target, GL_TEXTURE_WRAP_R, glWrap);
    if (target != GL_TEXTURE_2D_MULTISAMPLE)
    {
        GL_CALL(glTexParameteri)(target, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GetGLMagFilter(filter)));
        GL_CALL(glTexParameteri)(target, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GetGLMinFilter(filter, mipmapped)));
    }
    // Zero or a negative value leaves the anisotropy of the texture as it is. Larger requests are
    // held to the device limit: 16 on a device with a limit of 8 sends 8, as
    // GL_TEXTURE_MAX_ANISOTROPY_EXT does not promise support above it.
    if (anisotropy > 0 && m_Caps->hasAnisoFilter)
    {
        float value = static_cast<float>(anisotropy);
        GL_CALL(glTexParameterf)(target, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                                 value < m_Caps->maxAnisotropy ? value : m_Caps->maxAnisotropy);
    }
    // A bias stored in the texture exists only on desktop GL; on OpenGL ES the bias argument has
    // no effect here.
    if (IsGLLevelDesktop(m_Caps->level))
        GL_CALL(glTexParameterf)(target, GL_TEXTURE_LOD_BIAS, bias);
}

// Remaps the channels of the texture bound to the active unit, for instance to make a one-channel
// format read as another layout. The channels are set one by one because OpenGL ES lacks the
// combined GL_TEXTURE_SWIZZLE_RGBA parameter.
void GLApi::SetSwizzle(int dimension, int swizzleMode)
{
    GLenum target = TextureTarget(dimension);
    const uint32_t* swizzle = GetGLSwizzle(swizzleMode);
    const GLenum names[4] = {GL_TEXTURE_SWIZZLE_R, GL_TEXTURE_SWIZZLE_G, GL_TEXTURE_SWIZZLE_B, GL_TEXTURE_SWIZZLE_A};
    for (int i = 0; i < 4; ++i)
        GL_CALL(glTexParameteri)(target, names[i], static_cast<GLint>(swizzle[i]));
}

// Uploads one complete level into the texture the caller has bound. The target comes separately
// from the dimension, so a single cube face can be named. A format outside the table is ignored
// without an error, and so is an uncompressed 3D upload where neither texture storage nor 3D
// textures are available.
void GLApi::UploadImage(GLenum target, int dimension, int level, int format, bool sRGB, int width, int height,
                        int depth, size_t byteSize, const void* pixels)
{
    if (format <= 0 || format >= kGLTextureFormatCount)
        return;
    const GLTextureFormatDesc& desc = m_Tables->textureFormat[format];
    GLenum internalFormat = sRGB ? desc.uploadFormatSRGB : desc.uploadFormat;
    bool compressed = (desc.flags & GLTextureFormatDesc::kCompressed) != 0;
    GLsizei size = static_cast<GLsizei>(byteSize);
    // Immutable storage already has its levels, so the pixels are written into them at offset
    // zero. Otherwise the calls further down define the level anew, with its size and its pixels
    // together.
    if (TextureStorageUsable(format))
    {
        if (compressed)
            GL_CALL(glCompressedTexSubImage2D)(target, level, 0, 0, width, height, internalFormat, size, pixels);
        else if (dimension != 3)
            GL_CALL(glTexSubImage2D)(target, level, 0, 0, width, height, desc.pixelFormat, desc.pixelType, pixels);
        else
            GL_CALL(glTexSubImage3D)(target, level, 0, 0, 0, width, height, depth, desc.pixelFormat, desc.pixelType,
                                     pixels);
        return;
    }
    if (compressed)
        GL_CALL(glCompressedTexImage2D)(target, level, internalFormat, width, height, 0, size, pixels);
    else if (dimension != 3)
        GL_CALL(glTexImage2D)(target, level, static_cast<GLint>(internalFormat), width, height, 0, desc.pixelFormat,
                              desc.pixelType, pixels);
    else if (m_Caps->has3DTextures)
        GL_CALL(glTexImage3D)(target, level, static_cast<GLint>(internalFormat), width, height, depth, 0,
                              desc.pixelFormat, desc.pixelType, pixels);
}

// Replaces a rectangle, or a box for dimension 3, of a level that must already be allocated.
// Unlike UploadImage it takes the texture by name, binds it to the active unit itself and restores
// the earlier binding. For other dimensions z and depth are not used.
void GLApi::UploadSubImage(GLuint texture, int dimension, int level, int format, bool sRGB, int x, int y, int z,
                           int width, int height, int depth, size_t byteSize, const void* pixels)
{
    if (format <= 0 || format >= kGLTextureFormatCount)
        return;
    const GLTextureFormatDesc& desc = m_Tables->textureFormat[format];
    uint32_t unit = m_Cache.activeUnit;
    GLuint previousTexture = m_Cache.unitTexture[unit];
    int previousDimension = m_Cache.unitDimension[unit];
    BindTexture(texture, dimension);
    GLenum target = TextureTarget(dimension);
    // Compressed data can be replaced only in whole blocks. With 4 by 4 blocks an x of 8 is
    // accepted and 6 raises an error, and the width and height must be multiples of 4 unless they
    // reach the edge of the level. The format passed must be the one the level was created with,
    // hence the same sRGB choice.
    if (desc.flags & GLTextureFormatDesc::kCompressed)
        GL_CALL(glCompressedTexSubImage2D)(target, level, x, y, width, height,
                                           sRGB ? desc.uploadFormatSRGB : desc.uploadFormat,
                                           static_cast<GLsizei>(byteSize), pixels);
    else if (dimension != 3)
        GL_CALL(glTexSubImage2D)(target, level, x, y, width, height, desc.pixelFormat, desc.pixelType, pixels);
    else if (m_Caps->has3DTextures)
        GL_CALL(glTexSubImage3D)(target, level, x, y, z, width, height, depth, desc.pixelFormat, desc.pixelType,
                                 pixels);
    BindTexture(previousTexture, previousDimension);
}

// GL derives the smaller levels from the base level, so the base level must be uploaded before
// this call; whatever the smaller levels held is overwritten.
void GLApi::GenerateMipmaps(GLuint texture, int dimension)
{
    uint32_t unit = m_Cache.activeUnit;
    GLuint previousTexture = m_Cache.unitTexture[unit];
    int previousDimension = m_Cache.unitDimension[unit];
    BindTexture(texture, dimension);
    GL_CALL(glGenerateMipmap)(TextureTarget(dimension));
    BindTexture(previousTexture, previousDimension);
}

// Frees the texture and sets the caller's handle to kGLInvalidName, so deleting through the same
// variable again does nothing. Other copies of the name are not reset.
void GLApi::DeleteTexture(GLuint& texture)
{
    if (texture == 0 || texture == kGLInvalidName)
        return;
    uint32_t activeUnit = m_Cache.activeUnit;
    // The device may have more units than the cache has entries, or fewer, so the smaller number
    // bounds the loop.
    int units = m_Caps->maxTextureUnits < kGLMaxTextureUnits ? m_Caps->maxTextureUnits : kGLMaxTextureUnits;
    // GL may give a freed name to the next texture. If the cache still listed the old one on a
    // unit, binding the new texture there would look redundant and could be skipped, so these
    // records are cleared first.
    for (int unit = 0; unit < units; ++unit)
        if (m_Cache.unitTexture[unit] == texture)
            BindTextureOnUnit(static_cast<uint32_t>(unit), 0, m_Cache.unitDimension[unit]);
    // Unbinding on other units can move the active unit, so the one in use at the start is
    // selected again. A remembered value outside the cache's range is not sent.
    if (activeUnit < kGLMaxTextureUnits)
        SetActiveUnit(activeUnit);
    GL_CALL(glDeleteTextures)(1, &texture);
    texture = kGLInvalidName;
}

// Sampler state kept apart from textures: while bound to a unit, it replaces the sampling
// parameters of the texture there. The minification filter is asked for in its form without
// mipmaps. The caller owns the sampler and frees it with DeleteSampler.
GLuint GLApi::CreateSampler(int filter, int wrap, int anisotropy)
{
    GLuint sampler = 0;
    GL_CALL(glGenSamplers)(1, &sampler);
    GLint glWrap = static_cast<GLint>(GetGLWrap(wrap));
    GL_CALL(glSamplerParameteri)(sampler, GL_TEXTURE_WRAP_S, glWrap);
    GL_CALL(glSamplerParameteri)(sampler, GL_TEXTURE_WRAP_T, glWrap);
    if (m_Caps->has3DTextures)
        GL_CALL(glSamplerParameteri)(sampler, GL_TEXTURE_WRAP_R, glWrap);
    GL_CALL(glSamplerParameteri)(sampler, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(GetGLMagFilter(filter)));
    GL_CALL(glSamplerParameteri)(sampler, GL_TEXTURE_MIN_FILTER, static_cast<GLint>(GetGLMinFilter(filter, false)));
    if (anisotropy > 0 && m_Caps->hasAnisoFilter)
    {
        // The limit is cut down to a whole number because the request is an integer: a limit of
        // 16.0 allows a request of up to 16. A request of 0 leaves the GL default of 1.
        int limit = static_cast<int>(m_Caps->maxAnisotropy);
        GL_CALL(glSamplerParameteri)(sampler, GL_TEXTURE_MAX_ANISOTROPY_EXT, anisotropy < limit ? anisotropy : limit);
    }
    return sampler;
}

void GLApi::DeleteSampler(GLuint& sampler)
{
    if (sampler == 0 || sampler == kGLInvalidName)
        return;
    GL_CALL(glDeleteSamplers)(1, &sampler);
    sampler = kGLInvalidName;
}

// ---- Buffers ----------------------------------------------------------------------------------------

GLuint GLApi::CreateBuffer(int target, size_t size, const void* data, GLenum usage)
{
    GLuint buffer = 0;
    GLsizeiptr glSize = static_cast<GLsizeiptr>(size);
    // glCreateBuffers yields a complete object, so data can be stored by name and no binding
    // changes. The path below binds the buffer through BindBuffer and leaves it bound to the
    // target on return.
    if (m_Caps->dsaMode == kGLDSACore)
    {
        GL_CALL(glCreateBuffers)(1, &buffer);
        GL_CALL(glNamedBufferData)(buffer, glSize, data, usage);
        return buffer;
    }
    GL_CALL(glGenBuffers)(1, &buffer);
    // The "EXT" entry points need the name bound once before it names a buffer object.
    GLenum glTarget = BindBuffer(buffer, target);
    if (m_Caps->dsaMode == kGLDSAExt)
        GL_CALL(glNamedBufferData)(buffer, glSize, data, usage);
    else
        GL_CALL(glBufferData)(glTarget, glSize, data, usage);
    return buffer;
}

// Replaces the entire store of the buffer, so size and usage may differ from before and the old
// contents are gone even with null data. Where direct state access is available the target
// argument is not used.
void GLApi::BufferData(GLuint buffer, int target, size_t size, const void* data, GLenum usage)
{
    if (m_Caps->dsaMode != kGLDSANone)
    {
        GL_CALL(glNamedBufferData)(buffer, static_cast<GLsizeiptr>(size), data, usage);
        return;
    }
    GLenum glTarget = BindBuffer(buffer, target);
    GL_CALL(glBufferData)(glTarget, static_cast<GLsizeiptr>(size), data, usage);
    // On devices with this setting the target is left empty after the operation. Going through
    // BindBuffer rather than GL directly keeps the cached binding correct.
    if (m_Caps->unbindAfterData)
        BindBuffer(0, target);
}

// Overwrites part of the store and keeps its size. Offset plus size must lie inside what
// BufferData or CreateBuffer allocated; otherwise GL raises an error and writes nothing.
void GLApi::BufferSubData(GLuint buffer, int target, size_t offset, size_t size, const void* data)
{
    if (m_Caps->dsaMode != kGLDSANone)
    {
        GL_CALL(glNamedBufferSubData)(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
        return;
    }
    GLenum glTarget = BindBuffer(buffer, target);
    GL_CALL(glBufferSubData)(glTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(size), data);
    if (m_Caps->unbindAfterData)
        BindBuffer(0, target);
}

// Returns a pointer to the requested range, or null if GL could not map it. The pointer is good
// until UnmapBuffer, which has to come before GL uses the buffer again unless the mapping is
// persistent.
void* GLApi::MapBufferRange(GLuint buffer, int target, size_t offset, size_t length, uint32_t access)
{
    if (m_Caps->dsaMode != kGLDSANone)
        return GL_CALL(glMapNamedBufferRange)(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length),
                                              access);
    GLenum glTarget = BindBuffer(buffer, target);
    void* mapped =
        GL_CALL(glMapBufferRange)(glTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), access);
    // Unbinding does not end the mapping, since it belongs to the buffer object and not to the
    // target.
    if (m_Caps->unbindAfterData)
        BindBuffer(0, target);
    return mapped;
}

// Ends the mapping made by MapBufferRange; pointers from it are invalid afterwards. Without direct
// state access the buffer is bound again first, as it may have been unbound since it was mapped.
void GLApi::UnmapBuffer(GLuint buffer, int target)
{
    if (m_Caps->dsaMode != kGLDSANone)
    {
        GL_CALL(glUnmapNamedBuffer)(buffer);
        return;
    }
    GLenum glTarget = BindBuffer(buffer, target);
    GL_CALL(glUnmapBuffer)(glTarget);
    if (m_Caps->unbindAfterData)
        BindBuffer(0, target);
}

// Makes written bytes visible to GL while the buffer stays mapped; the mapping must have been made
// with GL_MAP_FLUSH_EXPLICIT_BIT. The offset counts from the start of the mapped range, not of the
// buffer: with a mapping at byte 256, an offset of 16 flushes from byte 272.
void GLApi::FlushMappedBufferRange(GLuint buffer, int target, size_t offset, size_t length)
{
    if (m_Caps->dsaMode != kGLDSANone)
    {
        GL_CALL(glFlushMappedNamedBufferRange)(buffer, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
        return;
    }
    GLenum glTarget = BindBuffer(buffer, target);
    GL_CALL(glFlushMappedBufferRange)(glTarget, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length));
    if (m_Caps->unbindAfterData)
        BindBuffer(0, target);
}

// Copies on the GL side without a trip through client memory. The two copy targets are used so
// that the vertex, index and other bindings stay untouched. If source and destination are the same
// buffer the two ranges must not overlap. Both buffers remain bound to the copy targets
// afterwards.
void GLApi::CopyBufferSubData(GLuint source, GLuint destination, size_t sourceOffset, size_t destinationOffset,
                              size_t size)
{
    BindBuffer(destination, kGLBufferCopyWrite);
    // The bind is skipped when the cache already shows the source here. While the cache is marked
    // invalid its entries prove nothing about GL, so the bind is sent regardless.
    if (!m_Cache.cacheValid || m_Cache.bufferBinding[kGLBufferCopyRead] != source)
    {
        m_Cache.bufferBinding[kGLBufferCopyRead] = source;
        GL_CALL(glBindBuffer)(GL_COPY_READ_BUFFER, source);
    }
    GL_CALL(glCopyBufferSubData)(GL_COPY_READ_BUFFER, GL_COPY_WRITE_BUFFER, static_cast<GLintptr>(sourceOffset),
                                 static_cast<GLintptr>(destinationOffset), static_cast<GLsizeiptr>(size));
}

// Removes a buffer from every binding the cache records for it, in GL and in the cache together,
// so that neither refers to the name once it is deleted and perhaps reused. DeleteBuffer calls
// this while the name is still valid, and lets neither 0 nor kGLInvalidName through.
void GLApi::UnbindBufferEverywhere(GLuint buffer)
{
    GLuint* bindings = m_Cache.bufferBinding;
    // Sends an unbind only where the cached binding is this buffer, so other buffers stay bound.
    auto unbind = [&](int target, GLenum glTarget)
    {
        if (bindings[target] != buffer)
            return;
        bindings[target] = 0;
        GL_CALL(glBindBuffer)(glTarget, 0);
    };
    unbind(kGLBufferArray, GL_ARRAY_BUFFER);
    // GL drops a deleted buffer from the attributes; a new buffer given the same name must be bound
    // again, so records of the old one are forgotten.
    for (GLVertexAttribute& attribute : m_Cache.attribute)
        if (attribute.buffer == buffer)
        {
            attribute = GLVertexAttribute{};
            // The version moves with each forgotten record, so a change of the attribute records
            // can be noticed without comparing them all.
            ++m_Cache.attributeVersion;
        }
    // The element array binding is part of the vertex array object in GL, so dropping it also
    // changes the vertex input and has to be flagged as such.
    if (bindings[kGLBufferElementArray] == buffer)
    {
        unbind(kGLBufferElementArray, GL_ELEMENT_ARRAY_BUFFER);
        MarkVertexInputDirty();
    }
    // The targets from here on exist only with certain features. Naming one on a context without
    // it would raise GL_INVALID_ENUM, so each is guarded by its capability.
    if (m_Caps->hasQueryBuffer)
        unbind(kGLBufferQuery, GL_QUERY_BUFFER);
    if (m_Caps->hasIndirectParameters)
        unbind(kGLBufferParameter, GL_PARAMETER_BUFFER_ARB);
    if (m_Caps->hasCopyBuffer)
    {
        unbind(kGLBufferCopyRead, GL_COPY_READ_BUFFER);
        unbind(kGLBufferCopyWrite, GL_COPY_WRITE_BUFFER);
    }
    if (m_Caps->hasComputeShaders)
        unbind(kGLBufferDispatchIndirect, GL_DISPATCH_INDIRECT_BUFFER);
    if (m_Caps->hasDrawIndirect)
        unbind(kGLBufferDrawIndirect, GL_DRAW_INDIRECT_BUFFER);
    // Indexed targets can hold the same buffer in several slots, so the whole array is searched
    // without stopping at the first match. No capability is tested: a slot matches only if this
    // buffer was recorded there.
    auto unbindIndexed = [&](GLuint* cache, int count, GLenum glTarget)
    {
        for (int i = 0; i < count; ++i)
            if (cache[i] == buffer)
            {
                cache[i] = 0;
                GL_CALL(glBindBufferBase)(glTarget, static_cast<GLuint>(i), 0);
            }
    };
    unbindIndexed(m_Cache.uniformBufferBinding, kGLMaxUniformBufferBindings, GL_UNIFORM_BUFFER);
    unbindIndexed(m_Cache.feedbackBufferBinding, kGLMaxFeedbackBufferBindings, GL_TRANSFORM_FEEDBACK_BUFFER);
    unbindIndexed(m_Cache.storageBufferBinding, kGLMaxStorageBufferBindings, GL_SHADER_STORAGE_BUFFER);
    unbindIndexed(m_Cache.atomicBufferBinding, kGLMaxAtomicBufferBindings, GL_ATOMIC_COUNTER_BUFFER);
}

// The order matters: bindings are cleared first, then the name is given back to GL, then the
// caller's handle is made invalid so that a second call does nothing.
void GLApi::DeleteBuffer(GLuint& buffer)
{
    if (buffer == 0 || buffer == kGLInvalidName)
        return;
    UnbindBufferEverywhere(buffer);
    GL_CALL(glDeleteBuffers)(1, &buffer);
    buffer = kGLInvalidName;
}

GLuint GLApi::GenVertexArray()
{
    GLuint vertexArray = 0;
    GL_CALL(glGenVertexArrays)(1, &vertexArray);
    return vertexArray;
}

void GLApi::DeleteVertexArray(GLuint& vertexArray)
{
    if (vertexArray == 0)
        return;
    // Deleting the bound vertex array makes GL fall back to object 0. Storing kGLInvalidName,
    // which matches no real object, prevents the next bind from being taken as redundant.
    if (m_Cache.vertexArray == vertexArray)
        m_Cache.vertexArray = kGLInvalidName;
    GL_CALL(glDeleteVertexArrays)(1, &vertexArray);
    // The handle goes back to 0 here, not to kGLInvalidName as with the other objects, and 0 is
    // also the only value the check at the top turns away.
    vertexArray = 0;
}

// ---- Renderbuffers and framebuffers ---------------------------------------------------------------------

GLuint GLApi::CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height)
{
    GLuint renderbuffer = 0;
    // One sample means an ordinary renderbuffer. A higher count also falls back to a
    // single-sampled one where multisampling is not available, so callers cannot assume they got
    // the samples they asked for.
    bool multisample = samples > 1 && m_Caps->hasMultisampleRenderbuffers;
    if (m_Caps->dsaMode == kGLDSACore)
    {
        GL_CALL(glCreateRenderbuffers)(1, &renderbuffer);
        if (multisample)
            GL_CALL(glNamedRenderbufferStorageMultisample)(renderbuffer, samples, internalFormat, width, height);
        else
            GL_CALL(glNamedRenderbufferStorage)(renderbuffer, internalFormat, width, height);
        return renderbuffer;
    }
    GL_CALL(glGenRenderbuffers)(1, &renderbuffer);
    // A name from glGenRenderbuffers becomes an object only when first bound. That is why the bind
    // also comes before the calls by name in the branch below.
    GL_CALL(glBindRenderbuffer)(GL_RENDERBUFFER, renderbuffer);
    if (m_Caps->dsaMode == kGLDSAExt)
    {
        if (multisample)
            GL_CALL(glNamedRenderbufferStorageMultisample)(renderbuffer, samples, internalFormat, width, height);
        else
            GL_CALL(glNamedRenderbufferStorage)(renderbuffer, internalFormat, width, height);
    }
    else if (multisample)
        GL_CALL(glRenderbufferStorageMultisample)(GL_RENDERBUFFER, samples, internalFormat, width, height);
    else
        GL_CALL(glRenderbufferStorage)(GL_RENDERBUFFER, internalFormat, width, height);
    GL_CALL(glBindRenderbuffer)(GL_RENDERBUFFER, 0);
    return renderbuffer;
}

void GLApi::DeleteRenderbuffer(GLuint& renderbuffer)
{
    if (renderbuffer == 0 || renderbuffer == kGLInvalidName)
        return;
    GL_CALL(glBindRenderbuffer)(GL_RENDERBUFFER, 0);
    GL_CALL(glDeleteRenderbuffers)(1, &renderbuffer);
    renderbuffer = kGLInvalidName;
}

// Slot 0 of the cache is the draw framebuffer and slot 1 the read framebuffer. GL falls back to
// framebuffer 0 by itself when a bound one is deleted; rebinding explicitly beforehand brings the
// cache to the same state. The attached textures and renderbuffers are not deleted.
void GLApi::DeleteFramebuffer(GLuint& framebuffer)
{
    if (framebuffer == 0 || framebuffer == kGLInvalidName)
        return;
    if (m_Cache.framebuffer[0] == framebuffer)
        BindFramebuffer(0, 0);
    if (m_Cache.framebuffer[1] == framebuffer)
        BindFramebuffer(1, 0);
    GL_CALL(glDeleteFramebuffers)(1, &framebuffer);
    framebuffer = kGLInvalidName;
}

void GLApi::SetDrawBuffers(int count, const GLenum* buffers)
{
    // glDrawBuffer exists only on desktop GL, and it also takes names such as GL_FRONT that
    // glDrawBuffers refuses. OpenGL ES gets the list form even for a single buffer.
    if (count == 1 && IsGLLevelDesktop(m_Caps->level))
        GL_CALL(glDrawBuffer)(buffers[0]);
    else
        GL_CALL(glDrawBuffers)(count, buffers);
}

// Describes the framebuffer bound at the time of the call, so the caller must bind the one it is
// interested in. Fields whose capability is missing are not queried and stay 0.
GLFramebufferBits GLApi::GetFramebufferBits()
{
    GLFramebufferBits bits = {};
    bits.red = GetInteger(GL_RED_BITS);
    bits.green = GetInteger(GL_GREEN_BITS);
    bits.blue = GetInteger(GL_BLUE_BITS);
    bits.alpha = GetInteger(GL_ALPHA_BITS);
    bits.depth = GetInteger(GL_DEPTH_BITS);
    if (m_Caps->hasPackedDepthStencil)
        bits.stencil = GetInteger(GL_STENCIL_BITS);
    if (m_Caps->hasMultisampleRenderbuffers)
    {
        bits.samples = GetInteger(GL_SAMPLES);
        bits.sampleBuffers = GetInteger(GL_SAMPLE_BUFFERS);
    }
    if (m_Caps->hasCoverageSample)
    {
        bits.coverageBuffers = GetInteger(GL_COVERAGE_BUFFERS_NV);
        bits.coverageSamples = GetInteger(GL_COVERAGE_SAMPLES_NV);
    }
    return bits;
}

namespace
{
const char* FramebufferStatusName(GLenum status)
{
    switch (status)
    {
    case GL_FRAMEBUFFER_INCOMPLETE_ATTACHMENT: return "INCOMPLETE_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_MISSING_ATTACHMENT: return "INCOMPLETE_MISSING_ATTACHMENT";
    case GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS: return "INCOMPLETE_DIMENSIONS";
    case GL_FRAMEBUFFER_INCOMPLETE_FORMATS: return "INCOMPLETE_FORMATS";
    case GL_FRAMEBUFFER_INCOMPLETE_DRAW_BUFFER: return "INCOMPLETE_DRAW_BUFFER";
    case GL_FRAMEBUFFER_INCOMPLETE_READ_BUFFER: return "INCOMPLETE_READ_BUFFER";
    case GL_FRAMEBUFFER_UNSUPPORTED: return "UNSUPPORTED";
    default: return "unknown error"; // 0x8CD8 among them
    }
}

// Used for the log text only. Any other type, such as GL_FRAMEBUFFER_DEFAULT for the window's own
// buffers, is also printed as GL_NONE.
const char* AttachmentTypeName(GLint type)
{
    if (type == GL_RENDERBUFFER)
        return "GL_RENDERBUFFER";
    if (type == GL_TEXTURE)
        return "GL_TEXTURE";
    return "GL_NONE";
}
} // namespace

// Returns true only for a complete framebuffer. Bit 0 of reportFlags asks for a detailed log on
// failure; the other bits are not read.
bool GLApi::CheckFramebufferStatus(GLuint framebuffer, uint32_t reportFlags)
{
    GLenum status;
    if (m_Caps->dsaMode != kGLDSANone)
        status = GL_CALL(glCheckNamedFramebufferStatus)(framebuffer, GL_FRAMEBUFFER);
    else
    {
        // Without direct state access the framebuffer has to be bound to be checked. The report is
        // written before the earlier one is restored, because its queries read whatever is bound
        // to GL_FRAMEBUFFER.
        GLuint previous = m_Cache.framebuffer[0];
        BindFramebuffer(0, framebuffer);
        status = GL_CALL(glCheckFramebufferStatus)(GL_FRAMEBUFFER);
        if (status != GL_FRAMEBUFFER_COMPLETE && (reportFlags & 1u) != 0)
            LogFramebufferReport(framebuffer, status);
        BindFramebuffer(0, previous);
        return status == GL_FRAMEBUFFER_COMPLETE;
    }
    if (status != GL_FRAMEBUFFER_COMPLETE && (reportFlags & 1u) != 0)
        LogFramebufferReport(framebuffer, status);
    return status == GL_FRAMEBUFFER_COMPLETE;
}

// Builds a single log message from the status and the attachments found. Without direct state
// access the framebuffer must be bound for drawing, as CheckFramebufferStatus arranges.
void GLApi::LogFramebufferReport(GLuint framebuffer, GLenum status)
{
    auto query = [&](GLenum attachment, GLenum parameter)
    {
        // Starting from 0 means that a query GL rejects reads as no attachment.
        GLint value = 0;
        if (m_Caps->dsaMode != kGLDSANone)
            GL_CALL(glGetNamedFramebufferAttachmentParameteriv)(framebuffer, attachment, parameter, &value);
        else
            GL_CALL(glGetFramebufferAttachmentParameteriv)(GL_FRAMEBUFFER, attachment, parameter, &value);
        return value;
    };
    EngineString report;
    char line[256];
    std::snprintf(line, sizeof(line), "OPENGL ERROR, framebuffer fail: %s\nDetailed description:\n",
                  FramebufferStatusName(status));
    report += line;
    auto describe = [&](GLenum attachment, const char* name)
    {
        // An object name of 0 means nothing is attached, so that point is left out. Texture 7 on
        // the first color point gives the line "GL_COLOR_ATTACHMENT0 Type:GL_TEXTURE Value:7".
        GLint object = query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME);
        if (object == 0)
            return;
        GLint type = query(attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE);
        std::snprintf(line, sizeof(line), "%s Type:%s Value:%d\n", name, AttachmentTypeName(type), object);
        report += line;
    };
    for (int i = 0; i < m_Caps->maxMRTs; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "GL_COLOR_ATTACHMENT%d", i);
        describe(GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), name);
    }
    describe(GL_DEPTH_ATTACHMENT, "GL_DEPTH_ATTACHMENT");
    describe(GL_STENCIL_ATTACHMENT, "GL_STENCIL_ATTACHMENT");
    LogMessageWithSource(report.c_str(), 0, __FILE__, __LINE__, kLogError, 0);
}

// Copies a rectangle between framebuffers, resolving multisampled sources and scaling where the
// sizes differ. The intermediate framebuffer is used only for a scaled resolve done in two passes;
// it must then be single-sampled and cover the source rectangle at its original coordinates.
// Otherwise 0 may be passed for it. The framebuffer bindings of the caller are the same
// afterwards.
void GLApi::BlitFramebuffer(GLuint source, int readBufferIndex, GLuint destination, GLuint intermediate, int sourceX,
                            int sourceY, int sourceWidth, int sourceHeight, int destinationX, int destinationY,
                            int destinationWidth, int destinationHeight, int bitsIndex)
{
    bool scaled = destinationWidth != sourceWidth || destinationHeight != sourceHeight;
    GLuint rememberedDraw = m_Cache.framebuffer[0];
    GLuint rememberedRead = m_Cache.framebuffer[1];
    GLint samples = 0;
    if (m_Caps->dsaMode == kGLDSACore)
        GL_CALL(glGetNamedFramebufferParameteriv)(source, GL_SAMPLES, &samples);
    else
    {
        // GL_SAMPLES describes the draw framebuffer, so the source is bound to slot 0 just for
        // this query; the destination or the intermediate replaces it before the blit.
        BindFramebuffer(0, source);
        GL_CALL(glGetIntegerv)(GL_SAMPLES, &samples);
    }
    bool multisampled = samples > 0;
    // Equal sizes need no filtering and copy texels exactly. The scaled resolve filter comes from
    // an extension and is used only where hasScaledMultisampleBlit holds, as the two-pass route
    // chooses its own filters.
    GLenum filter = scaled && multisampled ? GL_SCALED_RESOLVE_NICEST_EXT : (scaled ? GL_LINEAR : GL_NEAREST);
    GLbitfield mask = GetGLBlitBufferBits(bitsIndex);
    // A plain GL blit from a multisampled source requires both rectangles to have the same size.
    // Going from 1920x1080 with 4 samples to 960x540 therefore first resolves at 1920x1080 into
    // the intermediate, then scales that down with linear filtering.
    bool twoPass = scaled && multisampled && !m_Caps->hasScaledMultisampleBlit;
    // Blits take corners instead of sizes, with the far corner excluded: x 10 and width 100 become
    // 10 and 110.
    const int sx0 = sourceX, sy0 = sourceY, sx1 = sourceX + sourceWidth, sy1 = sourceY + sourceHeight;
    const int dx0 = destinationX, dy0 = destinationY, dx1 = destinationX + destinationWidth,
              dy1 = destinationY + destinationHeight;
    // Framebuffer 0 has no color attachments, so index 2 replaces the caller's index for it. An
    // index of 1 leaves the read buffer of the source as it is in both paths below.
    GLenum readBuffer = GetGLReadDrawBuffer(source == 0 ? 2 : readBufferIndex);

    if (m_Caps->dsaMode == kGLDSACore)
    {
        if (readBufferIndex != 1)
            GL_CALL(glNamedFramebufferReadBuffer)(source, readBuffer);
        if (twoPass)
        {
            GL_CALL(glBlitNamedFramebuffer)(source, intermediate, sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask,
                                            GL_NEAREST);
            GL_CALL(glBlitNamedFramebuffer)(intermediate, destination, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask,
                                            GL_LINEAR);
        }
        else
            GL_CALL(glBlitNamedFramebuffer)(source, destination, sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
        return;
    }

    GLint previousReadBuffer = 0;
    // The read buffer is state of the individual framebuffer. This value belongs to the one bound
    // for reading before, so it must be queried before the source is bound.
    GL_CALL(glGetIntegerv)(GL_READ_BUFFER, &previousReadBuffer);
    BindFramebuffer(1, source);
    if (readBufferIndex != 1)
        GL_CALL(glReadBuffer)(readBuffer);
    if (twoPass)
    {
        BindFramebuffer(0, intermediate);
        GL_CALL(glBlitFramebuffer)(sx0, sy0, sx1, sy1, sx0, sy0, sx1, sy1, mask, GL_NEAREST);
        // The result of the first pass becomes the source of the second, so the intermediate moves
        // from the draw slot to the read slot.
        BindFramebuffer(1, intermediate);
        BindFramebuffer(0, destination);
        GL_CALL(glBlitFramebuffer)(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, GL_LINEAR);
    }
    else
    {
        BindFramebuffer(0, destination);
        GL_CALL(glBlitFramebuffer)(sx0, sy0, sx1, sy1, dx0, dy0, dx1, dy1, mask, filter);
    }
    // The earlier read framebuffer has to be bound again before its read buffer is set, or the
    // value would land on the source or the intermediate.
    BindFramebuffer(1, rememberedRead);
    if (readBufferIndex != 1)
        GL_CALL(glReadBuffer)(static_cast<GLenum>(previousReadBuffer));
    BindFramebuffer(0, rememberedDraw);
}

// Copies the area from the origin at its original size, so BlitFramebuffer never scales here and
// gets 0 as its intermediate. Without multisampled renderbuffers this is a plain copy, and where
// blits are missing as well nothing is sent.
void GLApi::ResolveFramebuffer(GLuint source, int readBufferIndex, GLuint destination, int width, int height,
                               int bitsIndex)
{
    if (m_Caps->hasMultisampleRenderbuffers)
    {
        GLuint rememberedDraw = m_Cache.framebuffer[0];
        GLuint rememberedRead = m_Cache.framebuffer[1];
        // The APPLE resolve takes no arguments and works from the bound read framebuffer to the
        // bound draw framebuffer, so both have to be in place before it.
        BindFramebuffer(1, source);
        BindFramebuffer(0, destination);
        GLint samples = 0;
        GL_CALL(glGetIntegerv)(GL_SAMPLES, &samples);
        // The APPLE resolve exists only where its extension does; OpenGL ES 3 resolves by a blit.
        if (samples != 0 && m_Entries[kGL_glResolveMultisampleFramebufferAPPLE] != nullptr)
            GL_CALL(glResolveMultisampleFramebufferAPPLE)();
        else
            BlitFramebuffer(source, readBufferIndex, destination, 0, 0, 0, width, height, 0, 0, width, height,
                            bitsIndex);
        // Both bindings are put back whichever route was taken, since the binds above changed them
        // before BlitFramebuffer could remember the caller's.
        BindFramebuffer(1, rememberedRead);
        BindFramebuffer(0, rememberedDraw);
    }
    else if (m_Caps->hasFramebufferBlit)
        BlitFramebuffer(source, readBufferIndex, destination, 0, 0, 0, width, height, 0, 0, width, height, bitsIndex);
}
