#pragma once
// FlareManager: the lens flares of lights, drawn by the cameras whose game object has an enabled
// FlareLayer. Lights hold an index into the flare entries (AddFlare / UpdateFlare / DeactivateFlare);
// entries are never removed, only deactivated and reused. Each flare camera keeps one brightness per
// entry that fades towards 1 while the flare's source is on screen and not hidden behind a collider,
// and towards 0 otherwise, at the entry's fade speed (fading out at half of it).
//
// Drawing places each element of the flare asset as a camera-facing quad on the line from the flare to
// the screen centre, with the material of "Hidden/Internal-Flare".
//
// The flare asset class is not part of this engine: flares reach the manager through a resolver slot
// (SetFlareAssetResolver) that nothing in the player fills, so a light's flare never resolves there.
//
// Main thread. One manager, made on first use (GetFlareManager) and destroyed at shutdown.
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "Runtime/Camera/HaloManager.h"
#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"

class Camera;

struct FlareElement
{
    int32_t imageIndex;
    float position; // along the flare axis: 0 at the flare, 1 at the screen centre
    float size;
    ColorRGBA color;
    bool useLightColor;
    bool rotate;
    bool zoom;
    bool fade;
};

// What drawing reads of a flare asset.
struct FlareAsset
{
    int32_t textureInstanceID = 0;
    int32_t textureLayout = 0;
    std::vector<FlareElement> elements;
    bool useFog = false;
    // Half a texel of the texture, cached on first use (-1 until then).
    float halfTexelU = -1.0f;
    float halfTexelV = -1.0f;
};

// The asset of a flare instance ID, or null.
typedef FlareAsset* (*FlareAssetResolver)(int32_t instanceID);
void SetFlareAssetResolver(FlareAssetResolver resolver);
FlareAsset* ResolveFlareAsset(int32_t instanceID);

// The depth-to-fog-amount query of the render settings (null: no fog).
typedef float (*FlareFogAmountQuery)(float depth);
void SetFlareFogAmountQuery(FlareFogAmountQuery query);

struct FlareEntry
{
    ColorRGBA color = ColorRGBA(0, 0, 0, 0);
    Vector3f position = Vector3f(0, 0, 0); // for a directional flare, the direction towards the light
    int32_t flare = 0;                     // instance ID of the flare asset
    int32_t layers = -1;
    int32_t ignoreLayers = -1; // layers that do not hide the flare
    float brightness = 0.0f;
    float fadeSpeed = 3.0f; // brightness units per second
    bool directional = false;
    bool active = true;
};

// The texture rectangle of image i of a layout, v measured from the top, before the half-texel insets.
struct FlareImageRect
{
    float u0, u1, v0, v1;
};
FlareImageRect GetFlareImageRect(int layout, int image);
// The strength s as the gamma curve encodes it.
float FlareGammaStrength(float s);
// The quads of a flare at camera-space position p with strength s (fog already applied): 4 vertices
// per element into out; answers the vertex count. Pure; any thread.
size_t WriteFlareVertices(const FlareAsset& flare, const Vector3f& p, float s, const ColorRGBA& lightColor,
                          bool linear, HaloVertex* out);

class FlareManager
{
public:
    FlareManager();
    // The hidden flare material is the manager's: it goes with it.
    ~FlareManager();

    int AddFlare();
    void UpdateFlare(int index, int32_t flare, const Vector3f& position, bool directional, const ColorRGBA& color,
                     int32_t layers, int32_t ignoreLayers, float brightness, float fadeSpeed);
    void DeactivateFlare(int index);
    // (Re)creates the camera's brightness state, one 0 per entry.
    void AddCamera(Camera& camera);
    void RemoveCamera(Camera& camera);

    // Moves the camera's brightnesses towards their targets by t seconds of fading.
    void UpdateVisibility(Camera& camera, float t);
    // For the render manager's current camera: the update over the frame's delta time (one second
    // when the application is not playing), then the drawing.
    void RenderFlares();

    const dynamic_array<FlareEntry>& GetEntries() const { return m_Entries; }
    // The camera's brightness of an entry; 0 without a state.
    float GetBrightness(const Camera& camera, int index) const;

private:
    void DrawFlare(const FlareEntry& entry, FlareAsset& flare, const Vector3f& position, float strength);

    std::map<int32_t, dynamic_array<float>> m_CameraStates; // by camera instance ID
    dynamic_array<FlareEntry> m_Entries;
    int32_t m_Material; // instance ID, 0 until made
};

FlareManager& GetFlareManager();
// The manager when it was made, else null; destroying it empties every state.
FlareManager* GetFlareManagerPtr();
void DestroyFlareManager();
