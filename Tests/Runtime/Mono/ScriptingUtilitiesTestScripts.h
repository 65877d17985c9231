#pragma once
// Managed classes of the scripting-utility tests, in the test scripts' image: a behaviour and one
// derived from it for component queries, a scriptable object, and a behaviour whose class name is
// also a native class's.
#include "Managed/ZentuEngine/Component.h"

class FinScript : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(FinScript, ZentuEngine::MonoBehaviour)
};

class FastFinScript : public FinScript
{
    ZM_CLASS(FastFinScript, FinScript)
};

class ReefData : public ZentuEngine::ScriptableObject
{
    ZM_CLASS(ReefData, ZentuEngine::ScriptableObject)
public:
    int32_t fish;
};

namespace Reef
{
// Named like the native GameObject class, but a behaviour: it stands for class 114, not for 1.
class GameObject : public ZentuEngine::MonoBehaviour
{
    ZM_CLASS(GameObject, ZentuEngine::MonoBehaviour)
};
} // namespace Reef
