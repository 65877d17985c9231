#pragma once
// GLApi: the one object through which every GL call of the engine goes. It holds
//   - the entry-point table, filled once when the OpenGL ES device initialises by looking every
//     entry point up by name (LookUpGLSymbol); the engine never calls GL through the linker;
//   - the state cache, which keeps redundant binds, enables and program switches away from the
//     driver (GLStateCache below), and ResetStateCache, which brings GL and cache to one known state;
//   - the translation tables (GLTranslationTables.h) built from the capability record;
//   - the resource, draw and blit operations, which keep the cache in step with what they send.
// One GLApi is embedded in the OpenGL ES device; CurrentGLApi designates it for the GL-side code
// (buffers, render surfaces, programs, capabilities) that has no device at hand.
//
// Which entry point an operation calls is decided by the level and the capability flags
// (GraphicsCapsGLES), never by testing a slot for null; a call through a slot the lookup left empty
// stops the program with the slot's name (a programming error: a flag was set without its entry
// points).
//
// Threads: only the thread that owns the GL context uses a GLApi. Every operation costs one or two
// integer compares when the cache filters it, one driver call otherwise.
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/GfxDevice/GLES/GLEntryPoints.h"
#include "Runtime/GfxDevice/GLES/GLTranslationTables.h"
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

typedef unsigned int GLuint;
typedef unsigned int GLenum;

// All bits set: a deleted or never-made GL name, and a cache entry that matches no real value.
constexpr uint32_t kGLInvalidName = 0xFFFFFFFFu;

enum
{
    kGLMaxTextureUnits = 32,
    kGLMaxVertexAttributes = 11,
    kGLMaxUniformBufferBindings = 64,
    kGLMaxFeedbackBufferBindings = 4,
    kGLMaxStorageBufferBindings = 24,
    kGLMaxAtomicBufferBindings = 8,
};

// Vertex attribute kinds of SetVertexAttribute.
enum GLAttributeKind : int32_t
{
    kGLAttributeFloat = 0,
    kGLAttributeNormalized = 1,
    kGLAttributeInteger = 2,
    kGLAttributeDouble = 3, // 64-bit components: not supported, the table has no entry point for it
};

// One cached vertex attribute, compared as six 32-bit words.
struct GLVertexAttribute
{
    uint64_t offset;
    uint32_t stride;
    uint32_t buffer;
    uint32_t key; // GetGLVertexAttributeKey
    uint32_t padding;
};
static_assert(sizeof(GLVertexAttribute) == 24, "six 32-bit words");

// The shadow of the GL state the engine changes most often. Trusted only while cacheValid is true.
struct GLStateCache
{
    GLuint currentProgram = 0;
    bool programHasTessellation = false; // every draw then uses GL_PATCHES
    GLuint framebuffer[2] = {0, 0}; // draw, read
    GLuint bufferBinding[kGLBufferTargetCount] = {};
    GLuint uniformBufferBinding[kGLMaxUniformBufferBindings] = {};
    GLuint feedbackBufferBinding[kGLMaxFeedbackBufferBindings] = {};
    GLuint storageBufferBinding[kGLMaxStorageBufferBindings] = {};
    GLuint atomicBufferBinding[kGLMaxAtomicBufferBindings] = {};
    GLuint vertexArray = 0;
    GLVertexAttribute attribute[kGLMaxVertexAttributes] = {};
    GLuint contextVertexArray = 0;
    uint32_t enabledAttributes = 0;
    uint32_t attributeVersion = 0; // moves whenever the attribute bindings above may have changed
    int32_t cullMode = 0;
    uint32_t patchVertices = 0;
    const GLStencilState* stencilState = nullptr;
    int32_t stencilRef = 0;
    uint64_t enabledCaps = 0;
    bool wireframe = false;
    uint32_t activeUnit = 0;
    GLuint unitTexture[kGLMaxTextureUnits] = {};
    int32_t unitDimension[kGLMaxTextureUnits];
    GLuint unitSampler[kGLMaxTextureUnits] = {};
    void* context = nullptr; // the platform GL context the cache belongs to
    bool cacheValid = false;

    GLStateCache()
    {
        for (int32_t& dimension : unitDimension)
            dimension = 2;
    }
};

// The answer of GetFramebufferBits; zero where not queried.
struct GLFramebufferBits
{
    int32_t red, green, blue, alpha, depth, stencil;
    int32_t samples, sampleBuffers, coverageBuffers, coverageSamples;
};

// Capability detection, run by Init between the table fill and the translation tables (it lives
// with the capability record; a null step is skipped).
struct GLCapabilityDetection
{
    void (*detect)(class GLApi& api, GraphicsCapsGLES& caps) = nullptr;
    void (*detectRenderTextureFormats)(class GLApi& api, GraphicsCapsGLES& caps) = nullptr;
};

class GLApi
{
public:
    // Zeroes the table, clears the cache, records the current GL context. caps is the record the
    // operations test (the process-wide one by default; tests pass their own).
    explicit GLApi(GraphicsCapsGLES& caps = GetGraphicsCapsGLES());
    ~GLApi();
    GLApi(const GLApi&) = delete;
    GLApi& operator=(const GLApi&) = delete;

