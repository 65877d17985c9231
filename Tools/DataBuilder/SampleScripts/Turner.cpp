/*
 * Turns an object by elapsed time and ends its dive through a hand-written coroutine. Start
 * returns a SurfaceRoutine that holds a reference back to its Turner and a countdown of its own.
 * Each MoveNext call uses up one frame, and the call that finds none left runs Surface and ends
 * the routine. Update does not look at the countdown, so the turning goes on after surfacing.
 */
#include "Tools/DataBuilder/SampleScripts/Turner.h"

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
void Turner::ctor()
{
    ZM_FRAME();
    MonoBehaviour::ctor();
    degreesPerSecond = 30.0f;
    framesUnderwater = 60;
    surfacedName = zm::NewString("Surfaced");
}

System::Collections::IEnumerator* Turner::Start()
{
    ZM_FRAME();
    SurfaceRoutine* routine = zm::New<SurfaceRoutine>();
    routine->turner = this;
    // The countdown is a copy: changing framesUnderwater later alters the number logged by Surface
    // but not the wait.
    routine->framesLeft = framesUnderwater;
    // In C++ SurfaceRoutine does not derive from IEnumerator; ZM_IMPLEMENTS below declares the
    // relation, hence the reinterpret_cast.
    return reinterpret_cast<System::Collections::IEnumerator*>(routine);
}

void Turner::Update()
{
    ZM_FRAME();
    // At 30 degrees a second, a frame of 0.02 s turns the object by 0.6 degrees.
    zm::NotNull(get_transform())->Rotate(0.0f, degreesPerSecond * ZentuEngine::Time::get_deltaTime(), 0.0f);
}

void Turner::Surface()
{
    ZM_FRAME();
    ZentuEngine::GameObject* diver = zm::NotNull(get_gameObject());
    // Built before set_name, so that the log carries the old name.
    const std::string message =
        zm::ToUTF8(diver->get_name()) + " surfaced after " + std::to_string(framesUnderwater) + " frames";
    surfaced = true;
    diver->set_name(surfacedName);
    ZentuEngine::Debug::Log(zm::NewString(message.c_str()));
}

bool SurfaceRoutine::MoveNext()
{
    ZM_FRAME();
    // With 60 frames, 60 calls return true and the 61st surfaces; a count of zero or less surfaces
    // on the first call.
    if (framesLeft > 0)
    {
        --framesLeft;
        return true;
    }
    zm::NotNull(turner)->Surface();
    return false;
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::Turner, SampleScriptsImage, "Samples", "Turner")
    ZM_FIELD(degreesPerSecond, zm::FieldAttr::Public)
    ZM_FIELD(framesUnderwater, zm::FieldAttr::Public)
    ZM_FIELD(surfacedName, zm::FieldAttr::Public)
    ZM_FIELD(surfaced, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
    ZM_METHOD(Update, zm::MethodAttr::Private)
    ZM_METHOD(Surface, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Samples::SurfaceRoutine, SampleScriptsImage, "Samples", "SurfaceRoutine")
    ZM_IMPLEMENTS(System::Collections::IEnumerator)
    ZM_FIELD(turner, zm::FieldAttr::Public)
    ZM_FIELD(framesLeft, zm::FieldAttr::Public)
    ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()
