/*
 * Implements the immediate-mode GUI calls: each control is called again for every event of a pass,
 * takes a control id, and acts on the current event's type. Some controls are handed to IMGUI
 * natives, while boxes, repeat buttons, text fields, scrollbars and scroll views are worked out
 * here with state kept per id in GUIUtility. Ids depend on call order, so a control must take the
 * same number of them on the events that are matched with each other. Groups and scroll views push
 * a clip that their End call pops, and windows run their function with a borrowed skin and layout
 * state that is put back afterwards. The static fields hold the skin, the id hints, the scroll
 * repeat timing and the stack of open scroll views, and they are set up on first use.
 */
#include "Managed/ZentuEngine/GUI.h"

#include <chrono>

#include "Managed/ZentuEngine/Debug.h"
#include "Managed/ZentuEngine/Delegates.h"
#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayout.h"
#include "Managed/ZentuEngine/GUILayoutUtility.h"
#include "Managed/ZentuEngine/GUISkin.h"
#include "Managed/ZentuEngine/GUISliderHandler.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUITextFieldEditor.h"
#include "Managed/ZentuEngine/Input.h"
#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Managed/ZentuEngine/Material.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Managed/ZentuEngine/Texture.h"
#include "Managed/ZentuEngine/TouchScreenKeyboard.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"

// Outside the managed namespace, where the list's GUIStyle is the native record.
namespace
{
// Declares the slots through which the ZM_INTERNAL_CALL uses below reach the IMGUI natives.
ZENTU_GUI_INTERNAL_CALLS(ZM_DECLARE_SLOT)
} // namespace

namespace ZentuEngine
{
namespace
{

// Milliseconds, like the clock below. A held scrollbar button steps at once, waits 250 before the
// second step and at least 30 between later ones.
constexpr int64_t kFirstRepeatDelay = 250;
constexpr int64_t kRepeatInterval = 30;
// Units of scroll per unit of wheel movement: a delta of 3 moves the view by 60.
constexpr float kScrollWheelStep = 20.0f;

// A steady clock does not jump when the system time is changed, so a held button can neither stall
// nor race because of it.
int64_t SteadyClockNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// Replaceable through SetGUIClock, which lets a caller drive the repeat timing itself.
GUIClock s_Clock = &SteadyClockNow;

// The hash of the name serves as a hint when control ids are taken, so controls of different kinds
// ask with different hints. The string itself is not kept.
int32_t HintOf(const char* name)
{
    return zm::NewString(name)->GetHashCode();
}

// Reads the type afresh on each call. That matters because using an event changes its type, and
// Scroller compares the type before and after its buttons have run.
EventType CurrentType()
{
    return zm::NotNull(Event::GetCurrent())->get_type();
}

bool ContainsMouse(const Rect& rect)
{
    return rect.ContainsPoint(Event::GetCurrent()->get_mousePosition());
}

::GUIStyle* NativeStyle(GUIStyle* style)
{
    // Raises on a null style before the native record is fetched, so the natives below are not
    // handed a record taken from a null style.
    return zm::NotNull(style)->GetNativeStyle();
}

} // namespace

// Passing null brings the steady clock back. A step time already stored came from the previous
// clock, so it is not comparable with a new one that counts from elsewhere.
void SetGUIClock(GUIClock clock)
{
    s_Clock = clock != nullptr ? clock : &SteadyClockNow;
}

int64_t GUIClockNow()
{
    return s_Clock();
}

float GUI::s_ScrollStepSize;
int32_t GUI::s_ScrollControlID;
int32_t GUI::s_HotTextField;
int32_t GUI::s_BoxHash;
int32_t GUI::s_RepeatButtonHash;
int32_t GUI::s_ToggleHash;
int32_t GUI::s_SliderHash;
int32_t GUI::s_BeginGroupHash;
int32_t GUI::s_ScrollviewHash;
// Not touched by StaticInit: it stays null until DoSetSkin stores a skin.
GUISkin* GUI::s_Skin;
GUIStack* GUI::s_ScrollViewStates;
System::Collections::Generic::Dictionary<int32_t, GUIContent*>* GUI::s_WindowTitles;
int64_t GUI::s_NextScrollStepTime;
int32_t GUI::s_ScrollTroughSide;

// Runs once as the class's static constructor. The hints, the scroll view stack and the title
// table are all unset before it, which is why methods that use them call EnsureInitialized first.
void GUI::StaticInit()
{
    s_ScrollStepSize = 10.0f;
    s_ScrollControlID = 0;
    // No text field owns the on-screen keyboard; HandleTextFieldTouch tests for this -1.
    s_HotTextField = -1;
    s_BoxHash = HintOf("ZentuGUI.Box");
    s_RepeatButtonHash = HintOf("ZentuGUI.RepeatButton");
    s_ToggleHash = HintOf("ZentuGUI.Toggle");
    s_SliderHash = HintOf("ZentuGUI.Slider");
    s_BeginGroupHash = HintOf("ZentuGUI.Group");
    s_ScrollviewHash = HintOf("ZentuGUI.ScrollView");
    GUIStack* states = zm::New<GUIStack>();
    states->ctor();
    s_ScrollViewStates = states;
    auto* titles = zm::New<System::Collections::Generic::Dictionary<int32_t, GUIContent*>>();
    titles->ctor();
    s_WindowTitles = titles;
    s_NextScrollStepTime = GUIClockNow();
}

void GUI::EnsureInitialized()
{
    zm::EnsureClassConstructed(StaticClass());
}

int64_t GUI::GetNextScrollStepTime()
{
    EnsureInitialized();
    return s_NextScrollStepTime;
}

// Initialization comes first because StaticInit assigns this field too and would otherwise
// overwrite the value stored here when it ran later.
void GUI::SetNextScrollStepTime(int64_t value)
{
    EnsureInitialized();
    s_NextScrollStepTime = value;
}

int32_t GUI::GetScrollTroughSide()
{
    EnsureInitialized();
    return s_ScrollTroughSide;
}

void GUI::SetScrollTroughSide(int32_t value)
{
    EnsureInitialized();
    s_ScrollTroughSide = value;
}

// ---- Skin, matrix and switches ---------------------------------------------------------------------

GUISkin* GUI::GetSkin()
{
    ZM_FRAME();
    EnsureInitialized();
    GUIUtility::CheckInsideGUIPass();
    return s_Skin;
}

void GUI::SetSkin(GUISkin* value)
{
    ZM_FRAME();
    EnsureInitialized();
    GUIUtility::CheckInsideGUIPass();
    DoSetSkin(value);
}

// Makes a skin current both here and on the skin's own side. A null or destroyed skin is replaced
// by the default one, and if there is no default either, s_Skin becomes null.
void GUI::DoSetSkin(GUISkin* newSkin)
{
    ZM_FRAME();
    if (!ZentuEngine::Object::IsAlive(newSkin))
        newSkin = GUIUtility::GetDefaultSkin();
    s_Skin = newSkin;
    // A player without its built-in skin still runs GUI code that brings its own styles.
    if (newSkin != nullptr)
        newSkin->MakeCurrent();
}

void GUI::SetMatrix(Matrix4x4 value)
{
    GUIClip::SetMatrix(value);
}

Color GUI::get_color()
{
    ZM_FRAME();
    // The native writes the colour through the pointer, relying on the managed and engine structs
    // having the same layout.
    Color value{};
    ZM_INTERNAL_CALL(GUI_INTERNAL_get_color)(Engine(value));
    return value;
}

void GUI::set_color(Color value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUI_INTERNAL_set_color)(Engine(value));
}

