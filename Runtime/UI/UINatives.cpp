#include "Runtime/UI/UINatives.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Objects/Transform/RectTransform.h"
#include "Runtime/UI/RectTransformUtility.h"

namespace
{
const InternalCallEntry kUIInternalCalls[] = {ZENTU_RECTTRANSFORMUTILITY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};

// The element's pixel grid on the canvas, null for none. Render mode, scale factor and rectangle belong
// to the canvas component, which no engine object implements yet: no canvas argument is ever bound, so
// there is no grid and the input comes back as it was. The canvas system fills this in with MakePixelSnap.
const RectTransformUtility::PixelSnap* FindPixelSnap(Transform*, System::Object*, RectTransformUtility::PixelSnap&)
{
    return nullptr;
}
} // namespace

bool RectTransformUtility_INTERNAL_CALL_RectangleContainsScreenPoint(System::Object* rect, const Vector2f* screenPoint,
                                                                     System::Object* camera)
{
    // No rectangle, no hit: a destroyed element can never take a click.
    RectTransform* element = ScriptingArgumentToNative<RectTransform>(rect);
    if (element == nullptr)
        return false;
    const Vector2f point = *screenPoint;
    if (Camera* eventCamera = ScriptingArgumentToNative<Camera>(camera))
    {
        const Ray ray = eventCamera->ScreenPointToRay(point);
        return RectTransformUtility::RectangleContainsScreenPoint(*element, point, &ray);
    }
    return RectTransformUtility::RectangleContainsScreenPoint(*element, point, nullptr);
}

void RectTransformUtility_INTERNAL_CALL_PixelAdjustPoint(const Vector2f* point, System::Object* elementTransform,
                                                         System::Object* canvas, Vector2f* output)
{
    RectTransformUtility::PixelSnap snap;
    *output = RectTransformUtility::PixelAdjustPoint(
        *point, FindPixelSnap(ScriptingArgumentToNative<Transform>(elementTransform), canvas, snap));
}

Rectf RectTransformUtility_PixelAdjustRect(System::Object* rectTransform, System::Object* canvas)
{
    RectTransform* rect = ScriptingArgumentToNative<RectTransform>(rectTransform);
    RectTransformUtility::PixelSnap snap;
    return RectTransformUtility::PixelAdjustRect(rect, FindPixelSnap(rect, canvas, snap));
}

void RegisterUINatives()
{
    RegisterModuleInternalCalls(kUIInternalCalls, sizeof(kUIInternalCalls) / sizeof(kUIInternalCalls[0]));
}
