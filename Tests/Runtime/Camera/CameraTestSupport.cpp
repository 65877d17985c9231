/*
 * Builds the surroundings the camera tests run in. SetUp installs a recording device, a screen
 * manager and a resolver that looks up fake textures in a map shared by the constructors and
 * destructors of those textures. Cameras made by the fixture are listed in m_Cameras, which
 * TearDown empties before the base fixture goes. Separately, three camera messages are forwarded
 * to one hook that a test can set.
 */
#include "Tests/Runtime/Camera/CameraTestSupport.h"

#include <algorithm>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Player/ScreenManager.h"
#include "Runtime/Shaders/Material.h"

namespace
{
std::map<int, FakeRenderTexture*> s_FakeTextures;

RenderTextureTarget* ResolveFakeTexture(int instanceID)
{
    auto it = s_FakeTextures.find(instanceID);
    return it != s_FakeTextures.end() ? it->second : nullptr;
}
} // namespace

FakeRenderTexture::FakeRenderTexture(int instanceID, int width, int height)
    : m_InstanceID(instanceID), m_Width(width), m_Height(height)
{
    m_Color.width = m_Depth.width = width;
    m_Color.height = m_Depth.height = height;
    m_Color.isColor = 1;
    // Instance IDs must be unique among living fakes: a second texture with the same ID replaces
    // this entry, and either destructor then erases it.
    s_FakeTextures[instanceID] = this;
}

FakeRenderTexture::~FakeRenderTexture()
{
    s_FakeTextures.erase(m_InstanceID);
}

void CameraTest::SetUp()
{
    GameObjectTest::SetUp();
    m_Device = ZentuNew<RecordingDevice>(kMemGfxDevice);
    SetGfxDevice(m_Device);
    CreateScreenManager();
    GetScreenManager().SetResolutionImmediate(1280, 720, true, 60);
    SetRenderTextureTargetResolver(&ResolveFakeTexture);
    ASSERT_NE(nullptr, GetRenderManagerPtr());
    ASSERT_EQ(0, Manager().GetAllCamerasCount());
}

void CameraTest::TearDown()
{
    // Newest first, and before GameObjectTest::TearDown, so no camera is left when the count is
    // checked below.
    for (auto it = m_Cameras.rbegin(); it != m_Cameras.rend(); ++it)
        DeleteObject(*it);
    m_Cameras.clear();
    GameObjectTest::TearDown();
    EXPECT_EQ(0, Manager().GetAllCamerasCount());
    // The manager outlives the test, so the next one must not inherit a current camera.
    Manager().SetCurrentCamera(nullptr);
    SetRenderTextureTargetResolver(nullptr);
    DestroyScreenManager();
    SetGfxDevice(nullptr);
}

Camera& CameraTest::NewCamera(const char* name, float depth)
{
    GameObject& gameObject = NewGameObject(name);
    auto* camera = static_cast<Camera*>(ProduceObject(kClassCamera, 0, kMemBaseObject, kCreateObjectDefault));
    camera->Reset();
    // Set before Awake, so the camera already has its depth when it is awakened.
    camera->SetDepth(depth);
    m_Cameras.push_back(camera);
    gameObject.AddComponentInternal(camera);
    camera->Awake(kAwakeAddedFromCode);
    return *camera;
}

std::vector<std::string> CameraTest::Names(const RenderManager::CameraList& list) const
{
    std::vector<std::string> names;
    for (int32_t id : list)
    {
        Object* object = FindObjectInMap(id);
        Camera* camera = CastObjectTo<Camera>(object);
        // An entry that does not cast to a Camera becomes "?", so the list keeps its length and
        // order.
        names.push_back(camera != nullptr ? camera->GetGameObject().GetName() : "?");
    }
    return names;
}

void CameraTest::DeleteCamera(Camera& camera)
{
    // Leaves the list first, otherwise TearDown would delete the camera a second time.
    std::erase(m_Cameras, &camera);
    DeleteObject(&camera);
}

namespace
{
template <const char* Name> void ForwardCameraMessage(void* receiver, int, MessageData&)
{
    if (CameraMessageHook())
        CameraMessageHook()(*static_cast<Camera*>(receiver), Name);
}
// Named arrays, because a string literal cannot be a template argument.
constexpr char kPreCullName[] = "OnPreCull";
constexpr char kPreRenderName[] = "OnPreRender";
constexpr char kPostRenderName[] = "OnPostRender";
} // namespace

std::function<void(Camera&, const char*)>& CameraMessageHook()
{
    // Shared by the whole program, so a hook set in one test stays until it is replaced.
    static std::function<void(Camera&, const char*)> s_Hook;
    return s_Hook;
}

void RegisterCameraTestMessageHandlers()
{
    RegisterMessageHandler(kClassCamera, kOnPreCull, &ForwardCameraMessage<kPreCullName>, 0);
    RegisterMessageHandler(kClassCamera, kOnPreRender, &ForwardCameraMessage<kPreRenderName>, 0);
    RegisterMessageHandler(kClassCamera, kOnPostRender, &ForwardCameraMessage<kPostRenderName>, 0);
}

void DeleteSharedDefaultMaterial()
{
    Material* fallback = Material::GetDefaultMaterial();
    Material::CleanupDefaultMaterials();
    DeleteObject(fallback);
}
