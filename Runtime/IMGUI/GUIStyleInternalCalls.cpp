/*
 * Gives managed code access to native GUI styles, style states and rect offsets. A managed object
 * holds the address of a native record: Init puts it there, property calls look it up each time,
 * and Cleanup deletes it. Drawing and measuring calls that take a style pointer skip that lookup
 * and go straight to the IMGUIOperations object, with the shared GUI state added for drawing.
 * Without such an object, drawing does nothing and measuring answers zero.
 */
#include "Runtime/IMGUI/GUIStyleInternalCalls.h"

#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/IMGUI/IMGUIHolders.h"
#include "Runtime/IMGUI/IMGUIOperations.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"

namespace
{
// The instance ID behind an asset argument: 0 for a null wrapper or an object that is gone.
int32_t GUIAssetInstanceID(System::Object* wrapper)
{
    Object* native = ScriptingArgumentToNative<Object>(wrapper);
    return native ? native->GetInstanceID() : 0;
}

// The wrapper of a stored asset reference, loading the asset when it is stored but not loaded.
System::Object* GUIAssetWrapper(int32_t instanceID)
{
    return InstanceIDToScriptingWrapper(instanceID, nullptr, 0);
}

// Records a managed object owns: made by Init, freed by Cleanup, which clears the field so that a
// second Cleanup (a finalizer after an explicit one) finds nothing to free.
template <class Record> void InitGUIRecord(System::Object* self)
{
    // The field is overwritten without a look at its old value, so Init belongs on an object that
    // holds no record yet.
    SetGUIHolderRecord(self, new Record());
}

// Record must be the type that Init used for the same object: the pointer comes back untyped, and
// delete runs the destructor of whatever type is named here.
template <class Record> void CleanupGUIRecord(System::Object* self)
{
    auto* record = static_cast<Record*>(GetGUIHolderRecord(self));
    if (record == nullptr)
        return;
    delete record;
    SetGUIHolderRecord(self, nullptr);
}

// The reference points into the record itself, so writes through it change the style at once, and
// it must not be kept past Cleanup.
GUIStyle& StyleOf(System::Object* self)
{
    return ScriptingHolderGetRef<GUIStyle>(self);
}

// The braces fill the flags by position: hover, active, on, keyboard focus. Any non-zero number
// counts as true, so 2 and -1 both set a flag.
GUIStyleDrawFlags MakeDrawFlags(int32_t isHover, int32_t isActive, int32_t on, int32_t hasKeyboardFocus)
{
    return GUIStyleDrawFlags{isHover != 0, isActive != 0, on != 0, hasKeyboardFocus != 0};
}
} // namespace

// ---- GUIStyle --------------------------------------------------------------------------------------

void GUIStyle_Init(System::Object* self)
{
    InitGUIRecord<GUIStyle>(self);
}

void GUIStyle_Cleanup(System::Object* self)
{
    CleanupGUIRecord<GUIStyle>(self);
}

System::String* GUIStyle_get_name(System::Object* self)
{
    return CreateScriptingString(StyleOf(self).m_Name.c_str());
}

void GUIStyle_set_name(System::Object* self, System::String* value)
{
    GUIStyle& style = StyleOf(self);
    style.m_Name = ScriptingStringRefToUTF8(value);
}

// The managed callers pass fixed indices; a bad one would hand out an address outside the style,
// which later writes would corrupt memory through, so it is refused.
void* GUIStyle_GetStyleStatePtr(System::Object* self, int32_t index)
{
    GUIStyle& style = StyleOf(self);
    // There are eight states, so 0 to 7 pass while 8 or -1 raises. The index follows the order of
    // the stored names in GUIStyleTransfer.cpp: 0 is m_Normal, 4 is m_OnNormal.
    if (index < 0 || index >= GUIStyle::kStateCount)
        RaiseArgumentException("Style state index %d is out of range (0 to %d).", index, GUIStyle::kStateCount - 1);
    // The address lies inside the style's own memory. It is good only until the style's Cleanup
    // and must not reach GUIStyleState_Cleanup, which would delete a piece from the middle of the
    // style.
    return &style.m_States[index];
}

void* GUIStyle_GetRectOffsetPtr(System::Object* self, int32_t index)
{
    GUIStyle& style = StyleOf(self);
    // Four offsets give the range 0 to 3, in the stored order border, margin, padding, overflow;
    // index 2 is therefore the padding.
    if (index < 0 || index >= GUIStyle::kRectOffsetCount)
        RaiseArgumentException("Rect offset index %d is out of range (0 to %d).", index,
                               GUIStyle::kRectOffsetCount - 1);
    // As with the states, the style keeps ownership: RectOffset_Cleanup is for records that
    // RectOffset_Init made.
    return &style.m_Offsets[index];
}

int32_t GUIStyle_get_imagePosition(System::Object* self)
{
    return StyleOf(self).m_ImagePosition;
}

