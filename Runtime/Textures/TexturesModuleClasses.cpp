/*
 * Attaches the texture classes and Sprite to the textures module; the attach calls must stay
 * between the begin and end calls that open and close the module's registration.
 */
#include "Runtime/Textures/TexturesModuleClasses.h"

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Textures/Cubemap.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Textures/Sprite.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture3D.h"

void RegisterTexturesModuleClasses()
{
    BeginClassModuleRegistration(kClassModuleTextures);
    AttachTextureClass();
    AttachTexture2DClass();
    AttachRenderTextureClass();
    AttachCubemapClass();
    AttachTexture3DClass();
    AttachSpriteClass();
    EndClassModuleRegistration();
}
