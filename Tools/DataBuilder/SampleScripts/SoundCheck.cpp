/*
 * Starts two sounds at different moments: a one-shot as soon as Start runs, and a child object's
 * source once Update sees the game time reach a threshold. The flag distantStarted makes the
 * second happen once.
 */
#include "Tools/DataBuilder/SampleScripts/SoundCheck.h"

#include <string>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/GameObject.h"
#include "Managed/ZentuEngine/Time.h"
#include "Managed/ZentuEngine/Transform.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
void SoundCheck::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    clip = nullptr;
    oneShotScale = 1.0f;
    distantStart = 0.5f;
    distantStarted = false;
}

void SoundCheck::Start()
{
    ZM_FRAME();
    zm::NotNull(GetComponent<ZentuEngine::AudioSource>())->PlayOneShot(clip, oneShotScale);
    ZentuEngine::Debug::Log(zm::NewString("SoundCheck plays a one-shot"));
}

void SoundCheck::Update()
{
    ZM_FRAME();
    // With the default of 0.5, the first frame whose time is 0.5 or more goes on.
    if (distantStarted || ZentuEngine::Time::get_time() < distantStart)
        return;
    // Set before the lookup, so a missing child raises once and not on each later frame.
    distantStarted = true;
    // Searched through the transform because that also finds inactive children, which
    // GameObject::Find passes over.
    ZentuEngine::Transform* distant = zm::NotNull(get_transform()->Find(zm::NewString("Distant Source")));
    distant->get_gameObject()->SetActive(true);
    ZentuEngine::Debug::Log(zm::NewString(
        ("SoundCheck starts the distant source at frame " + std::to_string(ZentuEngine::Time::get_frameCount())).c_str()));
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::SoundCheck, SampleScriptsImage, "Samples", "SoundCheck")
    ZM_FIELD(clip, zm::FieldAttr::Public)
    ZM_FIELD(oneShotScale, zm::FieldAttr::Public)
    ZM_FIELD(distantStart, zm::FieldAttr::Public)
    ZM_FIELD(distantStarted, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(Update, zm::MethodAttr::Private)
ZM_END_CLASS()
