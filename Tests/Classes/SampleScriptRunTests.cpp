// The player runs managed code on built data: the data builder's sample bundle carries the diver's
// Samples.Turner behaviour with its stored fields, and a whole player run in this process turns the
// diver each frame and lets its Start coroutine surface it after the stored number of frames. The
// program's own start-up is the one under test, so this executable has a main of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Platform/ManagedRuntime/String.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Support/ConsoleCapture.h"
#include "Tools/DataBuilder/SampleBehaviours.h"
#include "Tools/DataBuilder/SampleScripts/Turner.h"

namespace
{
constexpr double kFrameTime = 0.02;
double s_Clock;

GameObject* FindGameObject(const char* name)
{
    dynamic_array<Object*> gameObjects(kMemTempAlloc);
    CollectObjectsOfClass(kClassGameObject, gameObjects, false);
    for (Object* gameObject : gameObjects)
        if (std::string(gameObject->GetName()) == name)
            return static_cast<GameObject*>(gameObject);
    return nullptr;
}

MonoBehaviour* FindScriptBehaviour(GameObject& gameObject)
{
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
        if (gameObject.GetComponentAtIndex(i).GetClassIDVirtual() == kClassMonoBehaviour)
            return static_cast<MonoBehaviour*>(&gameObject.GetComponentAtIndex(i));
    return nullptr;
}

void RunFrames(int count)
{
    for (int frame = 0; frame < count; ++frame)
    {
        s_Clock += kFrameTime;
        PlayerLoop(false, true);
    }
}

// The local rotation is a pure turn about the up axis by the angle.
void ExpectTurnedAboutUp(const Transform& transform, double degrees)
{
    const double halfRadians = degrees * M_PI / 360.0;
    const Quaternionf rotation = transform.GetLocalRotation();
    EXPECT_NEAR(0.0, rotation.x, 1e-5);
    EXPECT_NEAR(std::sin(halfRadians), rotation.y, 1e-4) << degrees << " degrees";
    EXPECT_NEAR(0.0, rotation.z, 1e-5);
    EXPECT_NEAR(std::cos(halfRadians), rotation.w, 1e-4) << degrees << " degrees";
}

TEST(SampleScriptRun, TheDiverTurnsEachFrameAndSurfacesAfterItsStoredFrames)
{
    const std::filesystem::path bundle =
        std::filesystem::temp_directory_path() / ("zentu-sample-script-run-" + std::to_string(getpid()));
    std::filesystem::remove_all(bundle);
    const std::string build = std::filesystem::absolute(ZENTU_DATA_BUILDER_PROGRAM).string() + " " +
                              (bundle / "Data").string() + " >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(build.c_str()));

    setenv("XDG_DATA_HOME", (bundle / "home").c_str(), 1);
    RuntimeInitialize();
    SetTimeManagerClock([] { return s_Clock; });
    auto console = std::make_unique<ConsoleCapture>();
    ASSERT_TRUE(StartManagedRuntime((bundle / "Data" / "Managed").c_str()));
    ASSERT_TRUE(PlayerInitEngineNoGraphics((bundle / "Data").c_str(), bundle.c_str())) << console->Text();
    SetGfxDevice(CreateNullGfxDevice());
    ASSERT_TRUE(PlayerInitEngineGraphics()) << console->Text();
    // The behaviour's class was found by its stored names and its stored fields fit it.
    EXPECT_EQ(std::string::npos, console->Text().find("serialization layout")) << console->Text();
    EXPECT_EQ(std::string::npos, console->Text().find("script on this Behaviour is missing")) << console->Text();
    console.reset();
    PlayerFinishStartup();

    GameObject* diver = FindGameObject("Diver");
    ASSERT_NE(nullptr, diver);
    MonoBehaviour* behaviour = FindScriptBehaviour(*diver);
    ASSERT_NE(nullptr, behaviour);
    MonoScript* script = DereferenceScriptPPtr(behaviour->GetScript());
    ASSERT_NE(nullptr, script);
    EXPECT_EQ("Samples.Turner", script->GetScriptFullClassName());
    EXPECT_EQ("SampleScripts.dll", script->GetAssemblyName());
    // The scripting manager lists the build's script assets.
    EXPECT_EQ(script, GetMonoManager().FindScriptByClassName("Turner"));
    ASSERT_EQ(Samples::Turner::StaticClass(), behaviour->GetClass());
    // The stored values, not the constructor's defaults.
    auto* turner = static_cast<Samples::Turner*>(behaviour->GetInstance());
    ASSERT_NE(nullptr, turner);
    EXPECT_EQ(kSampleTurnerDegreesPerSecond, turner->degreesPerSecond);
    EXPECT_EQ(kSampleTurnerFramesUnderwater, turner->framesUnderwater);
    EXPECT_EQ(kSampleTurnerSurfacedName, zm::ToUTF8(turner->surfacedName));
    EXPECT_FALSE(turner->surfaced);
    const Transform* transform = diver->FindTransformComponent();
    ASSERT_NE(nullptr, transform);

    // Every frame, the first included, advances the clock by one frame time and turns the diver by
    // the stored speed for it. Start's coroutine takes its first step with Start and one more in each
    // later frame: the frames under water pass with the diver turning but not surfaced.
    RunFrames(kSampleTurnerFramesUnderwater);
    EXPECT_FALSE(turner->surfaced);
    EXPECT_STREQ("Diver", diver->GetName());
    ExpectTurnedAboutUp(*transform, kSampleTurnerDegreesPerSecond * kSampleTurnerFramesUnderwater * kFrameTime);

    console = std::make_unique<ConsoleCapture>();
    RunFrames(1);
    EXPECT_TRUE(turner->surfaced);
    EXPECT_STREQ(kSampleTurnerSurfacedName, diver->GetName());
    EXPECT_NE(std::string::npos,
              console->Text().find("Diver surfaced after " + std::to_string(kSampleTurnerFramesUnderwater) + " frames"))
        << console->Text();
    console.reset();

    // The behaviour keeps turning after its coroutine ended.
    RunFrames(50);
    ExpectTurnedAboutUp(*transform,
                        kSampleTurnerDegreesPerSecond * (kSampleTurnerFramesUnderwater + 1 + 50) * kFrameTime);

    EXPECT_TRUE(PlayerCleanup(true));
    SetGfxDevice(nullptr);
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    std::filesystem::remove_all(bundle);
}
} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
