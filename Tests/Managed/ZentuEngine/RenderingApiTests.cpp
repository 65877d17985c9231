// The thin wrappers where the managed side adds work of its own: the display list and its event,
// camera callbacks, render texture construction and pool defaults, material property shortcuts,
// mesh defaults, the canvas compositions, and an unbound key.
#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Canvas.h"
#include "Managed/ZentuEngine/Display.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/Mesh.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Managed/ZentuEngine/Text.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Platform/ManagedRuntime/Image.h"
#include "Runtime/Player/PlayerSettings.h"
#include "Tests/Managed/ZentuEngine/RenderingApiFakes.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// Calls managed members with recording natives behind them and checks what came through. SetUp
// empties the fakes and the handler journal before each test; a test then compares the recorded
// native calls, or the journal, with an exact ordered list. Delegates are built by looking a
// static handler up by name, so the registration table at the end must list each handler that a
// test asks for. Static events and callbacks outlive a test, so the tests that subscribe to one
// unsubscribe before they end.
ZM_DEFINE_IMAGE(RenderingApiTestImage, "RenderingApiTests");

namespace
{
using Calls = std::vector<std::string>;

// Handlers of the tests' events, journaled in order.
class RenderingApiHandlers : public System::Object
{
    ZM_CLASS(RenderingApiHandlers, System::Object)
public:
    // Static because the handlers are static and run without an instance; the order of the entries
    // is the order in which the handlers ran.
    static inline std::vector<std::string> journal;
    static void DisplaysChanged() { journal.push_back("displays"); }
    // The two strings show whether the event passed its argument on or delivered null.
    static void CameraSeen(ZentuEngine::Camera* camera) { journal.push_back(camera ? "camera" : "null"); }
    static void CameraAgain(ZentuEngine::Camera*) { journal.push_back("again"); }
    static void FontRebuilt(ZentuEngine::Font* font) { journal.push_back(font ? "font" : "no font"); }
    static void OwnFontRebuilt() { journal.push_back("own"); }
    static void CanvasesWillRender() { journal.push_back("canvases"); }
};

class RenderingApi : public InternalCallTest
{
protected:
    void SetUp() override
    {
        ResetRenderingFakes();
        RenderingApiHandlers::journal.clear();
    }
    // Finds the static handler by name and parameter count and wraps it in a delegate of type D.
    // The target is null because a static method has no instance. The count must match the table
    // entry: CameraSeen is asked for with 1, DisplaysChanged with 0.
    template <class D> static D* Handler(const char* method, int parameters)
    {
        const zm::MethodRecord* record = zm::FindMethod(RenderingApiHandlers::StaticClass(), method, parameters);
        EXPECT_NE(nullptr, record) << method;
        return static_cast<D*>(zm::NewDelegate(D::StaticClass(), nullptr, record));
    }
    // Builds the managed array of native handles that the display list is rebuilt from. An empty
    // list gives a valid array of length 0, which is a different case from passing null.
    static System::Array* Handles(std::initializer_list<uintptr_t> values)
    {
        System::Array* array = zm::NewArrayOfClass(zm::ArrayClassOf(zm::ClassOf<void*>()), int64_t(values.size()));
        // The elements start after the array header, so the write pointer skips kArrayHeaderSize
        // bytes. Each element is pointer-sized, which is why uintptr_t values can be stored in an
        // array of void*.
        auto* data = reinterpret_cast<uintptr_t*>(reinterpret_cast<char*>(array) + zm::kArrayHeaderSize);
        for (uintptr_t value : values)
            *data++ = value;
        return array;
    }
};

TEST_F(RenderingApi, TheDisplayListStartsWithTheDefaultMainDisplayAndIsReplacedWhole)
{
    using ZentuEngine::Display;
    // The static fields are read directly on the next line, so the class must have been
    // constructed first.
    zm::EnsureClassConstructed(Display::StaticClass());
    zm::Array<Display*>* initial = Display::displays;
    // The list is static and shared by the process. Once RecreateDisplayList has run, for example
    // in a repeated run of this test, the initial display is gone, so this check applies only
    // while it is still there.
    if (initial->Length() == 1 && initial->Data()[0]->nativeDisplay == nullptr)
    {
        EXPECT_EQ(initial->Data()[0], Display::get_main()) << "the class starts with one display of handle zero";
    }

    Display* kept = Display::get_main();
    // The handles are made-up numbers that are stored but not followed. They keep their order: 11
    // becomes element 0 and so the main display, 22 becomes element 1, 33 element 2.
    Display::RecreateDisplayList(Handles({11, 22, 33}));
    ASSERT_EQ(3, Display::displays->Length());
    EXPECT_EQ(Display::displays->Data()[0], Display::get_main());
    EXPECT_EQ(reinterpret_cast<void*>(22), Display::displays->Data()[1]->nativeDisplay);
    EXPECT_NE(kept, Display::get_main()) << "every call makes new displays";
    EXPECT_EQ(11, Display::get_main()->get_renderingWidth());
    EXPECT_EQ(7, Display::displays->Data()[2]->get_renderingHeight());

    // The main display is element 0, which an empty list does not have. Comparing the array
    // pointer and its first element afterwards shows that the exception leaves both statics as
    // they were.
    zm::Array<Display*>* before = Display::displays;
    EXPECT_EQ("System.IndexOutOfRangeException: Index was outside the bounds of the array.",
              RaisedBy([&] { Display::RecreateDisplayList(Handles({})); }));
    EXPECT_EQ(before, Display::displays) << "an empty list changes nothing";
    EXPECT_EQ(before->Data()[0], Display::get_main());
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { Display::RecreateDisplayList(nullptr); }));
}

