#pragma once
// The light stage of the deferred loops: every on-screen culled light is added to the lighting buffer
// by drawing its volume (a screen quad, a sphere or a pyramid) with pass 0 of the deferred shading
// material, under stencil tests that keep the light to the pixels it may light: bit 7 the object mark,
// bit 6 for lights that only light what has no lightmap, the excluded-layer bits 0-3, and bit 4 as the
// scratch mark of volumes that lie between the near and far planes (their inside is marked first and
// the mark is cleared as they shade).
//
// Also here, shared with the reflections stage and the light pre-pass loop: the layer-to-stencil map,
// the light list, volume stencil marking, the screen quad at a depth, the volume meshes and the
// cookie choice.
//
// Main thread.
#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class DrawableMesh;
class GfxDevice;
class Material;
class RenderLoop;
class RenderTexture;
class RenderTextureTarget;
class Texture;
struct CulledLight;
struct DeferredLightValues;
struct DeviceStencilState;
struct VertexChannelBindings;

// The layers some light excludes, the first four of them (in layer order) with stencil bits 3, 2, 1, 0.
struct LightLayerStencilMap
{
    uint32_t excludedLayers;
    int8_t stencilBit[32]; // -1: not tracked
    int layerCount;        // layers in excludedLayers
};
// From the AND of the lights' non-zero culling masks.
void BuildLightLayerStencilMapFromMask(LightLayerStencilMap& map, uint32_t cullingMasksAnd);
// From the light manager's lights (through the lighting services; no lights, no excluded layers).
void BuildLightLayerStencilMap(LightLayerStencilMap& map);
int GetLayerStencilBit(const LightLayerStencilMap& map, int layer);
// The stencil bits of the tracked layers the mask leaves out (0 for a mask of all ones).
int GetLightExcludedStencilBits(uint32_t cullingMask, const LightLayerStencilMap& map);

// Receiver bounds that something grew (they start as MinMaxAABB::Empty()).
inline bool HasReceivers(const MinMaxAABB& bounds)
{
    return bounds.m_Min.x <= bounds.m_Max.x;
}

// The on-screen lights of a run, the main light last.
struct DeferredLightList
{
    DeferredLightList();
    dynamic_array<const CulledLight*> lights;
    const CulledLight* mainLight;
    MinMaxAABB receiverBounds;
};
void BuildDeferredLightList(DeferredLightList& list, RenderLoop& loop, const MinMaxAABB& receiverBounds);
// Gives the shadow maps rendered for the run back.
void ReleaseDeferredLightList(DeferredLightList& list);

// Pass plan: 2 for an area light; a lightmapped light 1 with m_Lightmapping 1, else 2; otherwise 0.
int DeferredLightPassPlan(const DeferredLightValues& light);
int DeferredLightPassCount(int plan);
// The stencil reference offset of a pass of the plan: plan 1 64; plan 2 64 then 0; plan 0 0.
int DeferredLightPassOffset(int plan, int pass);

// The stencil test of one light pass.
struct DeferredLightStencil
{
    uint8_t readMask, writeMask, reference;
    bool zeroOps; // every operation Zero (clears the volume mark), else Keep
};
DeferredLightStencil DeferredLightPassStencil(int plan, int pass, int excludedBits, bool marked);

enum LightVolumeShape
{
    kLightVolumeQuad,
    kLightVolumeIcosahedron,
    kLightVolumeIcosphere,
    kLightVolumePyramid
};
// A quad for lights crossing both planes, directional and area lights; point lights the icosphere
// only above a screen height of 0.25; spot lights the pyramid.
LightVolumeShape ChooseLightVolume(int lightType, bool asQuad, float screenHeight);

// The light's cookie, or the render settings' spot cookie; set as _LightTexture0 on the material.
Texture* SetLightCookie(const DeferredLightValues& light, Material& material);

// A pass of the material's active subshader set up on the device; null when it cannot be.
const VertexChannelBindings* ApplyActivePass(Material& material, int pass);

// Pass 0 of the default material with colour writes off, no culling, depth test LessEqual without
// writes, and stencil bit 4 inverted on depth failure where the test against the excluded bits passes.
// The default material made in code has no shader: then the pass about to light the volume marks it
// (drawing.pass of drawing.material), which places the volume's vertices the same way.
struct VolumeMarkingFallback
{
    Material* material;
    int pass;
};
const VertexChannelBindings* SetupVolumeStencilMarking(GfxDevice& device, int excludedBits, int base,
                                                       const VolumeMarkingFallback& drawing);
// One immediate-mode quad over the viewport rectangle, each corner carrying as its normal the camera
// space point at the depth (the view ray the shaders rebuild positions from).
void DrawQuadAtDepth(RenderLoop& loop, const VertexChannelBindings& channels, float x0, float x1, float y0, float y1,
                     float depth);
// The volume meshes: "icosahedron.fbx", "icosphere.fbx", "pyramid.fbx" and "Cube.fbx", fetched again
// whenever they stop resolving; null for one that cannot be loaded.
DrawableMesh* GetLightVolumeMesh(LightVolumeShape shape);
DrawableMesh* GetReflectionProbeCubeMesh();
// Draws a mesh volume with the matrix, or (when the mesh cannot be loaded, after one warning) the quad
// over the screen rectangle.
void DrawVolumeMesh(RenderLoop& loop, DrawableMesh* mesh, const Matrix4x4f& matrix, const VertexChannelBindings& channels,
                    const float screenRect[4], const char* meshName);

// How one light is drawn: the material pass, whether the loop sets the pass's blend factors (the
// pre-pass material carries its own), and the run's targets, fades, layers and shadow receivers.
struct DeferredLightDraw
{
    int materialPass;
    bool setBlend;
    bool shadowsOn;
    RenderTextureTarget* lightingTarget;
    RenderTextureTarget* target;
    Vector4f fade;
    const LightLayerStencilMap* layers;
    MinMaxAABB receivers;
};
// One light: its values, cookie and shadows, the volume marked when it lies between the planes, then
// each pass of its plan under its stencil test. Lights without values (no lighting services) are skipped.
void RenderDeferredLight(RenderLoop& loop, const CulledLight& light, Material& material, const DeferredLightDraw& draw);
// The quality level's shadows are not off (no quality settings: on).
bool QualityShadowsOn();

// The lighting stage of the deferred shading loop: events 6 and 7 around the lights.
void RenderDeferredLights(RenderLoop& loop, DeferredLightList& list, RenderTextureTarget* target,
                          RenderTextureTarget* lightingTarget, RenderTexture* normals, const Vector4f& fade,
                          const LightLayerStencilMap& layers, bool forwardReceivers);
