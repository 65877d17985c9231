/*
 * Registers the text generator's three output structs with the ZentuEngine image, each under its
 * managed name and with its fields public.
 */
#include "Managed/ZentuEngine/UIValueTypes.h"

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
constexpr uint32_t kUIValuePublic = zm::FieldAttr::Public;

// Each ZM_FIELD names a struct member, so renaming a member in the header means changing its line
// here too.
ZM_BEGIN_VALUE_TYPE(UIVertex, ZentuEngineImage, "ZentuEngine", "UIVertex")
    ZM_FIELD(position, kUIValuePublic)
    ZM_FIELD(normal, kUIValuePublic)
    ZM_FIELD(color, kUIValuePublic)
    ZM_FIELD(uv0, kUIValuePublic)
    ZM_FIELD(uv1, kUIValuePublic)
    ZM_FIELD(tangent, kUIValuePublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(UICharInfo, ZentuEngineImage, "ZentuEngine", "UICharInfo")
    ZM_FIELD(cursorPos, kUIValuePublic)
    ZM_FIELD(charWidth, kUIValuePublic)
ZM_END_CLASS()

ZM_BEGIN_VALUE_TYPE(UILineInfo, ZentuEngineImage, "ZentuEngine", "UILineInfo")
    ZM_FIELD(startCharIdx, kUIValuePublic)
    ZM_FIELD(height, kUIValuePublic)
ZM_END_CLASS()
} // namespace ZentuEngine