TEST_F(RenderingApi, DisplaysUpdatedRunsItsHandlersAndRelativeMouseTruncates)
{
    using ZentuEngine::Display;
    // Fired before a handler is added, this must do nothing. The single journal entry expected
    // below also proves that the last call, after the removal, reached nobody.
    Display::FireDisplaysUpdated();
    auto* handler = Handler<ZentuEngine::DisplaysUpdatedCallback>("DisplaysChanged", 0);
    Display::add_onDisplaysUpdated(handler);
    Display::FireDisplaysUpdated();
    Display::remove_onDisplaysUpdated(handler);
    Display::FireDisplaysUpdated();
    EXPECT_EQ(RenderingApiHandlers::journal, std::vector<std::string>({"displays"}));

    // The conversion goes toward zero: 12.9 becomes 12 and -3.7 becomes -3, where rounding down
    // would give -4. The z value of 5 does not reach the native.
    ZentuEngine::Vector3 relative = Display::RelativeMouseAt({12.9f, -3.7f, 5.0f});
    EXPECT_EQ(ZentuEngine::Vector3({0.0f, 0.0f, 0.0f}), relative);
    EXPECT_EQ(Fakes().calls, Calls({"Display::RelativeMouseAtImpl(12, -3)"}));
}

TEST_F(RenderingApi, CameraCallbacksRunInTheOrderTheyWereCombined)
{
    using ZentuEngine::Camera;
    // No callback is set yet, so this must return without touching the null camera or the journal.
    Camera::FireOnPreCull(nullptr);
    auto* first = Handler<ZentuEngine::CameraEventCallback>("CameraSeen", 1);
    auto* second = Handler<ZentuEngine::CameraEventCallback>("CameraAgain", 1);
    // Combine puts the second delegate after the first, and that order is the order of the calls.
    Camera::preRenderCallback =
        static_cast<ZentuEngine::CameraEventCallback*>(System::Delegate::Combine(first, second));
    Camera* camera = AddFakeCamera(NewGameObject("eye"));
    Camera::FireOnPreRender(camera);
    // Pre-render and post-render have separate callbacks, so this call must add nothing to the two
    // entries made by the line before.
    Camera::FireOnPostRender(camera);
    // The callback is a static field and would otherwise still run in later tests.
    Camera::preRenderCallback = nullptr;
    EXPECT_EQ(RenderingApiHandlers::journal, std::vector<std::string>({"camera", "again"}));
}

TEST_F(RenderingApi, ARenderTextureIsSizedAndFormattedBeforeItsFirstUse)
{
    Provide<PlayerSettings>(kPlayerSettingsSlot, kClassPlayerSettings);
    ZentuEngine::RenderTexture* texture = zm::New<ZentuEngine::RenderTexture>();
    texture->ctor(256, 128, 24);
    // The last expected call depends on the active colour space: 1 expects sRGB read/write on,
    // another value expects it off. Asking for it here lets the test hold under either setting.
    int32_t colorSpace = ZentuEngine::QualitySettings::get_activeColorSpace();
    // The order matters as much as the values: the native object is created first, because the
    // setters that follow act on it. The 7 is the format the three-argument constructor chooses by
    // itself.
    EXPECT_EQ(Fakes().calls, Calls({"RenderTexture::Internal_CreateRenderTexture", "RenderTexture::Internal_SetWidth(256)",
                                    "RenderTexture::Internal_SetHeight(128)", "RenderTexture::set_depth(24)",
                                    "RenderTexture::set_format(7)",
                                    colorSpace == 1 ? "RenderTexture::Internal_SetSRGBReadWrite(1)"
                                                    : "RenderTexture::Internal_SetSRGBReadWrite(0)"}));
}

