#pragma once
// ZentuEngine.GUIStack: the immediate-mode GUI's own kind of untyped stack, for the open layout groups
// of a layout cache and the open scroll views. It adds nothing to the class library's stack but its
// class.
#include "Platform/ManagedRuntime/Stack.h"

namespace ZentuEngine
{
class GUIStack : public System::Collections::Stack
{
    ZM_CLASS(GUIStack, System::Collections::Stack)
public:
    // An empty stack.
    void ctor() { Stack::ctor(); }
};
} // namespace ZentuEngine
