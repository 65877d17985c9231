/*
 * Sends a colour transition's value to its target event and defines the parts of the player that
 * need no template argument. A TransitionRoutine calls ApplyAt on its steps with a share from 0 to
 * 1 and finishes on 1. On an inactive host PlayTransition calls ApplyAt(1) itself.
 */
#include "Managed/UI/TransitionPlayer.h"

namespace ZentuEngine::UI
{
ZM_DEFINE_GENERIC(TransitionPlayerDefinition, UIImage, "ZentuEngine.UI", "TransitionPlayer`1", System::Object);
ZM_DEFINE_GENERIC(TransitionRoutineDefinition, UIImage, "ZentuEngine.UI", "TransitionRoutine`1", System::Object);

void ColorTransition::ApplyAt(float percentage) const
{
    // The routine stops early without a target, but the inactive-host path comes straight here.
    if (target == nullptr)
        return;
    Color color = Color::Lerp(startColor, endColor, percentage);
    // The blend covers all four channels, then the fixed ones are put back: an Alpha fade from 1
    // to 0 at 0.25 sends alpha 0.75 with the start colour's red, green and blue.
    if (channels == ColorChannels::RGB)
        color.a = startColor.a;
    else if (channels == ColorChannels::Alpha)
    {
        color.r = startColor.r;
        color.g = startColor.g;
        color.b = startColor.b;
    }
    target->Invoke(color);
}

System::String* NoHostMessage()
{
    return zm::NewString("A transition cannot play without a live behaviour to run it on.");
}

ZM_DEFINE_ENUM(ColorChannels, UIImage, "ZentuEngine.UI", "ColorChannels")
} // namespace ZentuEngine::UI

ZM_BEGIN_VALUE_TYPE(ZentuEngine::UI::FloatTransition, UIImage, "ZentuEngine.UI", "FloatTransition")
ZM_FIELD(target, zm::FieldAttr::Private)
ZM_FIELD(startValue, zm::FieldAttr::Private)
ZM_FIELD(endValue, zm::FieldAttr::Private)
ZM_FIELD(duration, zm::FieldAttr::Private)
ZM_FIELD(ignoreTimeScale, zm::FieldAttr::Private)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(ZentuEngine::UI::ColorTransition, UIImage, "ZentuEngine.UI", "ColorTransition")
ZM_FIELD(target, zm::FieldAttr::Private)
ZM_FIELD(startColor, zm::FieldAttr::Private)
ZM_FIELD(endColor, zm::FieldAttr::Private)
ZM_FIELD(channels, zm::FieldAttr::Private)
ZM_FIELD(duration, zm::FieldAttr::Private)
ZM_FIELD(ignoreTimeScale, zm::FieldAttr::Private)
ZM_END_CLASS()
