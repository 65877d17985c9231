#include "Runtime/Text/TextModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Text/Font.h"

void RegisterTextModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleText);
    AttachFontClass();
    EndClassModuleRegistration();
}
