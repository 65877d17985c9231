/*
 * Overwrites the scene-wide fog colour and density at start; the previous values are not kept, so
 * disabling the component does not bring them back.
 */
#include "Tools/DataBuilder/SampleScripts/UnderwaterFog.h"

#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
void UnderwaterFog::Start()
{
    ZM_FRAME();
    ZentuEngine::Color haze;
    haze.Construct(0.12f, 0.36f, 0.42f, 1.0f);
    ZentuEngine::RenderSettings::set_fogColor(haze);
    ZentuEngine::RenderSettings::set_fogDensity(0.1f);
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::UnderwaterFog, SampleScriptsImage, "Samples", "UnderwaterFog")
    ZM_CTOR(ctor)
    ZM_METHOD(Start, zm::MethodAttr::Private)
ZM_END_CLASS()