bool GUI::get_enabled()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUI_get_enabled)();
}

void GUI::set_enabled(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUI_set_enabled)(value);
}

void GUI::set_changed(bool value)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUI_set_changed)(value);
}

bool GUI::get_usePageScrollbars()
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUI_get_usePageScrollbars)();
}

Material* GUI::get_blendMaterial()
{
    ZM_FRAME();
    // The cast is unchecked: the native is relied on to return a Material or null.
    return static_cast<Material*>(ZM_INTERNAL_CALL(GUI_get_blendMaterial)());
}

Material* GUI::get_blitMaterial()
{
    ZM_FRAME();
    return static_cast<Material*>(ZM_INTERNAL_CALL(GUI_get_blitMaterial)());
}

void GUI::InternalRepaintEditorWindow()
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUI_InternalRepaintEditorWindow)();
}

// ---- Labels, boxes, buttons, toggles ---------------------------------------------------------------

void GUI::LabelText(Rect position, System::String* text)
{
    ZM_FRAME();
    // The variants that take a string wrap it in a temporary content, and those without a style
    // take one from the current skin. All of them end in the variant that takes both, and a
    // missing skin raises here.
    LabelWithStyle(position, GUIContent::TempText(text), zm::NotNull(GetSkin())->GetLabelStyle());
}

void GUI::LabelTextWithStyle(Rect position, System::String* text, GUIStyle* style)
{
    ZM_FRAME();
    LabelWithStyle(position, GUIContent::TempText(text), style);
}

void GUI::LabelWithStyle(Rect position, GUIContent* content, GUIStyle* style)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUI_INTERNAL_CALL_DoLabel)(Engine(position), content, NativeStyle(style));
}

void GUI::BoxTextWithStyle(Rect position, System::String* text, GUIStyle* style)
{
    ZM_FRAME();
    BoxWithStyle(position, GUIContent::TempText(text), style);
}

// A box reacts to no input: it takes its id on each event and draws on Repaint. The style is
// therefore checked for null on Repaint alone.
void GUI::BoxWithStyle(Rect position, GUIContent* content, GUIStyle* style)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    // Taken on every event, so that ids stay aligned between the events of a pass.
    const int32_t id = GUIUtility::GetControlID(s_BoxHash, FocusType::Passive);
    if (CurrentType() == EventType::Repaint)
        zm::NotNull(style)->Draw(position, content, id);
}

bool GUI::ButtonText(Rect position, System::String* text)
{
    ZM_FRAME();
    return ButtonWithStyle(position, GUIContent::TempText(text), zm::NotNull(GetSkin())->GetButtonStyle());
}

bool GUI::ButtonImage(Rect position, Texture* image)
{
    ZM_FRAME();
    return ButtonWithStyle(position, GUIContent::TempImage(image), zm::NotNull(GetSkin())->GetButtonStyle());
}

bool GUI::ButtonTextWithStyle(Rect position, System::String* text, GUIStyle* style)
{
    ZM_FRAME();
    return ButtonWithStyle(position, GUIContent::TempText(text), style);
}

// No id is taken on the managed side for a button, unlike a toggle, whose id is passed in. The
// native gets the rectangle, content and style, and its answer is returned unchanged.
bool GUI::ButtonWithStyle(Rect position, GUIContent* content, GUIStyle* style)
{
    ZM_FRAME();
    return ZM_INTERNAL_CALL(GUI_INTERNAL_CALL_DoButton)(Engine(position), content, NativeStyle(style));
}

bool GUI::RepeatButtonText(Rect position, System::String* text)
{
    ZM_FRAME();
    return DoRepeatButton(position, GUIContent::TempText(text), zm::NotNull(GetSkin())->GetButtonStyle(),
                          FocusType::Passive);
}

// A button that reports true for as long as it is held. Pressing makes it the hot control but
// returns false; after that each Repaint with the mouse still over it returns true, and so does a
// release over it.
bool GUI::DoRepeatButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focus)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    // Taken before the event is examined, so the button uses up exactly one id whatever the event
    // is. ReserveScrollbarIDs counts on that.
    const int32_t id = GUIUtility::GetControlIDWithHintForRect(s_RepeatButtonHash, focus, position);
    Event* current = Event::GetCurrent();
    switch (current->GetTypeForControl(id))
    {
    case EventType::MouseDown:
        if (ContainsMouse(position))
        {
            // Being hot ties the following events to this button, even when the mouse leaves the
            // rectangle before the release.
            GUIUtility::SetHotControl(id);
            current->Use();
        }
        return false;
    case EventType::MouseUp:
        if (GUIUtility::GetHotControl() != id)
            return false;
        // Zero means no hot control. It is released even if the mouse has moved off the button, in
        // which case the result is false.
        GUIUtility::SetHotControl(0);
        current->Use();
        return ContainsMouse(position);
    case EventType::Repaint:
        zm::NotNull(style)->Draw(position, content, id);
        // While the button is held the result follows the mouse: sliding off the rectangle pauses
        // the repeat and sliding back resumes it.
        return GUIUtility::GetHotControl() == id && ContainsMouse(position);
    default:
        return false;
    }
}

bool GUI::ToggleText(Rect position, bool value, System::String* text)
{
    ZM_FRAME();
    return ToggleWithStyle(position, value, GUIContent::TempText(text), zm::NotNull(GetSkin())->GetToggleStyle());
}

bool GUI::ToggleWithStyle(Rect position, bool value, GUIContent* content, GUIStyle* style)
{
    ZM_FRAME();
    EnsureInitialized();
    // The id is taken here and handed to the native together with the present value; the native's
    // answer is the value returned to the caller.
    const int32_t id = GUIUtility::GetControlIDWithHintForRect(s_ToggleHash, FocusType::Default, position);
    return ZM_INTERNAL_CALL(GUI_INTERNAL_CALL_DoToggle)(Engine(position), id, value, content, NativeStyle(style));
}

// ---- Textures --------------------------------------------------------------------------------------

void GUI::DrawTexture(Rect position, Texture* image)
{
    // The shorter variants fill in alpha blending on and an aspect of 0, which tells
    // DrawTextureFull to work the aspect out from the image.
    DrawTextureFull(position, image, ScaleMode::StretchToFill, true, 0.0f);
}

void GUI::DrawTextureScaleMode(Rect position, Texture* image, ScaleMode scaleMode)
{
    DrawTextureFull(position, image, scaleMode, true, 0.0f);
}

