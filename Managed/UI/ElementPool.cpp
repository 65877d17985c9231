/*
 * Defines the image and the generic class records that the pool templates share across element
 * types, and builds the error text PutBack logs for an element already on top.
 */
#include "Managed/UI/ElementPool.h"

ZM_DEFINE_IMAGE(UIImage, "ZentuEngine.UI");

namespace ZentuEngine::UI
{
ZM_DEFINE_GENERIC(ElementActionDefinition, UIImage, "ZentuEngine.UI", "ElementAction`1", System::MulticastDelegate);
ZM_DEFINE_GENERIC(ElementPoolDefinition, UIImage, "ZentuEngine.UI", "ElementPool`1", System::Object);
ZM_DEFINE_GENERIC(SharedListPoolDefinition, UIImage, "ZentuEngine.UI", "SharedListPool`1", System::Object);

System::String* ElementOnTopMessage()
{
    return zm::NewString("An element was put back into its pool while it was the pool's last free element.");
}
} // namespace ZentuEngine::UI
