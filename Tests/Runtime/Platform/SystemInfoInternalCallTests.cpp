// The natives of SystemInfo and Application.internetReachability answer what the platform layer knows.
#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/String.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Platform/SystemInfoInternalCalls.h"
#include "Runtime/Platform/SystemInformation.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Compares the natives with the platform functions instead of fixed values, because the answers
// depend on the machine running the test.
TEST(SystemInfoNatives, AnswerThePlatformLayersValues)
{
    EXPECT_EQ(GetOSDescription(), zm::ToUTF8(SystemInfo_get_operatingSystem()));
    EXPECT_EQ(int32_t(GetInternetReachability()), Application_get_internetReachability());
}

TEST(SystemInfoNatives, RenderTexturesNeedTheDevicesSupportAndTheirUse)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are shared by the whole program, so the real value is saved here and put
    // back at the end.
    const bool supported = caps.hasRenderTextures;
    caps.hasRenderTextures = false;
    // Render textures stay enabled for both checks, so the device flag alone decides the answer:
    // false without support, true with it.
    RenderTexture::SetTemporarilyEnabled(true);
    EXPECT_FALSE(SystemInfo_get_supportsRenderTextures());
    caps.hasRenderTextures = true;
    EXPECT_TRUE(SystemInfo_get_supportsRenderTextures());
    RenderTexture::SetTemporarilyEnabled(false);
    caps.hasRenderTextures = supported;
}
} // namespace
