/*
 * Rewrites the text of the GUIText beside it from the engine's frame count on each Update, and
 * keeps no state of its own.
 */
#include "Tools/DataBuilder/SampleScripts/FrameCounter.h"

#include <string>

#include "Managed/ZentuEngine/GUIElements.h"
#include "Managed/ZentuEngine/Time.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

namespace Samples
{
void FrameCounter::Update()
{
    ZM_FRAME();
    // Looked up afresh each frame, so a GUIText that is replaced while the scene runs is still
    // found.
    ZentuEngine::GUIText* text = zm::NotNull(GetComponent<ZentuEngine::GUIText>());
    const std::string frame = "Frame " + std::to_string(ZentuEngine::Time::get_frameCount());
    text->set_text(zm::NewString(frame.c_str()));
}
} // namespace Samples

ZM_BEGIN_CLASS(Samples::FrameCounter, SampleScriptsImage, "Samples", "FrameCounter")
    ZM_CTOR(ctor)
    ZM_METHOD(Update, zm::MethodAttr::Private)
ZM_END_CLASS()
