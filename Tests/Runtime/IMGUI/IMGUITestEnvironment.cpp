// The immediate-mode GUI natives' test program: the natives environment with the GUI module's natives
// and the headless screen.
#include "Runtime/IMGUI/IMGUIModule.h"
#include "Runtime/Player/ScreenManager.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
const bool s_IMGUIEnvironment =
    AddNativesTestEnvironment({nullptr, &RegisterIMGUIModule, &CreateScreenManager, &DestroyScreenManager});
} // namespace
