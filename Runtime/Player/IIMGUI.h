#pragma once
// IIMGUI: the immediate-mode GUI module (IMGUIModule): the script GUI calls.
// The core only tests the registered pointer for null (ModuleInterfaces.h); the module adds the
// operations its callers need when it is built.
class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
};
