/*
 * Holds the process's one capability record, built on first call.
 */
#include "Runtime/GfxDevice/GLES/GraphicsCapsGLES.h"

GraphicsCapsGLES& GetGraphicsCapsGLES()
{
    static GraphicsCapsGLES s_Caps;
    return s_Caps;
}