void GUI::DrawTextureAlphaBlend(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend)
{
    DrawTextureFull(position, image, scaleMode, alphaBlend, 0.0f);
}

// Turns the scale mode into two rectangles: where on the screen to draw, and which part of the
// texture to take, in 0 to 1 coordinates. It acts on Repaint alone, so the warning about a missing
// texture appears once per repaint and not for every event.
void GUI::DrawTextureFull(Rect position, Texture* image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
{
    ZM_FRAME();
    if (CurrentType() != EventType::Repaint)
        return;
    if (!ZentuEngine::Object::IsAlive(image))
    {
        Debug::LogWarning(zm::NewString("GUI.DrawTexture was given a null texture."));
        return;
    }
    if (imageAspect == 0.0f)
        imageAspect = float(image->get_width()) / float(image->get_height());

    InternalDrawTextureArguments arguments{};
    arguments.texture = image;
    // Tinted with the GUI colour in force at the time of the call.
    arguments.color = Color32::FromColor(get_color());
    arguments.mat = alphaBlend ? get_blendMaterial() : get_blitMaterial();
    // Both aspects are width over height. Comparing them tells which direction has room left over:
    // d greater than a means the target is wider than the image.
    const float destinationAspect = position.m_Width / position.m_Height;
    const float a = imageAspect;
    const float d = destinationAspect;
    switch (scaleMode)
    {
    case ScaleMode::StretchToFill:
        arguments.screenRect = position;
        arguments.sourceRect = {0.0f, 0.0f, 1.0f, 1.0f};
        break;
    // Fills the target and cuts the image. A square image (a = 1) in a 200 by 100 target (d = 2)
    // keeps its full width and the middle half of its height: offset (1 - 0.5) * 0.5 = 0.25,
    // height 0.5. In a target narrower than the image the sides are cut the same way.
    case ScaleMode::ScaleAndCrop:
        arguments.screenRect = position;
        if (d > a)
            arguments.sourceRect = {0.0f, (1.0f - a / d) * 0.5f, 1.0f, a / d};
        else
            arguments.sourceRect = {0.5f - (d / a) * 0.5f, 0.0f, d / a, 1.0f};
        break;
    // Shows the whole image and shrinks the target around its centre. A square image in a 200 by
    // 100 target is drawn 100 wide, moved right by (1 - 0.5) * 200 * 0.5 = 50.
    case ScaleMode::ScaleToFit:
        arguments.sourceRect = {0.0f, 0.0f, 1.0f, 1.0f};
        if (d > a)
            arguments.screenRect = {position.m_XMin + (1.0f - a / d) * position.m_Width * 0.5f, position.m_YMin,
                                    a / d * position.m_Width, position.m_Height};
        else
            arguments.screenRect = {position.m_XMin, position.m_YMin + (1.0f - d / a) * position.m_Height * 0.5f,
                                    position.m_Width, d / a * position.m_Height};
        break;
    // An unknown mode draws nothing, since the rectangles would still be empty.
    default:
        return;
    }
    Graphics::DrawTexture(&arguments);
}

// ---- Text fields -----------------------------------------------------------------------------------

System::String* GUI::TextFieldText(Rect position, System::String* text)
{
    // A negative length means no limit; a limit of 0 would empty the field.
    return TextFieldTextMaxLength(position, text, -1);
}

// The content object carries text both ways: the field reads the caller's string from it and
// writes edits back into it. Text that is already too long comes back cut even on an event that
// edits nothing.
System::String* GUI::TextFieldTextMaxLength(Rect position, System::String* text, int32_t maxLength)
{
    ZM_FRAME();
    GUIContent* content = GUIContent::TempText(text);
    const int32_t id = GUIUtility::GetControlIDForRect(FocusType::Keyboard, position);
    DoTextField(position, id, content, false, maxLength, zm::NotNull(GetSkin())->GetTextFieldStyle());
    return content->GetText();
}

System::String* GUI::PasswordFieldText(Rect position, System::String* password, char16_t maskChar)
{
    ZM_FRAME();
    GUIContent* content = GUIContent::TempText(PasswordMaskText(password, maskChar));
    const int32_t id = GUIUtility::GetControlIDForRect(FocusType::Keyboard, position);
    // The real password travels beside the content, because on MouseDown the content holds the
    // mask, while the on-screen keyboard has to be opened with the real text.
    DoTextFieldFull(position, id, content, false, -1, zm::NotNull(GetSkin())->GetTextFieldStyle(), password,
                    maskChar);
    return content->GetText();
}

System::String* GUI::TextAreaText(Rect position, System::String* text)
{
    ZM_FRAME();
    GUIContent* content = GUIContent::TempText(text);
    const int32_t id = GUIUtility::GetControlIDForRect(FocusType::Keyboard, position);
    DoTextFieldFull(position, id, content, true, -1, zm::NotNull(GetSkin())->GetTextAreaStyle(), nullptr, 0);
    return content->GetText();
}

void GUI::DoTextField(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                      GUIStyle* style)
{
    DoTextFieldFull(position, id, content, multiline, maxLength, style, nullptr, 0);
}

void GUI::DoTextFieldSecure(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                            GUIStyle* style, System::String* secureText)
{
    DoTextFieldFull(position, id, content, multiline, maxLength, style, secureText, 0);
}

// Replaces each character with the mask on Repaint and MouseDown, keeping the length the same. On
// other events, key presses among them, the text is returned as it is, so that editing works on
// the real characters.
System::String* GUI::PasswordMaskText(System::String* text, char16_t maskChar)
{
    ZM_FRAME();
    const EventType type = CurrentType();
    if (type != EventType::Repaint && type != EventType::MouseDown)
        return text;
    const int32_t length = zm::NotNull(text)->Length();
    System::String* masked = zm::NewStringOfLength(length);
    for (int32_t i = 0; i < length; ++i)
        masked->Chars()[i] = maskChar;
    return masked;
}

// Leaves null text, text within the limit and a negative limit alone. With a limit of 3, "abcd"
// becomes "abc".
void GUI::CutToMaxLength(GUIContent* content, int32_t maxLength)
{
    System::String* text = content->GetText();
    if (maxLength >= 0 && text != nullptr && text->Length() > maxLength)
        content->SetText(zm::NewString(text->Chars(), maxLength));
}

// Common path of all text fields. The editor object is kept per control id, so the cursor and
// selection outlast the call, while the text, position and style are loaded into it again on every
// event.
void GUI::DoTextFieldFull(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                          GUIStyle* style, System::String* secureText, char16_t maskChar)
{
    ZM_FRAME();
    // Cut before the editor is loaded, so the editor does not start from text longer than the
    // limit.
    CutToMaxLength(zm::NotNull(content), maxLength);
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    TextFieldEditor* editor = GUIUtility::GetControlStateObject<TextFieldEditor>(id);
    // The caller owns the text. Whatever the editor held from the previous event is replaced, so a
    // caller that ignores the returned string sees its own text again.
    editor->content->SetText(content->GetText());
    editor->SaveBackup();
    editor->SetPosition(position);
    editor->style = style;
    editor->multiline = multiline;
    editor->controlID = id;
    editor->DetectFocusChange();
    if (TouchScreenKeyboard::get_isSupported())
        HandleTextFieldTouch(position, id, content, multiline, maxLength, style, secureText, maskChar, editor);
    else
        HandleTextFieldDesktop(position, id, content, multiline, maxLength, style, editor);
    // Comes last, when the cursor and text have been settled by the event. The early returns
    // inside the two handlers still reach this line.
    editor->UpdateScrollOffsetIfNeeded();
}

namespace
{
// The field's mouse handling; true when the event was the field's.
bool HandleTextFieldMouse(Event* current, Rect position, int32_t id, TextFieldEditor* editor)
{
    switch (current->get_type())
    {
    case EventType::MouseDown:
    {
        if (!ContainsMouse(position))
            return false;
        // As the hot control the field keeps receiving the drag and the release when the mouse
        // leaves its rectangle, and the keyboard focus sends key presses to it.
        GUIUtility::SetHotControl(id);
        GUIUtility::set_keyboardControl(id);
        editor->hasFocus = true;
        // The cursor is placed before the click count is looked at, so that the word or paragraph
        // selected below is the one under the mouse.
        editor->MoveCursorToPosition(current->get_mousePosition());
        GUISettings* settings = zm::NotNull(zm::NotNull(GUI::GetSkin())->get_settings());
        // Both the click count and the skin's settings must agree. Drag snapping is set along with
        // the selection so that a drag continuing from a double click extends it by whole words,
        // until MouseUp turns that off.
        if (current->get_clickCount() == 2 && settings->get_doubleClickSelectsWord())
        {
            editor->SelectCurrentWord();
            editor->SetDragSnap(0);
            editor->SetDragSelectsWholeWords(true);
        }
        if (current->get_clickCount() == 3 && settings->get_tripleClickSelectsLine())
        {
            editor->SelectCurrentParagraph();
            editor->SetDragSelectsWholeWords(true);
            editor->SetDragSnap(1);
        }
        current->Use();
        return true;
    }
    // Without shift a drag extends the selection to the mouse; with shift it moves the cursor
    // there. A drag that began in another control is left alone.
    case EventType::MouseDrag:
        if (GUIUtility::GetHotControl() != id)
            return false;
        if (current->get_shift())
            editor->MoveCursorToPosition(current->get_mousePosition());
        else
            editor->SelectToPosition(current->get_mousePosition());
        current->Use();
        return true;
    case EventType::MouseUp:
        if (GUIUtility::GetHotControl() != id)
            return false;
        editor->SetDragSelectsWholeWords(false);
        GUIUtility::SetHotControl(0);
        current->Use();
        return true;
    default:
        return false;
    }
}

// The style's font, or the skin's when the style has none or its font is gone.
Font* TextFieldFont(GUIStyle* style)
{
    Font* font = style->get_font();
    if (Object::IsAlive(font))
        return font;
    return zm::NotNull(GUI::GetSkin())->get_font();
}

// A key the editor does not take as an operation: false when the field leaves it to others.
bool HandleTextFieldCharacter(Event* current, bool multiline, GUIStyle* style, TextFieldEditor* editor,
                              bool& changed)
{
    // Tab may arrive as a key code or as a character, and both forms are left for others.
    if (current->get_keyCode() == 9 || current->get_character() == u'\t')
        return false;
    const char16_t character = current->get_character();
    // A single-line field leaves a plain newline unused; holding alt inserts it all the same.
    if (character == u'\n' && !multiline && !current->get_alt())
        return false;
    // A newline needs no glyph, so it skips the font test. Any other character is inserted only if
    // the field's font has it; one that the font lacks is dropped without a change.
    if (character == u'\n' || zm::NotNull(TextFieldFont(style))->HasCharacter(character))
    {
        editor->InsertCharacter(character);
        changed = true;
        return true;
    }
    if (character == 0)
    {
        // A key without a character can belong to input-method composition. Once there is
        // composition text, the current selection is replaced with nothing, since the text being
        // composed takes its place.
        System::String* composition = Input::get_compositionString();
        if (composition != nullptr && composition->Length() > 0)
        {
            editor->ReplaceSelection(zm::NewString(""));
            changed = true;
        }
        current->Use();
    }
    return true;
}
} // namespace

// Mouse events are tried first, and the switch handles the rest. Edits happen in the editor's own
// copy and reach the content, and so the caller, at the end of this method or in the key branch.
void GUI::HandleTextFieldDesktop(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                                 GUIStyle* style, TextFieldEditor* editor)
{
    ZM_FRAME();
    Event* current = zm::NotNull(Event::GetCurrent());
    bool changed = false;
    if (!HandleTextFieldMouse(current, position, id, editor))
    {
        switch (current->get_type())
        {
        case EventType::KeyDown:
            // Keys belong to the field with keyboard focus; other fields return at once and leave
            // the event for it.
            if (GUIUtility::get_keyboardControl() != id)
                return;
            // Editing and movement keys are the editor's. What it declines goes on to be treated
            // as a typed character.
            if (editor->HandleKeyEvent(current))
            {
                current->Use();
                changed = true;
                content->SetText(editor->content->GetText());
            }
            else if (!HandleTextFieldCharacter(current, multiline, style, editor, changed))
            {
                return;
            }
            break;
        case EventType::Repaint:
            // With focus the editor draws the text together with the cursor; without focus the
            // style draws it like any other control.
            if (GUIUtility::get_keyboardControl() == id)
                editor->DrawCursor(content->GetText());
            else
                zm::NotNull(style)->Draw(position, content, id, false);
            break;
        default:
            break;
        }
    }
    // Announced on each event that gets this far while the field has focus, whether or not the
    // text changed.
    if (GUIUtility::get_keyboardControl() == id)
        GUIUtility::set_textFieldInput(true);
    if (!changed)
        return;
    set_changed(true);
    content->SetText(editor->content->GetText());
    // The limit is applied after the edit, so typing past it cuts from the end: with a limit of 3,
    // inserting x at the front of "abc" gives "xab".
    CutToMaxLength(content, maxLength);
    current->Use();
}

// The on-screen keyboard does the editing here. A press opens it, and each Repaint copies its text
// into the content until it reports that it is done.
void GUI::HandleTextFieldTouch(Rect position, int32_t id, GUIContent* content, bool multiline, int32_t maxLength,
                               GUIStyle* style, System::String* secureText, char16_t maskChar,
                               TextFieldEditor* editor)
{
    Event* current = Event::GetCurrent();
    switch (current->get_type())
    {
    case EventType::MouseDown:
        if (!ContainsMouse(position))
            return;
        GUIUtility::SetHotControl(id);
        // One keyboard at a time: the field that had it lets go.
        if (s_HotTextField != -1 && s_HotTextField != id)
            GUIUtility::GetControlStateObject<TextFieldEditor>(s_HotTextField)->keyboardOnScreen = nullptr;
        // Remembered across calls so that the next field pressed can find this one and clear its
        // keyboard reference.
        s_HotTextField = id;
        if (GUIUtility::get_keyboardControl() != id)
            GUIUtility::set_keyboardControl(id);
        // With secure text the keyboard starts from the real string, as the content may hold the
        // mask at this point, and the last argument marks the entry as secret.
        editor->keyboardOnScreen =
            TouchScreenKeyboard::Open(secureText != nullptr ? secureText : content->GetText(),
                                      TouchScreenKeyboardType::Default, true, multiline, secureText != nullptr);
        current->Use();
        return;
    case EventType::Repaint:
    {
        if (TouchScreenKeyboard* keyboard = editor->keyboardOnScreen)
        {
            // Copied before the done test, so the final text is picked up on the same Repaint that
            // lets the keyboard go.
            content->SetText(keyboard->get_text());
            CutToMaxLength(content, maxLength);
            if (keyboard->get_done())
            {
                editor->keyboardOnScreen = nullptr;
                // The changed flag is raised once, when the entry is finished, and not for each
                // character typed on the way.
                set_changed(true);
            }
        }
        // Put aside so that the mask is used for drawing alone: text taken from an open keyboard
        // is back in the content when the caller reads it.
        System::String* shown = content->GetText();
        if (secureText != nullptr)
            content->SetText(PasswordMaskText(secureText, maskChar));
        zm::NotNull(style)->Draw(position, content, id);
        content->SetText(shown);
        return;
    }
    default:
        return;
    }
}

// ---- Sliders and scrollbars ------------------------------------------------------------------------

float GUI::Slider(Rect position, float value, float size, float start, float end, GUIStyle* slider,
                  GUIStyle* thumb, bool horiz, int32_t id)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    GUISliderHandler handler{};
    handler.Construct(position, value, size, start, end, slider, thumb, horiz, id);
    return handler.Handle();
}

