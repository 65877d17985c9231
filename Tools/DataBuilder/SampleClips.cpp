/*
 * Fills two legacy animation clips with hand-written curves and events, and checks that a clip
 * survives being written and read back. The clips differ on purpose in wrap mode, key spacing and
 * the curve types they use, and neither needs any state beyond the clip passed in.
 */
#include "Tools/DataBuilder/SampleClips.h"

#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Objects/ClassID.h"
#include "Tools/DataBuilder/StreamRoundTrip.h"

namespace
{
constexpr int32_t kWrapOnce = 1;

Quaternionf AboutZ(float radians)
{
    // A quaternion holds half the angle: 0.25 rad gives z = sin(0.125), about 0.125, and w about
    // 0.992.
    return Quaternionf(0, 0, std::sin(radians * 0.5f), std::cos(radians * 0.5f));
}

Quaternionf AboutX(float radians)
{
    return Quaternionf(std::sin(radians * 0.5f), 0, 0, std::cos(radians * 0.5f));
}

void AddEvent(AnimationClip& clip, float time, const char* function, const char* data, int32_t intParameter)
{
    AnimationEvent& event = clip.m_Events.emplace_back();
    event.time = time;
    event.functionName = function;
    event.data = data;
    event.intParameter = intParameter;
}

void FillKelpSway(AnimationClip& clip)
{
    clip.SetName("Kelp Sway");
    clip.m_WrapMode = kLegacyWrapLoop;
    QuaternionCurve& sway = clip.m_RotationCurves.emplace_back();
    sway.path = "Stem";
    std::vector<KeyframeQuaternion> keys;
    // Nine keys, 0.5 s apart, step the sine by an eighth of a turn: 0.25 rad at 1 s, -0.25 at 3 s
    // and back to about 0 at 4 s, so the loop closes without a jump.
    for (int i = 0; i <= 8; ++i)
        keys.emplace_back(float(i) * 0.5f, AboutZ(0.25f * std::sin(float(i) * 0.785398f)));
    sway.curve.Assign(keys.data(), keys.data() + keys.size());

    Vector3Curve& bob = clip.m_PositionCurves.emplace_back();
    bob.path = "Stem/Tip";
    // The height alternates 1.0, 1.1, 1.0, 1.1, 1.0; an even last index makes it end where it
    // began.
    for (int i = 0; i <= 4; ++i)
        bob.curve.AddKey(KeyframeVector3(float(i), Vector3f(0, 1.0f + 0.1f * float(i % 2), 0)));

    FloatCurve& glow = clip.m_FloatCurves.emplace_back();
    glow.path = "Glow";
    glow.attribute = "m_Intensity";
    glow.classID = kClassLight;
    glow.curve.AddKey(Keyframe(0, 0.4f));
    glow.curve.AddKey(Keyframe(2, 1.0f));
    glow.curve.AddKey(Keyframe(4, 0.4f));

    AddEvent(clip, 2.0f, "OnSwayTurn", "left", 0);
    AddEvent(clip, 4.0f, "OnSwayEnd", "", 1);
    clip.m_Bounds = AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1.2f, 0.5f));
}

void FillHarpoonRecoil(AnimationClip& clip)
{
    clip.SetName("Harpoon Recoil");
    clip.m_WrapMode = kWrapOnce;
    clip.m_Compressed = true;
    QuaternionCurve& kick = clip.m_RotationCurves.emplace_back();
    kick.path = "";
    // A fast kick to -0.3 rad in 0.05 s, a slight overshoot to 0.05 at 0.3 s, then rest at 0.6 s,
    // when the ready event fires.
    const KeyframeQuaternion keys[4] = {KeyframeQuaternion(0.0f, AboutX(0.0f)), KeyframeQuaternion(0.05f, AboutX(-0.3f)),
                                        KeyframeQuaternion(0.3f, AboutX(0.05f)), KeyframeQuaternion(0.6f, AboutX(0.0f))};
    kick.curve.Assign(keys, keys + 4);

    Vector3Curve& push = clip.m_PositionCurves.emplace_back();
    push.path = "";
    push.curve.AddKey(KeyframeVector3(0.0f, Vector3f(0.3f, 0, 0.5f)));
    push.curve.AddKey(KeyframeVector3(0.05f, Vector3f(0.3f, 0, 0.35f)));
    push.curve.AddKey(KeyframeVector3(0.6f, Vector3f(0.3f, 0, 0.5f)));

    AddEvent(clip, 0.6f, "OnHarpoonReady", "", 0);
    clip.m_Bounds = AABB(Vector3f(0.3f, 0, 0.45f), Vector3f(0.1f, 0.1f, 0.6f));
}

} // namespace

// Index 0 is the kelp; any other index gives the harpoon.
void FillSampleClip(AnimationClip& clip, int index)
{
    clip.m_Legacy = true;
    if (index == 0)
        FillKelpSway(clip);
    else
        FillHarpoonRecoil(clip);
}

bool ClipRoundTrips(AnimationClip& clip, AnimationClip& scratch, std::vector<uint8_t>& bytes)
{
    return StreamRoundTrips(clip, scratch, bytes);
}
