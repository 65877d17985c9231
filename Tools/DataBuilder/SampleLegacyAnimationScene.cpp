/*
 * Makes a cube that two looping legacy clips can move, and the behaviour that switches between
 * them. AddDancingCube first has AddClip build and store each clip, then produces the cube with
 * its components, links mesh, material and clips, and leaves the script and behaviour to
 * AddCubeDance. Clips and behaviour are each read back into a scratch object before they are
 * stored, so one that does not survive the stream stops the build. Links to the clips, the
 * material and the script go by instance ID.
 */
#include "Tools/DataBuilder/SampleLegacyAnimationScene.h"

#include <cmath>
#include <vector>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Shaders/Material.h"
#include "Tools/AssetFileWriter/AssetFileWriter.h"
#include "Tools/DataBuilder/SampleScripts/CubeDance.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
constexpr float kDegrees = 3.14159265f / 180.0f;
// Added into each position key of both clips, because a position curve sets the whole local
// position and not an offset from where the cube stands.
const Vector3f kCubePlace(0.0f, 0.0f, 5.0f);

// The axis must have unit length, or the result is not a unit quaternion. For 90 degrees about y
// the half angle is 45, which gives (0, 0.707, 0, 0.707).
Quaternionf About(const Vector3f& axis, float degrees)
{
    const float half = degrees * kDegrees * 0.5f;
    const float s = std::sin(half);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
}

// Bob: up and down and one turn a second, tilted by 25° toward the camera.
void FillCubeBob(AnimationClip& clip)
{
    clip.SetName("Cube Bob");
    clip.m_WrapMode = kLegacyWrapLoop;
    Vector3Curve& bob = clip.m_PositionCurves.emplace_back();
    bob.path = "";
    // Keys at 0, 0.5 and 1 s put y at -0.5, 0.5 and -0.5. The first and last agree, so the loop
    // closes without a jump.
    for (int i = 0; i <= 2; ++i)
        bob.curve.AddKey(KeyframeVector3(0.5f * float(i), kCubePlace + Vector3f(0, i == 1 ? 0.5f : -0.5f, 0)));
    QuaternionCurve& turn = clip.m_RotationCurves.emplace_back();
    turn.path = "";
    const Quaternionf tilt = About(Vector3f(1, 0, 0), -25.0f);
    std::vector<KeyframeQuaternion> keys;
    // The turn is cut into quarters, 0 to 360 degrees at 0.25 s apart, since a key at each end
    // alone would describe the same orientation twice and show no turn. The tilt stands on the
    // left, so the cube spins first and is tilted afterwards, which keeps the spin about its own
    // leaning axis.
    for (int i = 0; i <= 4; ++i)
        keys.emplace_back(0.25f * float(i), tilt * About(Vector3f(0, 1, 0), 90.0f * float(i)));
    turn.curve.Assign(keys.data(), keys.data() + keys.size());
    clip.m_Bounds = AABB(kCubePlace, Vector3f(1, 1.5f, 1));
}

// Sway: side to side over two seconds, rocking about the view axis.
void FillCubeSway(AnimationClip& clip)
{
    clip.SetName("Cube Sway");
    clip.m_WrapMode = kLegacyWrapLoop;
    Vector3Curve& sway = clip.m_PositionCurves.emplace_back();
    sway.path = "";
    for (int i = 0; i <= 2; ++i)
        sway.curve.AddKey(KeyframeVector3(float(i), kCubePlace + Vector3f(i == 1 ? 1.0f : -1.0f, 0, 0)));
    QuaternionCurve& rock = clip.m_RotationCurves.emplace_back();
    rock.path = "";
    std::vector<KeyframeQuaternion> keys;
    // Uses the same times as the sway, 0, 1 and 2 s, so the cube leans furthest exactly where it
    // is furthest out: 30 degrees at x = 1, -30 at x = -1.
    for (int i = 0; i <= 2; ++i)
        keys.emplace_back(float(i), About(Vector3f(0, 0, 1), i == 1 ? 30.0f : -30.0f));
    rock.curve.Assign(keys.data(), keys.data() + keys.size());
    clip.m_Bounds = AABB(kCubePlace, Vector3f(2, 1, 1));
}

// Marks the clip as legacy, lets fill write its name and curves, and proves it by a round trip
// into scratch. Only clip reaches the writer; scratch and the bytes serve the check alone. Null
// means that an object was not produced or that the round trip failed.
AnimationClip* AddClip(const ProduceBuiltinObject& produce, AssetFileWriter& writer, void (*fill)(AnimationClip&))
{
    auto* clip = static_cast<AnimationClip*>(produce(kClassAnimationClip));
    auto* scratch = static_cast<AnimationClip*>(produce(kClassAnimationClip));
    if (clip == nullptr || scratch == nullptr)
        return nullptr;
    clip->m_Legacy = true;
    fill(*clip);
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*clip, *scratch, bytes))
        return nullptr;
    writer.AddObject(*clip);
    return clip;
}