    // ---- Entry points and extensions ----------------------------------------------------------
    // In this order: record the current context, become CurrentGLApi, store level in the capability
    // record, fill the table, detect capabilities, build the translation tables (the parts fixed
    // per process from the first device's record), detect render-texture formats.
    void Init(int level, const GLCapabilityDetection& detection = GLCapabilityDetection());
    // Fills the table by the fixed lookup order and fallbacks (GLEntryPointTable.cpp).
    void FillGLEntryPointTable(int level);
    // False for every name under "-no-extensions". Level 1 searches GL_EXTENSIONS for name followed
    // by a space or the end; other levels compare with each indexed extension name.
    bool IsGLExtensionAvailable(const char* name);
    // Level 1: GL_EXTENSIONS as the driver gives it; else every indexed name after one space.
    EngineString GetExtensionString();
    // 0 vendor, 1 renderer, 2 version; "" when the driver answers null.
    const char* GetString(int which);
    int GetInteger(GLenum name);
    // The slot's entry point, null when the lookup left it empty.
    void* Entry(GLEntryPoint slot) const { return m_Entries[slot]; }
    // The slot's entry point for a call; stops the program naming the slot when it is empty.
    void* Slot(GLEntryPoint slot) const;
    // Builds the translation tables for this object only (Init uses the per-process parts).
    void BuildTranslationTables(int level);

    // ---- Shaders and programs -------------------------------------------------------------------
    GLuint CompileShader(int stage, const char* source); // GLShaderStage; not checked here
    // True when compiled. Otherwise prints the source and the info log to the console (or logs
    // "GLSL compilation failed, no infolog provided"), deletes the shader and sets it invalid.
    bool CheckShader(GLuint& shader);
    // Creates a program and attaches each non-zero shader in argument order.
    GLuint CreateProgram(GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry,
                         GLuint fragment);
    GLuint CreateProgramFromOneShader(GLuint shader); // attaches and links (compute programs)
    void LinkProgram(GLuint program);
    // True when linked. Otherwise logs the link error, deletes the program and sets it invalid.
    bool CheckProgram(GLuint& program);
    // Nothing for 0 or kGLInvalidName; the name becomes kGLInvalidName.
    void DeleteShader(GLuint& shader);
    // Leaves the program first when it is the current one.
    void DeleteProgram(GLuint& program);
    // Object labels (type: the engine's label object index 0..10), only with hasDebugLabel.
    void SetObjectLabel(int type, GLuint name, int length, const char* label);
    void GetObjectLabel(int type, GLuint name, int bufferSize, int* length, char* label);

    // ---- Cached state (a call is skipped when the cache is valid and already holds the value) ----
    void Enable(int cap); // GLEnableCap
    void Disable(int cap);
    void UseProgram(GLuint program, bool hasTessellation);
    // which 0 draw, 1 read. Skips whenever the cached value equals the request, valid or not; with
    // a single framebuffer target (no multisample resolve) both entries take the value.
    bool BindFramebuffer(int which, GLuint framebuffer);
    GLuint GetFramebuffer(int which) const { return m_Cache.framebuffer[which]; }
    void SetActiveUnit(uint32_t unit);
    void BindTexture(GLuint texture, int dimension); // on the active unit
    // SetActiveUnit then BindTexture: the unit is active afterwards, so the uploads and parameter
    // calls that follow act on this texture.
    void BindTextureOnUnit(uint32_t unit, GLuint texture, int dimension);
    // Drawing's bind: nothing at all when the unit already holds the texture, so another unit may
    // stay active; never follow it with calls on the bound texture.
    void BindTextureForDraw(uint32_t unit, GLuint texture, int dimension);
    void BindSampler(uint32_t unit, GLuint sampler);
    // Without real buffer targets the target becomes the record's dataBufferTarget. Returns the GL
    // target used.
    GLenum BindBuffer(GLuint buffer, int target);
    // Also marks the device's vertex input for rebinding.
    void BindElementArrayBuffer(GLuint buffer);
    void BindDrawIndirectBuffer(GLuint buffer);
    void BindUniformBuffer(int index, GLuint buffer);
    void BindFeedbackBuffer(int index, GLuint buffer);
    void BindStorageBuffer(int index, GLuint buffer);
    void BindAtomicCounterBuffer(int index, GLuint buffer);
    void BindVertexArray(GLuint vertexArray);
    // index below 11; kind GLAttributeKind; typeIndex into the vertex-type table.
    void SetVertexAttribute(int index, GLuint buffer, int kind, int components, int typeIndex, int stride,
                            uint64_t offset);
    void DisableVertexAttribute(int index);
    void SetPatchVertices(uint32_t count);
    // Skips when the state object and the reference equal the cached pair, valid or not.
    void SetStencilState(const GLStencilState* state, int reference);
    void SetWireframe(bool on); // desktop levels (hasPolygonMode) only
    // 0 off, 1 front, 2 back; another value is recorded and changes nothing in GL.
    void SetCullMode(int mode);
    // Brings GL and the cache to the known defaults for the current context, whose vertex array
    // object is contextVertexArray (0 without vertex array objects).
    void ResetStateCache(GLuint contextVertexArray);

