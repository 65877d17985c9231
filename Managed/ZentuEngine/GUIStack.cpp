/*
 * Registers the GUIStack class and its constructor with the managed runtime.
 */
#include "Managed/ZentuEngine/GUIStack.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
ZM_BEGIN_CLASS(GUIStack, ZentuEngineImage, "ZentuEngine", "GUIStack")
    ZM_CTOR(ctor)
ZM_END_CLASS()
} // namespace ZentuEngine