// Finds the thumb and button styles by name: the scrollbar style's own name followed by the
// suffix, looked up in the current skin. A renamed scrollbar style therefore needs its parts
// renamed along with it.
GUIStyle* GUI::ScrollbarPartStyle(GUIStyle* style, const char* suffix)
{
    System::String* name = System::String::Concat(zm::NotNull(style)->get_name(), zm::NewString(suffix));
    return zm::NotNull(GetSkin())->GetStyle(name);
}

float GUI::HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue,
                               GUIStyle* style)
{
    ZM_FRAME();
    return Scroller(position, value, size, leftValue, rightValue, style,
                    ScrollbarPartStyle(style, kScrollbarThumbSuffix), ScrollbarPartStyle(style, kScrollbarLeftSuffix),
                    ScrollbarPartStyle(style, kScrollbarRightSuffix), true);
}

float GUI::VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue,
                             GUIStyle* style)
{
    ZM_FRAME();
    return Scroller(position, value, size, topValue, bottomValue, style,
                    ScrollbarPartStyle(style, kScrollbarThumbSuffix), ScrollbarPartStyle(style, kScrollbarUpSuffix),
                    ScrollbarPartStyle(style, kScrollbarDownSuffix), false);
}

// Lays out a button, a slider and a second button along one axis and runs all three on the same
// value. It takes three ids in a fixed order, one for the slider and one for each button, which
// ReserveScrollbarIDs imitates.
float GUI::Scroller(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider,
                    GUIStyle* thumb, GUIStyle* leftButton, GUIStyle* rightButton, bool horiz)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    const int32_t id = GUIUtility::GetControlIDWithHintForRect(s_SliderHash, FocusType::Passive, position);
    Rect sliderRect{};
    Rect firstRect{};
    Rect secondRect{};
    if (horiz)
    {
        const float first = leftButton->get_fixedWidth();
        const float second = rightButton->get_fixedWidth();
        // The buttons take their fixed sizes from the ends and the slider gets the rest. A bar at
        // x 10, 200 wide, with buttons of 15 gives a slider from 25 that is 170 wide and a second
        // button at 210 - 15 = 195.
        sliderRect = {position.m_XMin + first, position.m_YMin, position.m_Width - first - second, position.m_Height};
        firstRect = {position.m_XMin, position.m_YMin, first, position.m_Height};
        secondRect = {position.GetXMax() - second, position.m_YMin, second, position.m_Height};
    }
    else
    {
        const float first = leftButton->get_fixedHeight();
        const float second = rightButton->get_fixedHeight();
        sliderRect = {position.m_XMin, position.m_YMin + first, position.m_Width, position.m_Height - first - second};
        firstRect = {position.m_XMin, position.m_YMin, position.m_Width, first};
        secondRect = {position.m_XMin, position.GetYMax() - second, position.m_Width, second};
    }
    value = Slider(sliderRect, value, size, leftValue, rightValue, slider, thumb, horiz, id);

    // Noted after the slider has run and before the buttons do, so a release that turns into Used
    // below was consumed by one of the two buttons.
    const bool wasMouseUp = CurrentType() == EventType::MouseUp;
    // A scrollbar may run downwards, say from 100 to 0. The first button then adds 10 instead of
    // subtracting it, and so still moves towards the first value.
    const float direction = leftValue < rightValue ? 1.0f : -1.0f;
    if (ScrollerRepeatButton(id, firstRect, leftButton))
        value -= s_ScrollStepSize * direction;
    if (ScrollerRepeatButton(id, secondRect, rightButton))
        value += s_ScrollStepSize * direction;
    // Forgets the held button, so the next press counts as a first click and steps at once instead
    // of waiting for the old repeat time.
    if (wasMouseUp && CurrentType() == EventType::Used)
        s_ScrollControlID = 0;
    // The thumb covers size units, so the value stops that much short of the larger end: a range
    // of 0 to 100 with a size of 20 allows 0 to 80, whichever way round the ends are given.
    return leftValue < rightValue ? Mathf::Clamp(value, leftValue, rightValue - size)
                                  : Mathf::Clamp(value, rightValue, leftValue - size);
}

