// The physics pile build (SamplePhysicsPileScene.h) as whole runs: boxes, capsules, a rock and a
// compound body dropped on a bumpy concave mesh floor with convex rocks.
//
// Headless, the program runs the scene in a child process of its own (the engine starts once per
// process) with a fixed frame time equal to the fixed step: every body comes to rest on the floor or a
// rock, the concave collider under a dynamic body is reported once, and two runs end with bit-identical
// transforms. Through the player program, the pictures of a frame in the fall and of the pile at rest
// are compared per channel within 2 with golden images taken on llvmpipe at both OpenGL ES levels.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Classes/Zentu/EngineEntryPoints.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Tests/Classes/SceneRunSupport.h"
#include "Tools/DataBuilder/SamplePhysicsPileScene.h"

namespace
{
constexpr double kFrameTime = 0.02;
constexpr int kRestFrame = 200;
constexpr int kFallFrame = 25;
constexpr int kShotWidth = 160;
constexpr int kShotHeight = 120;
const char kRunOption[] = "--pile-run";
const char kNonConvexText[] = "Non-convex MeshCollider with non-kinematic Rigidbody is no longer supported in Zentu 5.";
double s_Clock;

uint64_t HashBytes(uint64_t hash, const void* data, size_t size)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Prints each body's state ("pile body <x> <y> <z> <sleeping> <speed> <name>") and a hash of every
// body's position and rotation bits ("pile hash <hex>").
void PrintBodies()
{
    dynamic_array<Object*> bodies(kMemTempAlloc);
    CollectObjectsOfClass(kClassRigidbody, bodies, false);
    uint64_t hash = 14695981039346656037ull;
    for (Object* object : bodies)
    {
        Rigidbody& body = *static_cast<Rigidbody*>(object);
        const Transform& transform = body.GetGameObject().GetTransform();
        const Vector3f position = transform.GetPosition();
        const Quaternionf rotation = transform.GetRotation();
        hash = HashBytes(hash, &position, sizeof(position));
        hash = HashBytes(hash, &rotation, sizeof(rotation));
        std::printf("pile body %.4f %.4f %.4f %d %.4f %s\n", position.x, position.y, position.z,
                    body.IsSleeping() ? 1 : 0, Magnitude(body.GetVelocity()), body.GetGameObject().GetName());
    }
    std::printf("pile hash %016llx\n", static_cast<unsigned long long>(hash));
}

// The child process: plays the built bundle headless for kRestFrame frames.
int RunPile(const std::filesystem::path& bundle)
{
    setenv("XDG_DATA_HOME", (bundle / "home").c_str(), 1);
    RuntimeInitialize();
    SetTimeManagerClock([] { return s_Clock; });
    if (!StartManagedRuntime((bundle / "Data" / "Managed").c_str()) ||
        !PlayerInitEngineNoGraphics((bundle / "Data").c_str(), bundle.c_str()))
        return 3;
    SetGfxDevice(CreateNullGfxDevice());
    if (!PlayerInitEngineGraphics())
        return 4;
    PlayerFinishStartup();
    for (int frame = 0; frame < kRestFrame; ++frame)
    {
        s_Clock += kFrameTime;
        PlayerLoop(false, true);
    }
    PrintBodies();
    std::fflush(stdout);
    const bool cleaned = PlayerCleanup(true);
    SetGfxDevice(nullptr);
    SetTimeManagerClock(nullptr);
    RuntimeCleanup();
    return cleaned ? 0 : 5;
}

struct BodyState
{
    float x = 0, y = 0, z = 0, speed = 0;
    int sleeping = 0;
    std::string name;
};

std::vector<BodyState> BodyStates(const std::string& output)
{
    std::vector<BodyState> states;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
    {
        if (line.rfind("pile body ", 0) != 0)
            continue;
        std::istringstream words(line.substr(10));
        BodyState state;
        if (words >> state.x >> state.y >> state.z >> state.sleeping >> state.speed &&
            std::getline(words >> std::ws, state.name))
            states.push_back(state);
    }
    return states;
}

std::string HashLine(const std::string& output)
{
    const size_t at = output.find("pile hash ");
    return at == std::string::npos ? std::string() : output.substr(at, output.find('\n', at) - at);
}

int Occurrences(const std::string& text, const std::string& what)
{
    int count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++count;
    return count;
}

std::string FileBytes(const std::filesystem::path& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

class PhysicsPileRunTest : public testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(m_Bundle.Build("--physics-pile")); }

    std::string RunHeadless()
    {
        int status = 0;
        const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
        std::string output = RunSceneCommand(self + " " + kRunOption + " " + m_Bundle.Path().string(), status);
        EXPECT_EQ(0, status) << output;
        return output;
    }

    void Shoot(const std::string& device, std::string& output)
    {
        int status = 0;
        output = m_Bundle.RunPlayer(kRestFrame + 1, kShotWidth, kShotHeight,
                                    device + " --screenshot " + std::to_string(kFallFrame) + ":" +
                                        (m_Bundle / "fall.png").string() + " --screenshot " +
                                        std::to_string(kRestFrame) + ":" + (m_Bundle / "rest.png").string(),
                                    status);
        ASSERT_EQ(0, status) << output;
        EXPECT_EQ(1, Occurrences(output, kNonConvexText)) << output;
    }

