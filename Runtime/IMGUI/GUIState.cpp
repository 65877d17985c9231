#include "Runtime/IMGUI/GUIState.h"

namespace
{
GUISharedState s_GUISharedState;
} // namespace

GUIState::GUIState() : m_Shared(&s_GUISharedState) {}

GUIState& GetGUIState()
{
    static GUIState state;
    return state;
}