// Slows a held button down to timed steps. DoRepeatButton is true on each Repaint while the button
// is held, and this lets through the first one and then those whose time has come.
bool GUI::ScrollerRepeatButton(int32_t scrollerID, Rect rect, GUIStyle* style)
{
    ZM_FRAME();
    if (!DoRepeatButton(rect, GUIContent::None(), style, FocusType::Passive))
        return false;
    // The remembered id is the scrollbar's, not the button's, so both buttons of a bar share one
    // repeat timer.
    const bool firstClick = s_ScrollControlID != scrollerID;
    s_ScrollControlID = scrollerID;
    const int64_t now = GUIClockNow();
    bool result = false;
    if (firstClick)
    {
        result = true;
        s_NextScrollStepTime = now + kFirstRepeatDelay;
    }
    else if (now >= s_NextScrollStepTime)
    {
        result = true;
        // Counted from now and not from the missed time, so a slow frame does not cause a burst of
        // catch-up steps.
        s_NextScrollStepTime = now + kRepeatInterval;
    }
    // The repeat advances on Repaint events, so another one is requested while the button is held.
    if (CurrentType() == EventType::Repaint)
        InternalRepaintEditorWindow();
    return result;
}

// ---- Groups and scroll views -----------------------------------------------------------------------

void GUI::BeginGroup(Rect position)
{
    BeginGroupWithStyle(position, GUIContent::None(), GUIStyle::GetNone());
}

