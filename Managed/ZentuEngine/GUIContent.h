#pragma once
// ZentuEngine.GUIContent: what a control shows, a text, an image and a tooltip, which the native GUI
// reads field by field on every call (Runtime/IMGUI/GUIContent.h). The shared contents let the
// convenience forms of the controls (a label from a plain string) run without allocating: each is
// valid only until the next call that fills it, and the end of a GUI pass clears them.
//
// Main thread.
#include "Platform/ManagedRuntime/Registration.h"
#include "Platform/ManagedRuntime/String.h"

namespace ZentuEngine
{
class Texture;

class GUIContent : public System::Object
{
    ZM_CLASS(GUIContent, System::Object)
public:
    System::String* m_Text;
    Texture* m_Image;
    System::String* m_Tooltip;

    static GUIContent* s_Text;
    static GUIContent* s_Image;
    static GUIContent* s_TextImage;
    static GUIContent* none;
    // The tooltip the shared contents are given: one string, so that filling them allocates nothing.
    static System::String* s_EmptyTooltip;

    static void StaticInit();

    void Construct();
    void ConstructWithText(System::String* text);
    // NullReferenceException for a null source.
    void ConstructCopy(GUIContent* source);
    System::String* GetText() { return m_Text; }
    void SetText(System::String* value) { m_Text = value; }
    Texture* GetImage() { return m_Image; }
    void SetImage(Texture* value) { m_Image = value; }
    System::String* GetTooltip() { return m_Tooltip; }
    void SetTooltip(System::String* value) { m_Tooltip = value; }

    // The shared text content holding text (tooltip emptied).
    static GUIContent* TempText(System::String* text);
    // The shared image content holding image (tooltip emptied).
    static GUIContent* TempImage(Texture* image);
    static GUIContent* None();
    // Drops the shared contents' texts and images, so that nothing is held between passes.
    static void ClearStaticCache();

private:
    static void EnsureInitialized();
};
} // namespace ZentuEngine