TEST_F(RenderingApi, PooledRenderTexturesAndScriptTexturesTakeTheDeclaredDefaults)
{
    // Only width and height are given, so the remaining four values in the recorded call, 0, 7, 0
    // and 1, are the managed defaults. The Texture2D constructor fills in its last four in the
    // same way, ending with a null pointer.
    ZentuEngine::RenderTexture::GetTemporary(256, 256);
    ZentuEngine::Texture2D* texture = zm::New<ZentuEngine::Texture2D>();
    texture->ctor(4, 4);
    EXPECT_EQ(Fakes().calls, Calls({"RenderTexture::GetTemporary(256, 256, 0, 7, 0, 1)",
                                    "Texture2D::Internal_Create(4, 4, 5, 1, 0, (nil))"}));
    // The setter on a plain texture raises the error instead of forwarding the value to a native.
    EXPECT_EQ("System.Exception: The size of a texture can not be changed; only a RenderTexture takes a new width or "
              "height.",
              RaisedBy([&] { texture->set_width(8); }));
}

TEST_F(RenderingApi, MaterialShortcutsGoThroughThePropertyIDs)
{
    auto* material = NewFakeEngineObject<ZentuEngine::Material>();
    // Integers have no storage of their own: 3 is stored as a float under the ID of the name, so
    // GetFloat reads 3.0 back.
    material->SetInt(zm::NewString("_Depth"), 3);
    EXPECT_EQ(3.0f, material->GetFloat(zm::NewString("_Depth")));
    // Vectors and colours share one store, component by component: y = 2 comes back as g, and w =
    // 4 survives the round trip.
    material->SetVector(zm::NewString("_Tide"), {1.0f, 2.0f, 3.0f, 4.0f});
    ZentuEngine::Color color = material->GetColor(zm::NewString("_Tide"));
    EXPECT_EQ(2.0f, color.g);
    EXPECT_EQ(4.0f, material->GetVector(zm::NewString("_Tide")).w);
    // Asking twice for a name must give the same ID, since values are stored by ID and not by
    // name. A null name gives -1 instead of an exception.
    EXPECT_EQ(ZentuEngine::Shader::PropertyToID(zm::NewString("_Depth")),
              ZentuEngine::Shader::PropertyToID(zm::NewString("_Depth")));
    EXPECT_EQ(-1, ZentuEngine::Shader::PropertyToID(nullptr));
    EXPECT_EQ("", Text(material->GetTag(zm::NewString("Queue"), false)));
    // One entry is expected although several properties were set and read: those natives keep
    // their values in the fakes' maps and add nothing to the call list. The false argument is
    // recorded as 0.
    EXPECT_EQ(Fakes().calls, Calls({"Material::GetTag(Queue, 0, \"\")"}));
}

TEST_F(RenderingApi, MeshDefaultsKeepTheLayoutAndSetTwoComponentUVs)
{
    auto* mesh = NewFakeEngineObject<ZentuEngine::Mesh>();
    mesh->Clear();
    auto* uvs = zm::New<System::Collections::Generic::List<ZentuEngine::Vector2>>();
    uvs->ctor();
    mesh->SetUVs(1, uvs);
    // Clear without an argument passes 1, which keeps the vertex layout. In the second call, 1 is
    // the UV channel and 2 the number of components, taken from the Vector2 element type.
    EXPECT_EQ(Fakes().calls, Calls({"Mesh::Clear(1)", "Mesh::SetUVInternal(list, 1, 2)"}));
}