void GUI::BeginGroupWithStyle(Rect position, GUIContent* content, GUIStyle* style)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    // Taken even when the group has nothing to draw, so that the ids of the controls after it do
    // not depend on its style.
    const int32_t id = GUIUtility::GetControlID(s_BeginGroupHash, FocusType::Passive);
    // A plain BeginGroup passes both shared empty objects and skips this. A group with content or
    // a style draws itself on Repaint, and on other events marks the mouse as used when it is over
    // the group.
    if (content != GUIContent::None() || style != GUIStyle::GetNone())
    {
        if (CurrentType() == EventType::Repaint)
            zm::NotNull(style)->Draw(position, content, id);
        else if (ContainsMouse(position))
            GUIUtility::set_mouseUsed(true);
    }
    // Opens a clip that EndGroup pops; a missing or extra EndGroup leaves later controls in the
    // wrong clip.
    GUIClip::Push(position, Vector2::Zero(), Vector2::Zero(), false);
}

void GUI::EndGroup()
{
    GUIClip::Pop();
}

Vector2 GUI::BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
{
    ZM_FRAME();
    GUISkin* skin = zm::NotNull(GetSkin());
    return BeginScrollViewFull(position, scrollPosition, viewRect, false, false, skin->GetHorizontalScrollbarStyle(),
                               skin->GetVerticalScrollbarStyle(), skin->GetScrollViewStyle());
}

// Uses up the three ids a scrollbar would take, in the same order: slider, button, button. It
// stands in for a bar that is not drawn, so that controls inside the view keep their ids when a
// bar appears or goes.
void GUI::ReserveScrollbarIDs()
{
    GUIUtility::GetControlID(s_SliderHash, FocusType::Passive);
    GUIUtility::GetControlID(s_RepeatButtonHash, FocusType::Passive);
    GUIUtility::GetControlID(s_RepeatButtonHash, FocusType::Passive);
}

// Decides which scrollbars are needed, runs them, and opens a clip shifted by the scroll position.
// The state is stored per id and also pushed on a stack, where EndScrollViewHandleWheel finds it.
Vector2 GUI::BeginScrollViewFull(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal,
                                 bool alwaysShowVertical, GUIStyle* horizontalScrollbar, GUIStyle* verticalScrollbar,
                                 GUIStyle* background)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    const int32_t id = GUIUtility::GetControlID(s_ScrollviewHash, FocusType::Passive);
    ScrollViewState* state = GUIUtility::GetControlStateObject<ScrollViewState>(id);
    // A wheel movement handled in EndScrollViewHandleWheel comes too late to be returned by that
    // call. It waits in the state and replaces the caller's position here, once.
    if (state->apply)
    {
        scrollPosition = state->scrollPosition;
        state->apply = false;
    }
    state->position = position;
    state->scrollPosition = scrollPosition;
    state->viewRect = viewRect;
    // Starts as the full area and is reduced below for each scrollbar that is shown; the wheel
    // handling uses its size as its limit.
    state->visibleRect = {viewRect.m_XMin, viewRect.m_YMin, position.m_Width, position.m_Height};
    s_ScrollViewStates->Push(state);

    Rect clip = position;
    GUIStyle* none = GUIStyle::GetNone();
    switch (CurrentType())
    {
    // The scrollbars are not run during Layout, but their six ids are still taken so that the ids
    // match those of the later events.
    case EventType::Layout:
        ReserveScrollbarIDs();
        ReserveScrollbarIDs();
        break;
    case EventType::Used:
        break;
    default:
    {
        bool needsHorizontal = alwaysShowHorizontal || viewRect.m_Width > clip.m_Width;
        // The visible height keeps the scrollbar's margin on the plus side: what scripts are laid out
        // against expects it.
        auto applyHorizontal = [&] {
            state->visibleRect.m_Height =
                position.m_Height - horizontalScrollbar->get_fixedHeight() + horizontalScrollbar->GetMargin()->get_top();
            clip.m_Height -= horizontalScrollbar->get_fixedHeight() + horizontalScrollbar->GetMargin()->get_top();
        };
        if (needsHorizontal)
            applyHorizontal();
        const bool needsVertical = alwaysShowVertical || viewRect.m_Height > clip.m_Height;
        // A vertical bar can make a horizontal one necessary. In a 200 by 100 area with a 190 by
        // 300 view, a bar 15 wide with a left margin of 1 leaves 184, and 190 no longer fits, so
        // the horizontal bar is added after all.
        if (needsVertical)
        {
            state->visibleRect.m_Width =
                position.m_Width - verticalScrollbar->get_fixedWidth() + verticalScrollbar->GetMargin()->get_left();
            clip.m_Width -= verticalScrollbar->get_fixedWidth() + verticalScrollbar->GetMargin()->get_left();
            if (!needsHorizontal && viewRect.m_Width > clip.m_Width)
            {
                applyHorizontal();
                needsHorizontal = true;
            }
        }
        // The type is tested first, since a Repaint is needed for drawing; an empty background
        // style draws nothing.
        if (CurrentType() == EventType::Repaint && background != none)
            background->Draw(position, ContainsMouse(position), false, needsHorizontal && needsVertical, false);

        if (needsHorizontal && horizontalScrollbar != none)
            scrollPosition.x = HorizontalScrollbar(
                {position.m_XMin, position.GetYMax() - horizontalScrollbar->get_fixedHeight(), clip.m_Width,
                 horizontalScrollbar->get_fixedHeight()},
                scrollPosition.x, clip.m_Width, 0.0f, viewRect.m_Width, horizontalScrollbar);
        else
        {
            ReserveScrollbarIDs();
            // With a real style a bar that is not needed means everything fits, so the position
            // returns to 0. With the empty style the view can still scroll without a visible bar,
            // so the caller's position is kept within range.
            scrollPosition.x = horizontalScrollbar != none
                                   ? 0.0f
                                   : Mathf::Clamp(scrollPosition.x, 0.0f,
                                                  Mathf::Max(viewRect.m_Width - position.m_Width, 0.0f));
        }
        if (needsVertical && verticalScrollbar != none)
            scrollPosition.y = VerticalScrollbar(
                {clip.GetXMax() + verticalScrollbar->GetMargin()->get_left(), clip.m_YMin,
                 verticalScrollbar->get_fixedWidth(), clip.m_Height},
                scrollPosition.y, clip.m_Height, 0.0f, viewRect.m_Height, verticalScrollbar);
        else
        {
            ReserveScrollbarIDs();
            scrollPosition.y = verticalScrollbar != none
                                   ? 0.0f
                                   : Mathf::Clamp(scrollPosition.y, 0.0f,
                                                  Mathf::Max(viewRect.m_Height - position.m_Height, 0.0f));
        }
        break;
    }
    }
    // Content is placed in view coordinates, so the clip is moved back by the scroll position and
    // the view's origin. Rounding keeps it on whole units: a scroll of 12.4 with a view starting
    // at 10 gives -22.
    GUIClip::Push(clip,
                  {Mathf::Round(-scrollPosition.x - viewRect.m_XMin), Mathf::Round(-scrollPosition.y - viewRect.m_YMin)},
                  Vector2::Zero(), false);
    return scrollPosition;
}

