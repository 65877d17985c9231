#include "Runtime/IMGUI/IMGUIModule.h"

#include "Runtime/IMGUI/EventInternalCalls.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"
#include "Runtime/IMGUI/GUIStyleInternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"

namespace
{
const InternalCallEntry kIMGUIInternalCalls[] = {
    ZENTU_CURSOR_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY) ZENTU_EVENT_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
        ZENTU_GUI_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY) ZENTU_GUICLIP_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
            ZENTU_GUILAYOUTUTILITY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                ZENTU_GUISETTINGS_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                    ZENTU_GUISTYLE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                        ZENTU_GUISTYLESTATE_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                            ZENTU_GUIUTILITY_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)
                                ZENTU_RECTOFFSET_INTERNAL_CALLS(ZENTU_INTERNAL_CALL_ENTRY)};
} // namespace

void RegisterIMGUIModule()
{
    RegisterModuleInternalCalls(kIMGUIInternalCalls, sizeof(kIMGUIInternalCalls) / sizeof(kIMGUIInternalCalls[0]));
}
