#pragma once
// The image of the managed UI library, "ZentuEngine.UI.dll": the retained-mode UI's controls, its
// event dispatch and the pools they share. Linked whole, like the engine's managed API.
#include "Platform/ManagedRuntime/Image.h"

ZM_DECLARE_IMAGE(UIImage);
