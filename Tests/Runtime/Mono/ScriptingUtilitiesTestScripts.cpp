/*
 * Ties the four test script classes to their managed classes by image, namespace and name;
 * ReefData also registers its public field fish.
 */
#include "Tests/Runtime/Mono/ScriptingUtilitiesTestScripts.h"

#include "Tests/Runtime/Mono/MonoTestScripts.h"

ZM_BEGIN_CLASS(FinScript, MonoTestScriptsImage, "", "FinScript")
ZM_END_CLASS()

ZM_BEGIN_CLASS(FastFinScript, MonoTestScriptsImage, "", "FastFinScript")
ZM_END_CLASS()

ZM_BEGIN_CLASS(ReefData, MonoTestScriptsImage, "", "ReefData")
ZM_FIELD(fish, zm::FieldAttr::Public)
ZM_END_CLASS()

namespace Reef
{
ZM_BEGIN_CLASS(GameObject, MonoTestScriptsImage, "Reef", "GameObject")
ZM_END_CLASS()
} // namespace Reef