int32_t GUIStyle_get_alignment(System::Object* self)
{
    return StyleOf(self).m_Alignment;
}

void GUIStyle_set_alignment(System::Object* self, int32_t value)
{
    StyleOf(self).m_Alignment = value;
}

bool GUIStyle_get_wordWrap(System::Object* self)
{
    return StyleOf(self).m_WordWrap;
}

// Vectors and colours cross by address: a getter fills the caller's variable and a setter copies
// out of it, so neither side keeps a pointer to the other's memory.
void GUIStyle_INTERNAL_get_contentOffset(System::Object* self, Vector2f* value)
{
    *value = StyleOf(self).m_ContentOffset;
}

void GUIStyle_INTERNAL_set_contentOffset(System::Object* self, const Vector2f* value)
{
    StyleOf(self).m_ContentOffset = *value;
}

void GUIStyle_INTERNAL_set_Internal_clipOffset(System::Object* self, const Vector2f* value)
{
    // TransferGUIStyle leaves the clip offset out, so a value set here lives only in the record
    // and in copies of it.
    StyleOf(self).m_ClipOffset = *value;
}

float GUIStyle_get_fixedWidth(System::Object* self)
{
    return StyleOf(self).m_FixedWidth;
}

float GUIStyle_get_fixedHeight(System::Object* self)
{
    return StyleOf(self).m_FixedHeight;
}

bool GUIStyle_get_stretchWidth(System::Object* self)
{
    return StyleOf(self).m_StretchWidth;
}

void GUIStyle_set_stretchWidth(System::Object* self, bool value)
{
    StyleOf(self).m_StretchWidth = value;
}

bool GUIStyle_get_stretchHeight(System::Object* self)
{
    return StyleOf(self).m_StretchHeight;
}

void GUIStyle_set_stretchHeight(System::Object* self, bool value)
{
    StyleOf(self).m_StretchHeight = value;
}

void GUIStyle_SetFontInternal(System::Object* self, System::Object* font)
{
    GUIStyle& style = StyleOf(self);
    // The style keeps the font's instance ID instead of a pointer, so a font destroyed later
    // leaves no dangling address. Passing null stores 0 and so clears the font.
    style.m_Font = GUIAssetInstanceID(font);
}

System::Object* GUIStyle_GetFontInternal(System::Object* self)
{
    return GUIAssetWrapper(StyleOf(self).m_Font);
}

int32_t GUIStyle_get_fontSize(System::Object* self)
{
    return StyleOf(self).m_FontSize;
}

void GUIStyle_set_fontSize(System::Object* self, int32_t value)
{
    StyleOf(self).m_FontSize = value;
}

float GUIStyle_Internal_GetLineHeight(GUIStyle* style)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetLineHeight(*style) : 0.0f;
}

void GUIStyle_Internal_Draw(System::Object* content, const Internal_DrawArguments* arguments)
{
    // The style pointer is followed only once a GUI is known to exist. GetGUIState adds the
    // current event, clip and colours, which the managed side does not pass.
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->Draw(*arguments->style, GetGUIState(), arguments->rect, content,
                  MakeDrawFlags(arguments->isHover, arguments->isActive, arguments->on, arguments->hasKeyboardFocus));
}

void GUIStyle_INTERNAL_CALL_Internal_Draw2(GUIStyle* style, const Rectf* rect, System::Object* content,
                                           int32_t controlID, bool on)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->DrawWithControlID(*style, GetGUIState(), *rect, content, controlID, on);
}

float GUIStyle_Internal_GetCursorFlashOffset()
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetCursorFlashOffset() : 0.0f;
}

void GUIStyle_INTERNAL_CALL_Internal_DrawCursor(GUIStyle* style, const Rectf* rect, System::Object* content,
                                                int32_t index, const ColorRGBA* color)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->DrawCursor(*style, GetGUIState(), *rect, content, index, *color);
}

void GUIStyle_Internal_DrawWithTextSelection(System::Object* content,
                                             const Internal_DrawWithTextSelectionArguments* arguments)
{
    // The look flags sit behind the colours in the record but go in ahead of the selection range
    // here, so keep the two orders apart when adding a field.
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->DrawWithTextSelection(
            *arguments->style, GetGUIState(), arguments->rect, content,
            MakeDrawFlags(arguments->isHover, arguments->isActive, arguments->on, arguments->hasKeyboardFocus),
            arguments->drawSelectionAsComposition != 0, arguments->firstPos, arguments->lastPos,
            arguments->cursorColor, arguments->selectionColor);
}

void GUIStyle_SetDefaultFont(System::Object* font)
{
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->SetDefaultFont(ScriptingArgumentToNative<Object>(font));
}

void GUIStyle_INTERNAL_CALL_Internal_GetCursorPixelPosition(GUIStyle* style, const Rectf* rect,
                                                            System::Object* content, int32_t index, Vector2f* result)
{
    // The result is written on both paths, so the caller's variable is not left unset.
    IMGUIOperations* gui = GetIMGUIOperations();
    *result = gui ? gui->GetCursorPixelPosition(*style, *rect, content, index) : Vector2f(0, 0);
}

