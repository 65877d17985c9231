#include "Runtime/Textures/TexturesModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"

void RegisterTexturesModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleTextures);
    AttachTextureClass();
    AttachTexture2DClass();
    AttachRenderTextureClass();
    EndClassModuleRegistration();
}