void GUI::EndScrollView()
{
    EndScrollViewHandleWheel(true);
}

// Closes the view opened last: its state is read from the stack, then the clip and the stack entry
// are popped together. Both pops come before any return, so they happen whatever the event is.
void GUI::EndScrollViewHandleWheel(bool handleScrollWheel)
{
    ZM_FRAME();
    EnsureInitialized();
    auto* state = CheckedCast<ScrollViewState>(s_ScrollViewStates->Peek());
    GUIUtility::CheckInsideGUIPass();
    GUIClip::Pop();
    s_ScrollViewStates->Pop();

    Event* current = Event::GetCurrent();
    // Tested after the clip is popped, because the stored position was given in the coordinates
    // outside the view.
    if (!handleScrollWheel || current->get_type() != EventType::ScrollWheel || !ContainsMouse(state->position))
        return;
    const Vector2 delta = current->get_mouseDelta();
    state->scrollPosition.x = Mathf::Clamp(state->scrollPosition.x + delta.x * kScrollWheelStep, 0.0f,
                                           state->viewRect.m_Width - state->visibleRect.m_Width);
    state->scrollPosition.y = Mathf::Clamp(state->scrollPosition.y + delta.y * kScrollWheelStep, 0.0f,
                                           state->viewRect.m_Height - state->visibleRect.m_Height);
    // Tells the next BeginScrollViewFull for this id to take the position from the state instead
    // of from the caller.
    state->apply = true;
    // Once used, the event is no longer a ScrollWheel, so of two nested views the inner one, which
    // ends first, takes the wheel.
    current->Use();
}

ZM_DEFINE_ENUM(ScaleMode, ZentuEngineImage, "ZentuEngine", "ScaleMode")

ZM_BEGIN_CLASS(ScrollViewState, ZentuEngineImage, "ZentuEngine", "ScrollViewState")
    ZM_FIELD(position, zm::FieldAttr::Public)
    ZM_FIELD(visibleRect, zm::FieldAttr::Public)
    ZM_FIELD(viewRect, zm::FieldAttr::Public)
    ZM_FIELD(scrollPosition, zm::FieldAttr::Public)
    ZM_FIELD(apply, zm::FieldAttr::Public)
    ZM_CTOR(ctor)
ZM_END_CLASS()

// ---- Windows ---------------------------------------------------------------------------------------

Rect GUI::WindowText(int32_t id, Rect clientRect, WindowFunction* function, System::String* text)
{
    ZM_FRAME();
    GUISkin* skin = zm::NotNull(GetSkin());
    return DoWindow(id, clientRect, function, WindowTitle(id, text), skin->GetWindowStyle(), skin, true);
}

// Keeps one content object per window id and updates its text on each call, so the titles of
// several windows do not overwrite one another. A null entry in the table is treated as missing.
GUIContent* GUI::WindowTitle(int32_t id, System::String* text)
{
    ZM_FRAME();
    EnsureInitialized();
    GUIContent* title = nullptr;
    if (!s_WindowTitles->TryGetValue(id, title) || title == nullptr)
    {
        title = zm::New<GUIContent>();
        title->Construct();
        s_WindowTitles->set_Item(id, title);
    }
    title->SetText(text);
    return title;
}

Rect GUI::WindowWithStyle(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style)
{
    ZM_FRAME();
    return DoWindow(id, clientRect, function, title, style, GetSkin(), true);
}

// A window must have a function, while a missing style or title is replaced by the shared empty
// one before the native sees it. The returned rectangle is the native's, so callers have to keep
// it for the next call.
Rect GUI::DoWindow(int32_t id, Rect clientRect, WindowFunction* function, GUIContent* title, GUIStyle* style,
                   GUISkin* skin, bool forceRect)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    if (function == nullptr)
        zm::RaiseException("System", "ArgumentException",
                           "A window needs a function that draws its contents (window id %d).", id);
    if (style == nullptr)
        style = GUIStyle::GetNone();
    if (title == nullptr)
        title = GUIContent::None();
    const Rectf window = ZM_INTERNAL_CALL(GUI_INTERNAL_CALL_DoWindow)(id, Engine(clientRect), function, title,
                                                                       style, skin, forceRect);
    return {window.x, window.y, window.width, window.height};
}

// Runs a window's function with the window's own layout cache and skin, then puts the owner's
// back. During Layout the function is framed by BeginWindow and Layout; on other events it runs
// alone.
void GUI::CallWindowDelegate(WindowFunction* function, int32_t id, GUISkin* skin, int32_t forceRect, float width,
                             float height, GUIStyle* style)
{
    ZM_FRAME();
    zm::EnsureClassConstructed(GUILayoutUtility::StaticClass());
    // The three layout fields are saved before SelectLayoutCache, which points the working cache
    // at the window's groups.
    LayoutCache* working = GUILayoutUtility::current;
    GUILayoutGroup* ownerTopLevel = working->topLevel;
    auto* ownerGroups = working->layoutGroups;
    GUILayoutGroup* ownerWindows = working->windows;
    GUILayoutUtility::SelectLayoutCache(id, true);
    GUISkin* ownerSkin = GetSkin();
    try
    {
        // With forceRect set, the window's layout is held to the given width and height; otherwise
        // the options stay null and the layout is free to size itself.
        if (Event::GetCurrent()->get_type() == EventType::Layout)
        {
            GUILayoutOptions* options = nullptr;
            if (forceRect != 0)
            {
                options = GUILayoutOptions::New(2);
                (*options)[0] = GUILayout::WidthOption(width);
                (*options)[1] = GUILayout::HeightOption(height);
            }
            // Has to come before the function runs, so that the function's layout calls find the
            // window's group open.
            GUILayoutUtility::BeginWindow(id, style, options);
        }
        SetSkin(skin);
        InvokeDelegateChain<void>(function, id);
        if (Event::GetCurrent()->get_type() == EventType::Layout)
            GUILayoutUtility::Layout();
    }
    catch (const zm::ManagedException&)
    {
        // A managed exception from the window function must not leave the owner drawing with this
        // window's skin and groups, so they are restored before it is passed on.
        RestoreAfterWindow(ownerSkin, ownerTopLevel, ownerGroups, ownerWindows);
        throw;
    }
    RestoreAfterWindow(ownerSkin, ownerTopLevel, ownerGroups, ownerWindows);
}