int32_t GUIStyle_INTERNAL_CALL_Internal_GetCursorStringIndex(GUIStyle* style, const Rectf* rect,
                                                             System::Object* content, const Vector2f* point)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->GetCursorStringIndex(*style, *rect, content, *point) : 0;
}

void GUIStyle_Internal_CalcSize(GUIStyle* style, System::Object* content, Vector2f* result)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    *result = gui ? gui->CalcSize(*style, content) : Vector2f(0, 0);
}

float GUIStyle_Internal_CalcHeight(GUIStyle* style, System::Object* content, float width)
{
    IMGUIOperations* gui = GetIMGUIOperations();
    return gui ? gui->CalcHeight(*style, content, width) : 0.0f;
}

void GUIStyle_Internal_CalcMinMaxWidth(GUIStyle* style, System::Object* content, float* minWidth, float* maxWidth)
{
    *minWidth = 0.0f;
    *maxWidth = 0.0f;
    // Both outputs are zeroed before this test, so they read 0 and 0 without a GUI; with one,
    // CalcMinMaxWidth works on the caller's two variables directly.
    if (IMGUIOperations* gui = GetIMGUIOperations())
        gui->CalcMinMaxWidth(*style, content, *minWidth, *maxWidth);
}

// ---- GUIStyleState ---------------------------------------------------------------------------------

void GUIStyleState_Init(System::Object* self)
{
    InitGUIRecord<GUIStyleState>(self);
}

void GUIStyleState_Cleanup(System::Object* self)
{
    CleanupGUIRecord<GUIStyleState>(self);
}

void GUIStyleState_SetBackgroundInternal(System::Object* self, System::Object* texture)
{
    GUIStyleState& state = ScriptingHolderGetRef<GUIStyleState>(self);
    state.background = GUIAssetInstanceID(texture);
}

System::Object* GUIStyleState_GetBackgroundInternal(System::Object* self)
{
    return GUIAssetWrapper(ScriptingHolderGetRef<GUIStyleState>(self).background);
}

void GUIStyleState_INTERNAL_get_textColor(System::Object* self, ColorRGBA* value)
{
    *value = ScriptingHolderGetRef<GUIStyleState>(self).textColor;
}

void GUIStyleState_INTERNAL_set_textColor(System::Object* self, const ColorRGBA* value)
{
    // If the record's address came from GUIStyle_GetStyleStatePtr, this writes into the style
    // itself and nothing has to be copied back.
    ScriptingHolderGetRef<GUIStyleState>(self).textColor = *value;
}

// ---- RectOffset ------------------------------------------------------------------------------------

void RectOffset_Init(System::Object* self)
{
    InitGUIRecord<RectOffset>(self);
}

void RectOffset_Cleanup(System::Object* self)
{
    CleanupGUIRecord<RectOffset>(self);
}

int32_t RectOffset_get_left(System::Object* self)
{
    return ScriptingHolderGetRef<RectOffset>(self).left;
}

void RectOffset_set_left(System::Object* self, int32_t value)
{
    // Offsets share memory in the same way: on one that belongs to a style, the write changes that
    // style's border, margin, padding or overflow in place.
    ScriptingHolderGetRef<RectOffset>(self).left = value;
}

int32_t RectOffset_get_right(System::Object* self)
{
    return ScriptingHolderGetRef<RectOffset>(self).right;
}

void RectOffset_set_right(System::Object* self, int32_t value)
{
    ScriptingHolderGetRef<RectOffset>(self).right = value;
}

int32_t RectOffset_get_top(System::Object* self)
{
    return ScriptingHolderGetRef<RectOffset>(self).top;
}

void RectOffset_set_top(System::Object* self, int32_t value)
{
    ScriptingHolderGetRef<RectOffset>(self).top = value;
}

int32_t RectOffset_get_bottom(System::Object* self)
{
    return ScriptingHolderGetRef<RectOffset>(self).bottom;
}

void RectOffset_set_bottom(System::Object* self, int32_t value)
{
    ScriptingHolderGetRef<RectOffset>(self).bottom = value;
}

int32_t RectOffset_get_horizontal(System::Object* self)
{
    // RectOffset holds just its four int32 sides, so this value is worked out at each call and
    // needs no refresh after a setter.
    return ScriptingHolderGetRef<RectOffset>(self).GetHorizontal();
}

int32_t RectOffset_get_vertical(System::Object* self)
{
    return ScriptingHolderGetRef<RectOffset>(self).GetVertical();
}

Rectf RectOffset_INTERNAL_CALL_Remove(System::Object* self, const Rectf* rect)
{
    // The caller's rectangle is read through a const pointer and stays as it was; the result comes
    // back by value, not through an output pointer.
    return ScriptingHolderGetRef<RectOffset>(self).Remove(*rect);
}
