#include "Runtime/IMGUI/GUIManagedCalls.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"

namespace
{
const CommonScriptingClasses* GetCommonClassesOrNull()
{
    ScriptingManager* scripting = GetScriptingManagerOrNull();
    return scripting != nullptr ? &scripting->GetCommonClasses() : nullptr;
}
} // namespace

void CallMakeMasterEventCurrent(NativeInputEvent& event)
{
    const CommonScriptingClasses* common = GetCommonClassesOrNull();
    if (common == nullptr || !common->event_Internal_MakeMasterEventCurrent)
        return;
    ScriptingInvocation invocation(common->event_Internal_MakeMasterEventCurrent);
    invocation.AddRawPointerArgument(&event);
    invocation.InvokeDiscardingException();
}

void CallSetMouseMoved()
{
    const CommonScriptingClasses* common = GetCommonClassesOrNull();
    if (common == nullptr || !common->sendMouseEvents_SetMouseMoved)
        return;
    ScriptingInvocation(common->sendMouseEvents_SetMouseMoved).InvokeDiscardingException();
}

System::Exception* CallBeginGUI(int32_t skinMode, int32_t ownerInstanceID, int32_t layoutKind)
{
    const CommonScriptingClasses* common = GetCommonClassesOrNull();
    if (common == nullptr || !common->guiUtility_BeginGUI)
        return nullptr;
    ScriptingInvocation invocation(common->guiUtility_BeginGUI);
    invocation.AddIntArgument(skinMode);
    invocation.AddIntArgument(ownerInstanceID);
    invocation.AddIntArgument(layoutKind);
    invocation.objectInstanceIDContextForException = ownerInstanceID;
    invocation.logException = false;
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    return exception;
}

void CallEndGUI(int32_t layoutKind, int32_t ownerInstanceID)
{
    const CommonScriptingClasses* common = GetCommonClassesOrNull();
    if (common == nullptr || !common->guiUtility_EndGUI)
        return;
    ScriptingInvocation invocation(common->guiUtility_EndGUI);
    invocation.AddIntArgument(layoutKind);
    invocation.objectInstanceIDContextForException = ownerInstanceID;
    invocation.InvokeDiscardingException();
}

bool CallEndGUIFromException(System::Exception* exception)
{
    ScriptingMethodRef method =
        FindScriptingMethodByName("ZentuEngine.dll", "ZentuEngine", "GUIUtility", "EndGUIFromException");
    if (!method)
        return false;
    ScriptingInvocation invocation(method);
    invocation.AddObjectArgument(reinterpret_cast<System::Object*>(exception));
    // An exception of the call itself is logged by the invocation; it counts as not handled.
    System::Exception* failure = nullptr;
    return invocation.InvokeReturningBool(&failure, false);
}

System::Exception* CallWindowDelegate(System::Object* function, int32_t windowID, System::Object* skin, bool forceRect,
                                      float width, float height, System::Object* style)
{
    const CommonScriptingClasses* common = GetCommonClassesOrNull();
    ScriptingMethodRef method = common != nullptr
                                    ? common->gui_CallWindowDelegate
                                    : FindScriptingMethodByName("ZentuEngine.dll", "ZentuEngine", "GUI", "CallWindowDelegate");
    if (!method)
        return nullptr;
    ScriptingInvocation invocation(method);
    invocation.AddObjectArgument(function);
    invocation.AddIntArgument(windowID);
    invocation.AddObjectArgument(skin);
    invocation.AddIntArgument(forceRect ? 1 : 0);
    invocation.AddFloatArgument(width);
    invocation.AddFloatArgument(height);
    invocation.AddObjectArgument(style);
    invocation.logException = false;
    System::Exception* exception = nullptr;
    invocation.Invoke(&exception);
    return exception;
}
