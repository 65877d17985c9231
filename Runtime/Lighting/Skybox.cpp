#include "Runtime/Lighting/Skybox.h"

void ReleaseSkyboxBuffers() {}