    const GLStateCache& Cache() const { return m_Cache; }
    const GLTranslationTables& Tables() const { return *m_Tables; }
    GraphicsCapsGLES& Caps() { return *m_Caps; }
    // The device's dirty-flag word whose three low bits ask for the vertex input to be bound again.
    void SetVertexInputDirtyFlags(uint32_t* flags) { m_VertexInputDirty = flags; }

    // ---- Draws and clears --------------------------------------------------------------------------
    void DrawArrays(int topology, int first, int count, int instances);
    // 16-bit indices at byteOffset in the bound element buffer.
    void DrawElements(int topology, size_t byteOffset, int count, int baseVertex, int instances);
    void DrawTransformFeedback(int topology, int count);
    void DrawArraysIndirect(int topology, size_t byteOffset);
    void Clear(uint32_t glBufferBits, const float color[4], float depth, int stencil);

    // ---- Textures ------------------------------------------------------------------------------------
    GLuint GenTexture(int dimension);
    GLuint CreateTexture(int dimension, int levels, int format, bool sRGB, int samples, int width, int height,
                         int depth, bool generateMipmaps);
    // format: the engine's texture format number. False (nothing sent) for a format with no GL form.
    bool AllocateTextureStorage(GLuint texture, int dimension, int levels, int format, bool sRGB, int samples,
                                int width, int height, int depth, bool generateMipmaps);
    // On the texture bound to the active unit.
    void SetSamplerParams(int dimension, int filter, int wrap, int anisotropy, bool mipmapped, float bias);
    void SetSwizzle(int dimension, int swizzleMode);
    void UploadImage(GLenum target, int dimension, int level, int format, bool sRGB, int width, int height,
                     int depth, size_t byteSize, const void* pixels);
    void UploadSubImage(GLuint texture, int dimension, int level, int format, bool sRGB, int x, int y, int z,
                        int width, int height, int depth, size_t byteSize, const void* pixels);
    void GenerateMipmaps(GLuint texture, int dimension);
    // Unbinds it from every unit that holds it first.
    void DeleteTexture(GLuint& texture);
    GLuint CreateSampler(int filter, int wrap, int anisotropy);
    void DeleteSampler(GLuint& sampler);

    // ---- Buffers (target: GLBufferTarget) ------------------------------------------------------------
    GLuint CreateBuffer(int target, size_t size, const void* data, GLenum usage);
    void BufferData(GLuint buffer, int target, size_t size, const void* data, GLenum usage);
    void BufferSubData(GLuint buffer, int target, size_t offset, size_t size, const void* data);
    void* MapBufferRange(GLuint buffer, int target, size_t offset, size_t length, uint32_t access);
    void UnmapBuffer(GLuint buffer, int target);
    void FlushMappedBufferRange(GLuint buffer, int target, size_t offset, size_t length);
    void CopyBufferSubData(GLuint source, GLuint destination, size_t sourceOffset, size_t destinationOffset,
                           size_t size);
    // Unbinds it wherever the cache holds it, then deletes it.
    void DeleteBuffer(GLuint& buffer);
    GLuint GenVertexArray();
    void DeleteVertexArray(GLuint& vertexArray); // becomes 0

    // ---- Renderbuffers and framebuffers --------------------------------------------------------------
    GLuint CreateRenderbuffer(int samples, GLenum internalFormat, int width, int height);
    void DeleteRenderbuffer(GLuint& renderbuffer);
    void DeleteFramebuffer(GLuint& framebuffer);
    void SetDrawBuffers(int count, const GLenum* buffers);
    GLFramebufferBits GetFramebufferBits();
    // True when complete. Otherwise, with bit 0 of reportFlags, logs the status and the attachments.
    bool CheckFramebufferStatus(GLuint framebuffer, uint32_t reportFlags);
    // Rectangles are x, y, width, height; bitsIndex into the blit buffer-bits table.
    void BlitFramebuffer(GLuint source, int readBufferIndex, GLuint destination, GLuint intermediate, int sourceX,
                         int sourceY, int sourceWidth, int sourceHeight, int destinationX, int destinationY,
                         int destinationWidth, int destinationHeight, int bitsIndex);
    void ResolveFramebuffer(GLuint source, int readBufferIndex, GLuint destination, int width, int height,
                            int bitsIndex);

private:
    void FillIfEmpty(GLEntryPoint slot, const char* name);
    void MarkVertexInputDirty();
    GLenum TextureTarget(int dimension) const { return m_Tables->TextureTarget(dimension); }
    bool TextureStorageUsable(int format) const;
    void UnbindBufferEverywhere(GLuint buffer);
    void LogFramebufferReport(GLuint framebuffer, GLenum status);

    void* m_Entries[kGLEntryPointCount];
    GLTranslationTables* m_Tables;
    GraphicsCapsGLES* m_Caps;
    GLStateCache m_Cache;
    uint32_t* m_VertexInputDirty = nullptr;
};

// The GLApi of the device that is running; null before its Init.
GLApi* GetCurrentGLApi();
void SetCurrentGLApi(GLApi* api);
