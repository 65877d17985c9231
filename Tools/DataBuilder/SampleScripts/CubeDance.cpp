/*
 * Plays one animation clip, then cross-fades to a second at a set frame, logging both steps. Start
 * plays firstClip and lists the animation's states; Update waits for crossFadeFrame and starts the
 * fade. Both look up the Animation component on their own object, and the clip names must match
 * states it holds.
 */
#include "Tools/DataBuilder/SampleScripts/CubeDance.h"

#include <cstdio>
#include <string>

#include "Managed/ZentuEngine/Animation.h"
#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Time.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
void CubeDance::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    firstClip = zm::NewString("Cube Bob");
    secondClip = zm::NewString("Cube Sway");
    crossFadeFrame = 30;
    fadeLength = 0.3f;
}

void CubeDance::Start()
{
    ZM_FRAME();
    ZentuEngine::Animation* animation = zm::NotNull(GetComponent<ZentuEngine::Animation>());
    animation->Play(firstClip, ZentuEngine::PlayMode::StopSameLayer);
    std::string names;
    // The enumerator comes back as a general type and is cast, as is each state it yields.
    auto* walker = zm::NotNull(ZentuEngine::CheckedCast<ZentuEngine::AnimationEnumerator>(animation->GetEnumerator()));
    int32_t count = 0;
    while (walker->MoveNext())
    {
        auto* state = ZentuEngine::CheckedCast<ZentuEngine::AnimationState>(walker->get_Current());
        // The count is tested before it is increased, so only the first name goes without a
        // separator. Two states give "Cube Bob, Cube Sway" and a count of 2.
        names += (count++ == 0 ? "" : ", ") + zm::ToUTF8(zm::NotNull(state)->get_name());
    }
    ZentuEngine::Debug::Log(zm::NewString(("CubeDance plays " + zm::ToUTF8(firstClip) + " of " +
                                           std::to_string(count) + " states: " + names)
                                              .c_str()));
}

void CubeDance::Update()
{
    ZM_FRAME();
    // Equality makes the fade start once rather than restart on each later frame.
    if (ZentuEngine::Time::get_frameCount() != crossFadeFrame)
        return;
    ZentuEngine::Animation* animation = zm::NotNull(GetComponent<ZentuEngine::Animation>());
    // Read before CrossFade, so the log shows how far the first clip had got when the fade began.
    const float firstTime = zm::NotNull(animation->get_Item(firstClip))->get_normalizedTime();
    animation->CrossFade(secondClip, fadeLength);
    char time[32];
    // Two fixed decimals keep the log text uniform: 0.5 prints as "0.50". A longer number is cut
    // to fit the buffer, not written past it.
    std::snprintf(time, sizeof(time), "%.2f", double(firstTime));
    ZentuEngine::Debug::Log(zm::NewString(("CubeDance cross-fades to " + zm::ToUTF8(secondClip) + " at frame " +
                                           std::to_string(crossFadeFrame) + " (" + zm::ToUTF8(firstClip) + " at " +
                                           time + ")")
                                              .c_str()));
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::CubeDance, SampleScriptsImage, "Samples", "CubeDance")
    ZM_FIELD(firstClip, zm::FieldAttr::Public)
    ZM_FIELD(secondClip, zm::FieldAttr::Public)
    ZM_FIELD(crossFadeFrame, zm::FieldAttr::Public)
    ZM_FIELD(fadeLength, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(Update, zm::MethodAttr::Private)
ZM_END_CLASS()
