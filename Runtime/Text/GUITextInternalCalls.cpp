/*
 * Writes script values straight into GUIText's fields; no layout is rebuilt here, since drawing
 * and hit testing read the fields afresh each time.
 */
#include "Runtime/Text/GUITextInternalCalls.h"

#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Text/GUIText.h"

void GUIText_set_text(System::Object* self, System::String* text)
{
    ScriptingObjectToNative<GUIText>(self).m_Text = ScriptingStringToUTF8(text).c_str();
}

void GUIText_INTERNAL_CALL_Internal_SetPixelOffset(System::Object* self, const Vector2f* offset)
{
    ScriptingObjectToNative<GUIText>(self).m_PixelOffset = *offset;
}
