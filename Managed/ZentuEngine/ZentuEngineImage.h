#pragma once
// The image of the managed engine API, "ZentuEngine.dll". The scripting bridge finds its classes by
// name through the runtime (it never includes these headers); managed code written in C++ names them
// directly. The library is linked whole, so classes that only lookups by name reach are kept.
#include "Platform/ManagedRuntime/Image.h"

ZM_DECLARE_IMAGE(ZentuEngineImage);
