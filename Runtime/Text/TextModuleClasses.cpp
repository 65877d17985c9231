/*
 * Registers the font class and then the GUIText class, bracketed as members of the text module.
 */
#include "Runtime/Text/TextModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Text/Font.h"
#include "Runtime/Text/GUIText.h"

void RegisterTextModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleText);
    AttachFontClass();
    AttachGUITextClass();
    EndClassModuleRegistration();
}