    void ExpectGolden(const char* shot, const std::string& goldenName)
    {
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(ReadScreenshot(m_Bundle / shot, kShotWidth, kShotHeight, pixels));
        // ZENTU_KEEP_SHOTS=folder keeps each picture under its golden's name, to make new goldens from.
        if (const char* keep = std::getenv("ZENTU_KEEP_SHOTS"))
            std::filesystem::copy_file(m_Bundle / shot, std::string(keep) + "/" + goldenName,
                                       std::filesystem::copy_options::overwrite_existing);
        EXPECT_EQ(0,
                  CountPixelsOffGolden(pixels, kShotWidth, std::string(ZENTU_PILE_GOLDEN_FOLDER) + "/" + goldenName));
    }

    SceneBundle m_Bundle{"physics-pile", ZENTU_DATA_BUILDER_PROGRAM, ZENTU_PLAYER_PROGRAM};
};

TEST_F(PhysicsPileRunTest, EveryBodyComesToRestOnTheFloorOrARockTheSameWayTwice)
{
    const std::string first = RunHeadless();
    const std::string second = RunHeadless();

    // The concave collider under the dynamic body gets no shape; the first step says so once, with
    // the object's path and the mesh's name.
    EXPECT_EQ(1, Occurrences(first, kNonConvexText)) << first;
    EXPECT_NE(std::string::npos, first.find("Concave Under Body")) << first;
    EXPECT_NE(std::string::npos, first.find("Pile Rock")) << first;

    const std::vector<BodyState> bodies = BodyStates(first);
    ASSERT_EQ(9u, bodies.size()) << first;
    for (const BodyState& body : bodies)
    {
        if (body.name == "Concave Under Body")
        {
            EXPECT_NEAR(3.0f, body.y, 1e-4f) << "a body without gravity or shapes stays where it was";
            continue;
        }
        EXPECT_LT(body.speed, 0.05f) << body.name << " at rest";
        EXPECT_LT(std::abs(body.x), kPileFloorHalfSide) << body.name << " stayed over the floor";
        EXPECT_LT(std::abs(body.z - kPileFloorCenterZ), kPileFloorHalfSide) << body.name << " stayed over the floor";
        // Resting on the bumps or a rock: above the floor's surface below it and not far above it.
        const float floor = PileFloorHeight(body.x, body.z);
        EXPECT_GT(body.y, floor) << body.name << " did not sink into the floor";
        EXPECT_LT(body.y, floor + 1.5f) << body.name << " lies on the floor or a rock";
    }

    const std::string hash = HashLine(first);
    ASSERT_FALSE(hash.empty()) << first;
    EXPECT_EQ(hash, HashLine(second)) << "two runs end with the same transforms, bit for bit";
}

// The cooked-mesh fuzz target's seeds are the builder's output, kept as files: they must still be.
TEST(CookedMeshSeeds, TheKeptSeedsAreWhatTheBuilderCooksNow)
{
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("zentu-cooked-seeds-" + std::to_string(getpid()));
    std::filesystem::remove_all(folder);
    int status = 0;
    const std::string output =
        RunSceneCommand(SceneProgramPath(ZENTU_DATA_BUILDER_PROGRAM) + " --cooked-meshes " + folder.string(), status);
    ASSERT_EQ(0, status) << output;
    int files = 0;
    for (const std::filesystem::directory_entry& entry : std::filesystem::directory_iterator(folder))
    {
        const std::filesystem::path kept = std::filesystem::path(ZENTU_COOKED_MESH_FIXTURES) / entry.path().filename();
        EXPECT_EQ(FileBytes(entry.path()), FileBytes(kept))
            << kept << " differs from the builder's: renew the seeds with zentu-data-builder --cooked-meshes";
        ++files;
    }
    EXPECT_EQ(6, files);
    std::filesystem::remove_all(folder);
}

TEST_F(PhysicsPileRunTest, OpenGLES2DrawsTheFallAndThePileAtRest)
{
    std::string output;
    // Below OS 7 the device profile offers no OpenGL ES 3 context.
    ASSERT_NO_FATAL_FAILURE(Shoot("--device Metal=0 --device OSVersion=6.1", output));
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 2\n")) << output;
    ExpectGolden("fall.png", "physics-pile-25-gles2-mesa-22.3.6.png");
    ExpectGolden("rest.png", "physics-pile-200-gles2-mesa-22.3.6.png");
}

TEST_F(PhysicsPileRunTest, OpenGLES3DrawsTheFallAndThePileAtRest)
{
    std::string output;
    ASSERT_NO_FATAL_FAILURE(Shoot("--device Metal=0", output));
    ASSERT_NE(std::string::npos, output.find("Rendering interface: OpenGL ES 3\n")) << output;
    ExpectGolden("fall.png", "physics-pile-25-gles3-mesa-22.3.6.png");
    ExpectGolden("rest.png", "physics-pile-200-gles3-mesa-22.3.6.png");
}
} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], kRunOption) == 0)
        return RunPile(argv[2]);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