TEST_F(RenderingApi, CanvasRendererSetMaterialWithTextureNeedsOneMaterialSlot)
{
    auto* renderer = NewFakeEngineObject<ZentuEngine::CanvasRenderer>();
    auto* texture = NewFakeEngineObject<ZentuEngine::Texture>();
    // The renderer starts with no material slots, so the call must make one before it can fill it.
    renderer->SetMaterial(nullptr, texture);
    EXPECT_EQ(1, Fakes().materialCount);
    // An existing larger count must survive. The new count is the greater of 1 and the current
    // one: 0 became 1 above, and 3 stays 3 here.
    Fakes().materialCount = 3;
    // Drops the calls recorded by the first SetMaterial so that the list below describes the
    // second alone.
    Fakes().calls.clear();
    renderer->SetMaterial(nullptr, texture);
    EXPECT_EQ(Fakes().calls, Calls({"CanvasRenderer::set_materialCount(3)", "CanvasRenderer::SetMaterial(0)",
                                    "CanvasRenderer::SetTexture(texture)"}));
    auto* group = NewFakeEngineObject<ZentuEngine::CanvasGroup>();
    EXPECT_FALSE(group->IsRaycastLocationValid({1.0f, 1.0f}, nullptr));
}

TEST_F(RenderingApi, ARebuiltFontTextureRunsTheStaticEventThenTheFontsOwnCallback)
{
    using ZentuEngine::Font;
    // The static event reports a rebuild of whichever font is passed in, while the callback set
    // below belongs to one font object.
    auto* everyFont = Handler<ZentuEngine::FontTextureRebuiltHandler>("FontRebuilt", 1);
    Font::add_textureRebuilt(everyFont);
    Font* font = NewFakeEngineObject<Font>();
    font->set_textureRebuildCallback(Handler<ZentuEngine::TextureRebuildCallback>("OwnFontRebuilt", 0));
    Font::InvokeTextureRebuilt_Internal(font);
    // The static event runs first and receives null, which journals "no font". The exception comes
    // afterwards, when the font's own callback is read, so that entry stays in the journal.
    EXPECT_EQ("System.NullReferenceException: Exception of type 'System.NullReferenceException' was thrown.",
              RaisedBy([] { Font::InvokeTextureRebuilt_Internal(nullptr); }));
    Font::remove_textureRebuilt(everyFont);
    Font::InvokeTextureRebuilt_Internal(font);
    // The first two entries come from the first call, "no font" from the null call, and the last
    // "own" from the call after the removal, when the static handler no longer runs.
    EXPECT_EQ(RenderingApiHandlers::journal, std::vector<std::string>({"font", "own", "no font", "own"}));
}

TEST_F(RenderingApi, ForcingACanvasUpdateSendsTheWillRenderEvent)
{
    using ZentuEngine::Canvas;
    // Without a handler this must pass quietly; it leaves no journal entry.
    Canvas::ForceUpdateCanvases();
    auto* handler = Handler<ZentuEngine::WillRenderCanvases>("CanvasesWillRender", 0);
    Canvas::add_willRenderCanvases(handler);
    Canvas::ForceUpdateCanvases();
    Canvas::SendWillRenderCanvases();
    Canvas::remove_willRenderCanvases(handler);
    Canvas::SendWillRenderCanvases();
    // Two entries for four calls: one from ForceUpdateCanvases and one from the direct send while
    // the handler was attached. The calls before and after that add nothing.
    EXPECT_EQ(RenderingApiHandlers::journal, std::vector<std::string>({"canvases", "canvases"}));
}

TEST_F(RenderingApi, AMemberWhoseNativeIsMissingNamesItsKey)
{
    // This key is left out of the fake bindings on purpose. Binding it there would make the call
    // succeed and this test fail, so another unbound member would be needed.
    EXPECT_EQ("System.MissingMethodException: No native function is registered for the internal call "
              "'ZentuEngine.GL::SetRevertBackfacing'.",
              RaisedBy([] { ZentuEngine::GL::SetRevertBackfacing(true); }));
}
} // namespace

// Delegates are made from the records listed here. A handler added to the class also needs an
// entry here, or the lookup in Handler returns null and the expectation there fails.
ZM_BEGIN_CLASS(RenderingApiHandlers, RenderingApiTestImage, "", "RenderingApiHandlers")
ZM_METHOD(DisplaysChanged, zm::MethodAttr::Public)
ZM_METHOD(CameraSeen, zm::MethodAttr::Public)
ZM_METHOD(CameraAgain, zm::MethodAttr::Public)
ZM_METHOD(FontRebuilt, zm::MethodAttr::Public)
ZM_METHOD(OwnFontRebuilt, zm::MethodAttr::Public)
ZM_METHOD(CanvasesWillRender, zm::MethodAttr::Public)
ZM_END_CLASS()
