#pragma once
// The camera tests' world: a recording device, a 1280x720 screen, render textures that live in the
// test (resolved by their made-up instance IDs), and a fixture that adds cameras to game objects the
// engine's way and deletes them before their game objects.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Textures/RenderTextureTarget.h"
#include "Tests/Runtime/Objects/GameObjectTestSupport.h"
#include "Tests/Support/RecordingDevice.h"

class FakeRenderTexture : public RenderTextureTarget
{
public:
    FakeRenderTexture(int instanceID, int width, int height);
    ~FakeRenderTexture() override;
    int GetTargetInstanceID() const override { return m_InstanceID; }
    int GetWidth() const override { return m_Width; }
    int GetHeight() const override { return m_Height; }
    int GetAntiAliasing() const override { return 1; }
    RenderSurfaceBase* GetColorSurface() const override { return m_Created ? const_cast<RenderSurfaceBase*>(&m_Color) : nullptr; }
    RenderSurfaceBase* GetDepthSurface() const override { return m_Created ? const_cast<RenderSurfaceBase*>(&m_Depth) : nullptr; }
    bool CreateIfNeeded() override
    {
        m_Created = true;
        return true;
    }
    // As the real texture will: each surface is announced before it goes.
    void Release() override
    {
        if (!m_Created)
            return;
        NotifyRenderSurfaceReleasing(&m_Color);
        NotifyRenderSurfaceReleasing(&m_Depth);
        m_Created = false;
        ++releases;
    }

    int releases = 0;

private:
    int m_InstanceID, m_Width, m_Height;
    bool m_Created = true;
    RenderSurfaceBase m_Color = {};
    RenderSurfaceBase m_Depth = {};
};

class CameraTest : public GameObjectTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A camera on a new active game object, awakened as AddComponent does, at the depth given.
    Camera& NewCamera(const char* name, float depth = 0.0f);
    // The cameras of a list, by their game objects' names.
    std::vector<std::string> Names(const RenderManager::CameraList& list) const;
    void DeleteCamera(Camera& camera);

    RecordingDevice& Device() { return *m_Device; }
    RenderManager& Manager() { return GetRenderManager(); }

    RecordingDevice* m_Device = nullptr;
    std::vector<Camera*> m_Cameras;
};

// The camera messages ("OnPreCull", "OnPreRender", "OnPostRender") a test may watch: each goes to the
// hook with the camera and the message's name. Registered before the message tables are built.
std::function<void(Camera&, const char*)>& CameraMessageHook();
void RegisterCameraTestMessageHandlers();

// The shared default material an empty material slot takes lives until the player's shutdown; a test
// program has none, so fixtures whose cameras render call this while the device still exists.
void DeleteSharedDefaultMaterial();