// Makes the script asset that the behaviour points to.
MonoScript* AddCubeDanceScript(const ProduceBuiltinObject& produce, AssetFileWriter& writer)
{
    auto* script = static_cast<MonoScript*>(produce(kClassMonoScript));
    if (script == nullptr)
        return nullptr;
    script->Init(EngineString(), "CubeDance", "Samples", kSampleScriptsAssembly, false);
    script->SetName("CubeDance");
    // Works from the names given to Init, so it comes after it. The comparison below then catches
    // a name that leads to no class or to another one, before the asset is stored.
    script->Resolve();
    if (script->GetClass() != Samples::CubeDance::StaticClass())
        return nullptr;
    writer.AddObject(*script);
    return script;
}

// The order matters: the behaviour is attached and given its script, then its instance is fetched
// and filled, and only then is it read back and stored.
bool AddCubeDance(const ProduceBuiltinObject& produce, AssetFileWriter& writer, GameObject& cube)
{
    MonoScript* script = AddCubeDanceScript(produce, writer);
    auto* behaviour = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    auto* scratch = static_cast<MonoBehaviour*>(produce(kClassMonoBehaviour));
    if (script == nullptr || behaviour == nullptr || scratch == nullptr)
        return false;
    cube.AddComponentInternal(behaviour);
    behaviour->SetScript(PPtr<MonoScript>(script->GetInstanceID()));
    auto* dance = static_cast<Samples::CubeDance*>(behaviour->GetInstance());
    if (dance == nullptr)
        return false;
    // Set on the managed instance before the round trip, so that the checked bytes already carry
    // these values.
    dance->crossFadeFrame = kCubeDanceCrossFadeFrame;
    dance->fadeLength = kCubeDanceFadeLength;
    std::vector<uint8_t> bytes;
    if (!StreamRoundTrips(*behaviour, *scratch, bytes))
        return false;
    writer.AddObject(*behaviour);
    return true;
}
} // namespace

// The box and the material are only referred to and not added to the writer here. When this
// returns false the writer may already hold the clips or some of the components, so its contents
// are incomplete.
bool AddDancingCube(const ProduceBuiltinObject& produce, AssetFileWriter& writer, Mesh& box, Material& material,
                    std::string& error)
{
    AnimationClip* bob = AddClip(produce, writer, &FillCubeBob);
    AnimationClip* sway = AddClip(produce, writer, &FillCubeSway);
    auto* cube = static_cast<GameObject*>(produce(kClassGameObject));
    auto* transform = static_cast<Transform*>(produce(kClassTransform));
    auto* filter = static_cast<MeshFilter*>(produce(kClassMeshFilter));
    auto* renderer = static_cast<MeshRenderer*>(produce(kClassMeshRenderer));
    auto* animation = static_cast<Animation*>(produce(kClassAnimation));
    if (bob == nullptr || sway == nullptr || cube == nullptr || transform == nullptr || filter == nullptr ||
        renderer == nullptr || animation == nullptr)
    {
        error = "the dancing cube's clips or components cannot be made, or a clip does not read back as written";
        return false;
    }
    cube->SetName("Dancing Cube");
    cube->AddComponentInternal(transform);
    cube->AddComponentInternal(filter);
    cube->AddComponentInternal(renderer);
    cube->AddComponentInternal(animation);
    transform->SetLocalPosition(kCubePlace);
    filter->SetMesh(&box);
    renderer->SetMaterialCount(1);
    renderer->SetMaterialAt(material.GetInstanceID(), 0);
    // The first clip is both the default one and an entry of the list; the second is reachable
    // through the list alone.
    animation->m_Animation = PPtr<AnimationClip>(bob->GetInstanceID());
    animation->m_Animations.push_back(PPtr<AnimationClip>(bob->GetInstanceID()));
    animation->m_Animations.push_back(PPtr<AnimationClip>(sway->GetInstanceID()));
    animation->m_PlayAutomatically = false;
    // The element type is spelled out because the pointers have different types and a bare list
    // could not deduce one.
    for (Object* object : std::initializer_list<Object*>{cube, transform, filter, renderer, animation})
        writer.AddObject(*object);
    if (!AddCubeDance(produce, writer, *cube))
    {
        error = std::string("the script Samples.CubeDance cannot be found in ") + kSampleScriptsAssembly +
                " or its behaviour cannot be made or read back";
        return false;
    }
    cube->SetActiveFlagRecursively(true);
    return true;
}
