#pragma once
// The sound manager lives with the sound layer; this header stays for the code that included it here.
#include "Runtime/Audio/sound/SoundManager.h"
