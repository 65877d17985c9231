#pragma once
// GUIContent: what a control shows (a text, a tooltip and an image), converted from the managed
// GUIContent on every native GUI call. The conversions for drawing and measuring share one record
// (ConvertManagedGUIContentToTemp), valid until the next conversion.
//
// Main thread only; the shared record is not reentrant.
#include <cstdint>
#include <string>

namespace System
{
class Object;
}
class Texture;

struct GUIContent
{
    std::u16string text;
    std::u16string tooltip;
    int32_t image = 0; // Texture instance ID, 0 for none

    // The image when it is a live texture; null otherwise.
    Texture* GetImage() const;
};

// Fills content from the managed object's text, image and tooltip. A null object gives empty content
// and logs the warning "GUIContent is null. Use GUIContent.none.".
void ConvertManagedGUIContent(System::Object* managed, GUIContent& content);
GUIContent& ConvertManagedGUIContentToTemp(System::Object* managed);
