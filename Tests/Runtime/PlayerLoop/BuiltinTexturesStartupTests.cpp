// The built-in textures in the player's graphics start-up: made once the device exists and bound to
// its built-in texture properties, left alone without a device; destroying them takes the defaults
// away again.
#include <gtest/gtest.h>

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Runtime/Persistence/PersistentManager.h"
#include "Runtime/PlayerLoop/PlayerInitialization.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheetTexEnv.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"

namespace
{
TEST(BuiltinTexturesStartup, GraphicsStartUpMakesAndBindsThemOnTheDevice)
{
    CreatePersistentManager();
    ASSERT_FALSE(GfxDeviceExists());
    ASSERT_TRUE(InitializeEngineGraphics());
    EXPECT_EQ(nullptr, GetBuiltinWhiteTexture()) << "no device yet";
    CleanupEngineGraphics();

    SetGfxDevice(ZentuNew<GfxDevice>(kMemGfxDevice));
    ASSERT_TRUE(InitializeEngineGraphics());
    Texture2D* white = GetBuiltinWhiteTexture();
    ASSERT_NE(nullptr, white);
    FastPropertyName name;
    name.Init("white");
    EXPECT_EQ(white->GetTextureID(), GetGfxDevice()->GetBuiltinParamValues().textures[name.BuiltinIndex()].textureID);
    EXPECT_EQ(GetBuiltinDefaultTextureID(2), GetBuiltinDefaultTextureID(5));
    EXPECT_NE(0, GetBuiltinDefaultTextureID(5));
    const int whiteID = white->GetInstanceID();

    DestroyBuiltinTextures();
    EXPECT_EQ(nullptr, FindObjectInMap(whiteID));
    EXPECT_EQ(0, GetBuiltinDefaultTextureID(5));
    CleanupEngineGraphics();
    SetBuiltinDefaultTextureProvider(nullptr);
    SetGfxDevice(nullptr);
    DestroyPersistentManager();
}
} // namespace
