#include "Managed/ZentuEngine/Component.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
ZM_BEGIN_CLASS(Component, ZentuEngineImage, "ZentuEngine", "Component")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(Behaviour, ZentuEngineImage, "ZentuEngine", "Behaviour")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(MonoBehaviour, ZentuEngineImage, "ZentuEngine", "MonoBehaviour")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(ScriptableObject, ZentuEngineImage, "ZentuEngine", "ScriptableObject")
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(StateMachineBehaviour, ZentuEngineImage, "ZentuEngine", "StateMachineBehaviour")
    ZM_CTOR(ctor)
ZM_END_CLASS()
} // namespace ZentuEngine