// Shared by the normal and the failing way out of CallWindowDelegate, so a field added to what is
// saved there has to be restored here.
void GUI::RestoreAfterWindow(GUISkin* skin, GUILayoutGroup* topLevel, GUIStack* groups, GUILayoutGroup* windows)
{
    // The owner's GUI code, and its own layout run, go on with the owner's groups.
    SetSkin(skin);
    LayoutCache* working = GUILayoutUtility::current;
    working->topLevel = topLevel;
    working->layoutGroups = groups;
    working->windows = windows;
}

void GUI::DragWindowArea(Rect position)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    // The native reports false when no window is being run, and that is logged as an error instead
    // of raised.
    if (!ZM_INTERNAL_CALL(GUI_INTERNAL_CALL_DragWindow)(Engine(position)))
        Debug::LogError(zm::NewString("Windows can only be dragged from inside their window function."));
}

void GUI::DragWindow()
{
    ZM_FRAME();
    // An area this large from the window's corner makes the whole window a drag handle.
    DragWindowArea(Rect{0.0f, 0.0f, 10000.0f, 10000.0f});
}

void GUI::FocusWindow(int32_t windowID)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    ZM_INTERNAL_CALL(GUI_FocusWindow)(windowID);
}

void GUI::BringWindowToFront(int32_t windowID)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    ZM_INTERNAL_CALL(GUI_BringWindowToFront)(windowID);
}

void GUI::BringWindowToBack(int32_t windowID)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    ZM_INTERNAL_CALL(GUI_BringWindowToBack)(windowID);
}

// Registers the classes with the managed runtime. Managed overloads have distinct names in C++ and
// are joined here under one managed name, so the four button variants all become Button.
ZM_BEGIN_CLASS(WindowFunction, ZentuEngineImage, "ZentuEngine", "WindowFunction")
    ZM_NESTED_IN(GUI)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUI, ZentuEngineImage, "ZentuEngine", "GUI")
    ZM_STATIC_FIELD(s_ScrollStepSize, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ScrollControlID, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_HotTextField, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_BoxHash, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_RepeatButtonHash, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ToggleHash, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_SliderHash, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_BeginGroupHash, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ScrollviewHash, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_Skin, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ScrollViewStates, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_NextScrollStepTime, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_ScrollTroughSide, zm::FieldAttr::Private)
    ZM_CCTOR(StaticInit)
    ZM_METHOD_AS(GetSkin, "get_skin", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetSkin, "set_skin", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(SetMatrix, "set_matrix", zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_PROPERTY(color, zm::MethodAttr::Public)
    ZM_PROPERTY(enabled, zm::MethodAttr::Public)
    ZM_METHOD(set_changed, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD_AS(LabelText, "Label", zm::MethodAttr::Public)
    ZM_METHOD_AS(LabelTextWithStyle, "Label", zm::MethodAttr::Public)
    ZM_METHOD_AS(LabelWithStyle, "Label", zm::MethodAttr::Public)
    ZM_METHOD_AS(BoxTextWithStyle, "Box", zm::MethodAttr::Public)
    ZM_METHOD_AS(BoxWithStyle, "Box", zm::MethodAttr::Public)
    ZM_METHOD_AS(ButtonText, "Button", zm::MethodAttr::Public)
    ZM_METHOD_AS(ButtonImage, "Button", zm::MethodAttr::Public)
    ZM_METHOD_AS(ButtonTextWithStyle, "Button", zm::MethodAttr::Public)
    ZM_METHOD_AS(ButtonWithStyle, "Button", zm::MethodAttr::Public)
    ZM_METHOD_AS(RepeatButtonText, "RepeatButton", zm::MethodAttr::Public)
    ZM_METHOD_AS(ToggleText, "Toggle", zm::MethodAttr::Public)
    ZM_METHOD_AS(ToggleWithStyle, "Toggle", zm::MethodAttr::Public)
    ZM_METHOD_AS(DrawTexture, "DrawTexture", zm::MethodAttr::Public)
    ZM_METHOD_AS(DrawTextureScaleMode, "DrawTexture", zm::MethodAttr::Public)
    ZM_METHOD_AS(DrawTextureAlphaBlend, "DrawTexture", zm::MethodAttr::Public)
    ZM_METHOD_AS(DrawTextureFull, "DrawTexture", zm::MethodAttr::Public)
    ZM_METHOD_AS(TextFieldText, "TextField", zm::MethodAttr::Public)
    ZM_METHOD_AS(TextFieldTextMaxLength, "TextField", zm::MethodAttr::Public)
    ZM_METHOD_AS(PasswordFieldText, "PasswordField", zm::MethodAttr::Public)
    ZM_METHOD_AS(TextAreaText, "TextArea", zm::MethodAttr::Public)
    ZM_METHOD(DoTextField, zm::MethodAttr::Assembly)
    ZM_METHOD(HandleTextFieldDesktop, zm::MethodAttr::Private)
    ZM_METHOD(PasswordMaskText, zm::MethodAttr::Assembly)
    ZM_METHOD(Slider, zm::MethodAttr::Public)
    ZM_METHOD(HorizontalScrollbar, zm::MethodAttr::Public)
    ZM_METHOD(VerticalScrollbar, zm::MethodAttr::Public)
    ZM_METHOD(BeginGroup, zm::MethodAttr::Public)
    ZM_METHOD_AS(BeginGroupWithStyle, "BeginGroup", zm::MethodAttr::Public)
    ZM_METHOD(EndGroup, zm::MethodAttr::Public)
    ZM_METHOD(BeginScrollView, zm::MethodAttr::Public)
    ZM_METHOD_AS(BeginScrollViewFull, "BeginScrollView", zm::MethodAttr::Public)
    ZM_METHOD(EndScrollView, zm::MethodAttr::Public)
    ZM_METHOD_AS(EndScrollViewHandleWheel, "EndScrollView", zm::MethodAttr::Public)
    ZM_STATIC_FIELD(s_WindowTitles, zm::FieldAttr::Private)
    ZM_METHOD_AS(WindowText, "Window", zm::MethodAttr::Public)
    ZM_METHOD_AS(WindowWithStyle, "Window", zm::MethodAttr::Public)
    ZM_METHOD(DoWindow, zm::MethodAttr::Assembly)
    ZM_METHOD(WindowTitle, zm::MethodAttr::Assembly)
    ZM_METHOD(CallWindowDelegate, zm::MethodAttr::Private)
    ZM_METHOD_AS(DragWindowArea, "DragWindow", zm::MethodAttr::Public)
    ZM_METHOD(DragWindow, zm::MethodAttr::Public)
    ZM_METHOD(FocusWindow, zm::MethodAttr::Public)
    ZM_METHOD(BringWindowToFront, zm::MethodAttr::Public)
    ZM_METHOD(BringWindowToBack, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace ZentuEngine
