/*
 * Makes the clips, objects and recorders that the legacy animation tests work with. A clip starts
 * in NewLegacyClip, gets its curves from the Add...Curve helpers and then goes to the fixture's
 * AddClip, which awakes it, so its curves must be in place by then. Log messages and transform
 * change masks land in static lists that outlive a single test: a new LegacyLogCapture empties the
 * first, while the second keeps growing until a test clears it. The fixture notes the objects it
 * makes by instance ID in m_Created, and the order of that list decides the order of clean-up.
 */
#include "Tests/Runtime/Animation/LegacyAnimationTestSupport.h"

#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ManagerSlots.h"
#include "Runtime/Objects/MessageData.h"
#include "Runtime/Objects/MessageIdentifier.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Player/TimeManager.h"
#include "Tests/Runtime/Animation/AnimationClipTestSupport.h"

namespace
{
// Static because the log hook is a plain function with no object to write into. Captures therefore
// share it: a second one would empty the first one's list and, on its end, remove the hook, so
// keep one alive at a time.
std::vector<LegacyLoggedMessage> s_LegacyLogged;
void RecordLegacyLog(const ScratchString& message, ScratchString&, ScratchString&, int, ScratchString&, int*,
                     unsigned mode, int instanceID)
{
    s_LegacyLogged.push_back({message.c_str(), mode, instanceID});
}

void RecordTransformChange(void*, int, MessageData& data)
{
    AnimationTransformChangeMasks().push_back(data.GetInt());
}

template <class T> void LinearKeys(AnimationCurveTpl<T>& curve, float t0, const T& v0, float t1, const T& v1)
{
    KeyframeTpl<T> keys[2] = {KeyframeTpl<T>(t0, v0), KeyframeTpl<T>(t1, v1)};
    // The same slope on both sides of both keys keeps the curve straight: 0 at 0 s and 4 at 2 s
    // give 4 * 1/2 = 2 per second. The key times must differ for the slope to be finite.
    // Quaternions are handled component by component, without normalising.
    const T slope = (v1 - v0) * (1.0f / (t1 - t0));
    keys[0].outSlope = keys[0].inSlope = slope;
    keys[1].inSlope = keys[1].outSlope = slope;
    curve.Assign(keys, keys + 2);
}
} // namespace

void AttachLegacyTestRendererClass()
{
    AttachClassImplementation(kClassMeshRenderer, {&ProduceClassInstance<LegacyTestRenderer>,
                                                   int(sizeof(LegacyTestRenderer)), nullptr, nullptr, nullptr});
}

std::vector<int32_t>& AnimationTransformChangeMasks()
{
    static std::vector<int32_t> masks;
    return masks;
}

void RegisterLegacyTestMessageHandlers()
{
    RegisterMessageHandler(kClassAnimation, kOnTransformChanged, &RecordTransformChange,
                           MessageIdentifier::kParameterInt);
}

LegacyLogCapture::LegacyLogCapture()
{
    s_LegacyLogged.clear();
    SetLogMessageHook(&RecordLegacyLog);
}
LegacyLogCapture::~LegacyLogCapture()
{
    SetLogMessageHook(nullptr);
}
const std::vector<LegacyLoggedMessage>& LegacyLogCapture::Messages() const
{
    // The reference is to the shared list, so the next capture empties what it shows.
    return s_LegacyLogged;
}
bool LegacyLogCapture::Contains(const char* text) const
{
    for (const LegacyLoggedMessage& message : s_LegacyLogged)
        if (message.text.find(text) != std::string::npos)
            return true;
    return false;
}

AnimationClip* NewLegacyClip(const char* name, int32_t wrapMode)
{
    AnimationClip* clip = NewClip();
    clip->SetName(name);
    clip->m_Legacy = true;
    clip->m_WrapMode = wrapMode;
    return clip;
}

void AddPositionCurve(AnimationClip& clip, const char* path, float t0, const Vector3f& v0, float t1, const Vector3f& v1)
{
    clip.m_PositionCurves.emplace_back();
    clip.m_PositionCurves.back().path = path;
    LinearKeys(clip.m_PositionCurves.back().curve, t0, v0, t1, v1);
}

void AddScaleCurve(AnimationClip& clip, const char* path, float t0, const Vector3f& v0, float t1, const Vector3f& v1)
{
    clip.m_ScaleCurves.emplace_back();
    clip.m_ScaleCurves.back().path = path;
    LinearKeys(clip.m_ScaleCurves.back().curve, t0, v0, t1, v1);
}

void AddRotationCurve(AnimationClip& clip, const char* path, float t0, const Quaternionf& q0, float t1,
                      const Quaternionf& q1)
{
    clip.m_RotationCurves.emplace_back();
    clip.m_RotationCurves.back().path = path;
    LinearKeys(clip.m_RotationCurves.back().curve, t0, q0, t1, q1);
}

void AddFloatCurve(AnimationClip& clip, const char* path, int classID, const char* attribute, float t0, float v0,
                   float t1, float v1)
{
    clip.m_FloatCurves.emplace_back();
    FloatCurve& curve = clip.m_FloatCurves.back();
    curve.path = path;
    curve.classID = classID;
    curve.attribute = attribute;
    LinearKeys(curve.curve, t0, v0, t1, v1);
}

void LegacyAnimationTest::SetUp()
{
    if (!HasManagerInSlot(kTimeManagerSlot))
        CreateManagerFromCode(kTimeManagerSlot);
    // The manager is kept from test to test, so its clock has to be reset here for each one.
    GetTimeManager().ResetTime(true);
    // The clip tests install callbacks of their own; the legacy states' one is what this fixture needs.
    SetAnimationClipStateCallback(&AnimationState::OnAnimationClipChanged);
    m_Root = &CreateGameObject("Diver", "Transform", "Animation", nullptr);
    m_Created.push_back(m_Root->GetInstanceID());
    m_Animation = static_cast<Animation*>(m_Root->FindComponentDerivedFrom(kClassAnimation));
}

void LegacyAnimationTest::TearDown()
{
    // Newest first, so children go before their parents. IDs are looked up again because a test
    // may have destroyed an object itself; such an entry is simply skipped.
    for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
        if (Object* object = FindObjectInMap(*it))
            DestroyObjectImmediate(object);
    m_Created.clear();
}

AnimationClip& LegacyAnimationTest::AddClip(AnimationClip* clip)
{
    clip->Awake(kAwakeDefault);
    // Put at the front so that the reverse walk in TearDown reaches clips last, after the game
    // objects whose components refer to them.
    m_Created.insert(m_Created.begin(), clip->GetInstanceID());
    m_Animation->m_Animations.push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
    return *clip;
}

GameObject& LegacyAnimationTest::MakeChild(const char* name, Transform* parent)
{
    GameObject& child = CreateGameObject(name, "Transform", nullptr);
    if (parent != nullptr)
        child.GetTransform().SetParent(parent, Transform::kLocalPositionStays);
    m_Created.push_back(child.GetInstanceID());
    return child;
}

Transform& LegacyAnimationTest::RootTransform()
{
    return m_Root->GetTransform();
}

// Leaves m_Animation as it is. A test that wants AddClip to fill the new component has to assign
// the result to m_Animation itself.
Animation* LegacyAnimationTest::AddComponentsAndFind()
{
    GameObject& gameObject = CreateGameObject("Copy", "Transform", "Animation", nullptr);
    m_Created.push_back(gameObject.GetInstanceID());
    return static_cast<Animation*>(gameObject.FindComponentDerivedFrom(kClassAnimation));
}
