#pragma once
// The plain records and numbers that cross the graphics device interface: renderer ids, program
// stages, render surfaces and render-target set-ups, draw ranges, vertex streams and texture
// bindings. Every backend, the recording client and every rendering subsystem share them, so they
// are laid out plainly (the client copies and compares them whole).
//
// Objects the device only passes through (buffers, programs, declarations, property blocks) are
// declared here and defined by the subsystem that owns them.
#include <cstdint>

class IndexBuffer;
class VertexBuffer;
class VertexDeclaration;
class GpuProgram;
class ShaderPropertyValues;
class DynamicVBO;
class GPUSkinPoseBuffer;
class ThreadSharedObject;
class ImageView;
struct IndexBufferData;
struct VertexBufferData;
struct VertexChannelBindings;
struct VertexChannelLayout;
struct GpuProgramSource;
struct GpuProgramCreateOutput;
struct GpuProgramStageData;
struct ShaderSubProgram;
struct BillboardInstanceData;
struct ComputeProgramResources;
struct ComputeKernelResources;
struct ComputeUniformDescription;
struct ComputeResourceBindings;
struct GeometryJobData;

// The device texture id: 0 is never an id (the counter hands out its incremented value).
typedef int32_t TextureID;
// Compute-buffer ids come from a counter of their own in the same way.
typedef int32_t ComputeBufferID;
// A fence of the geometry jobs (0 = none).
typedef uint32_t GeometryJobFence;
// A compute program as the backend hands it out; null when it could not be made.
typedef void* ComputeProgramHandle;
typedef void* ComputeConstantBufferHandle;

// The renderer a device drives. All graphics code compares this number; the OpenGL family is 8, 11
// and 17. A recording client without a real device reports 0; 4 stands for "no device".
enum GfxRenderer : int32_t
{
    kGfxRendererClientOnly = 0,
    kGfxRendererNone = 4,
    kGfxRendererOpenGLES2 = 8,
    kGfxRendererOpenGLES3 = 11,
    kGfxRendererMetal = 16,
    kGfxRendererOpenGLCore = 17,
};

// Program stages; each has its own built-in matrix slots and texture bindings.
enum GpuProgramStage : int32_t
{
    kGpuProgramVertex = 0,
    kGpuProgramFragment,
    kGpuProgramHull,
    kGpuProgramDomain,
    kGpuProgramGeometry,
    kGpuProgramCompute,
    kGpuProgramStageCount
};

// Topology of a draw range (also the batching statistics' primitive rules).
enum GfxPrimitiveType : uint32_t
{
    kPrimitiveTriangles = 0,
    kPrimitiveTriangleStrip = 1,
    kPrimitiveQuads = 2,
    kPrimitiveLines = 3,
    kPrimitiveLineStrip = 4,
    kPrimitivePoints = 5,
};

// Clear flags of GfxDevice::Clear.
enum GfxClearFlags : uint32_t
{
    kGfxClearColor = 1,
    kGfxClearDepth = 2,
    kGfxClearStencil = 4,
    kGfxClearAll = 7,
};

// A render surface as every backend sees it; each backend extends it with its own objects.
struct RenderSurfaceBase
{
    enum Flags : uint32_t
    {
        kSurfaceMipMaps = 1u << 1,
        kSurfaceSRGB = 1u << 2,        // colour surfaces
        kSurfaceShadowCompare = 1u << 3, // depth surfaces
        kSurfacePlaceholder = 1u << 6, // no storage of its own
        kSurfaceGenerateMips = 1u << 7,
        kSurfaceHookStorage = 1u << 10, // storage may come from the surface hook
    };
    enum : uint8_t
    {
        kLoadDontCare = 2,  // the previous contents are not needed
        kStoreDontCare = 1, // the contents may be discarded after rendering
    };

    TextureID textureID; // 0 when the surface has no texture
    int32_t width;
    int32_t height;
    int32_t depth;   // slices of a volume surface
    int32_t samples;
    uint32_t flags;
    uint8_t loadHint;
    uint8_t storeHint;
    uint8_t isColor;
    uint8_t isBackBuffer; // 1 for the display's own surfaces
};

enum
{
    kMaxColorRenderTargets = 8
};

// The argument of GfxDevice::SetRenderTargets, copied and compared whole: zero it before filling
// so that the padding compares equal too.
struct RenderTargetSetup
{
    RenderSurfaceBase* color[kMaxColorRenderTargets];
    RenderSurfaceBase* depth;
    int32_t colorCount;
    int32_t mipLevel;
    int32_t cubeFace; // cube face or array slice, negative for none
    uint32_t flags;
    uint32_t reserved;
    uint8_t colorLoad[kMaxColorRenderTargets];
    uint8_t colorStore[kMaxColorRenderTargets];
    uint8_t depthLoad;
    uint8_t depthStore;
};

// One draw of GfxDevice::DrawBuffers: seven 32-bit values.
struct DrawBuffersRange
{
    uint32_t topology; // GfxPrimitiveType
    uint32_t firstIndexByte;
    uint32_t indexCount;
    uint32_t baseVertex;
    uint32_t firstVertex;
    uint32_t vertexCount;
    uint32_t instanceCount;
};
static_assert(sizeof(DrawBuffersRange) == 28, "a draw range is seven 32-bit values");

struct VertexStreamSource
{
    VertexBuffer* buffer;
    uint32_t stride;
};

// One texture bound to a unit of a program stage.
struct GfxTextureBinding
{
    TextureID texture;
    int32_t unit;
    int32_t samplerState;
};

// The built-in per-object matrix slot of a program: where the program wants one of the six
// per-object matrices ("glstate_matrix_mvp" and its kin).
struct BuiltinMatrixParam
{
    int32_t registerIndex; // -1 when the program does not use it
    uint16_t rows;
    uint16_t columns;
    int32_t constantBufferKey;
};
static_assert(sizeof(BuiltinMatrixParam) == 12, "twelve-byte slot records");

enum
{
    kBuiltinPerObjectMatrixCount = 6
};
