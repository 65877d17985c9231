#pragma once
// HaloManager: every soft glow sprite of the scene (Halo components and lights with their halo option)
// in one list, drawn by every camera as a camera renderable at queue 3000, after the opaque scene.
//
// Owners hold a handle: AddHalo answers the last entry's handle + 1 (1 for an empty list), so after
// the last entry goes its handle is handed out again. UpdateHalo and RemoveHalo act on the first
// entry with the handle and ignore unknown ones.
//
// Drawing writes 21 vertices per halo (a fan around the centre folded into one triangle strip whose
// doubled centre vertices separate the halos) into one dynamic vertex buffer chunk; at most
// kMaxDrawnHalos halos, the first ones of the list, are drawn per camera.
//
// Main thread. Created and destroyed with the render manager (CreateRenderManager).
#include <cstddef>
#include <cstdint>

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class Camera;
class GfxDevice;
class Material;
class VertexDeclaration;

struct HaloEntry
{
    Vector3f position; // world
    uint32_t color;    // packed RGBA8
    float size;
    int32_t handle;
    uint32_t layerMask; // 1 << the owner's layer
};

// One strip vertex: 24 bytes, the layout of the halo shader's input.
struct HaloVertex
{
    Vector3f position; // camera space
    uint32_t color;
    float u, v;
};
static_assert(sizeof(HaloVertex) == 24, "position, packed colour, texture coordinate");

inline constexpr int kHaloVertexCount = 21;
inline constexpr size_t kMaxDrawnHalos = 3120;
inline constexpr uint32_t kHaloRenderQueue = 3000;

// Writes the strips of the halos that lie at least their size in front of the camera and share a
// layer with the culling mask; linear converts the colours from sRGB. Answers how many halos were
// written (kHaloVertexCount vertices each). Pure; any thread.
size_t WriteHaloVertices(const HaloEntry* entries, size_t count, const Matrix4x4f& worldToCamera,
                         uint32_t cullingMask, bool linear, HaloVertex* out);

// The colour of a halo at camera-space depth z (negative in front) with size A: unchanged from 2A
// away, fading to black over the last size-length before the camera.
uint32_t FadeHaloColor(uint32_t color, float z, float size);

class HaloManager : public Renderable
{
public:
    HaloManager() : m_Halos(kMemRenderer) {}

    int32_t AddHalo();
    void UpdateHalo(int32_t handle, const Vector3f& position, uint32_t color, float size, uint32_t layerMask);
    void RemoveHalo(int32_t handle);
    const dynamic_array<HaloEntry>& GetHalos() const { return m_Halos; }

    // Draws for the render manager's current camera; nothing with a replacement shader.
    void RenderRenderable(const CullResults& results) override;
    // The vertices the camera's draw would take, into out (room for kHaloVertexCount ×
    // min(count, kMaxDrawnHalos)); answers the number of vertices.
    size_t WriteVertices(const Camera& camera, HaloVertex* out) const;

private:
    dynamic_array<HaloEntry> m_Halos;
};

// Null outside CreateHaloManager .. DestroyHaloManager. Creating registers the manager with the render
// manager at kHaloRenderQueue (it must exist); destroying unregisters it.
void CreateHaloManager();
void DestroyHaloManager();
HaloManager* GetHaloManagerPtr();

// The material of "Hidden/Internal-Halo", made once; null without the shader. Halo components make it
// when they wake so that the first frame does not pay for it.
Material* GetHaloMaterial();

// The device's declaration of the 24-byte sprite vertex (position, colour, first texture coordinate)
// that halos and lens flares draw with; made once per device.
VertexDeclaration* GetSpriteVertexDeclaration(GfxDevice& device);
