// ZentuEngine.CacheIndex crossing to natives and back: the name as a UTF-8 copy for one call, and a
// new managed string on the way back.
#include <gtest/gtest.h>

#include <string>

#include "Managed/ZentuEngine/CacheIndex.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

TEST(CacheIndex, CrossesWithAUtf8NameAndComesBackAsANewString)
{
    ZentuEngine::CacheIndex index{zm::NewString("Sh\xC3\xB6p"), 4096, -7};
    ZentuEngine::CacheIndexCrossing crossing(index);
    EXPECT_EQ(std::string(crossing.Native().name), "Sh\xC3\xB6p");
    EXPECT_EQ(crossing.Native().bytesUsed, 4096);
    EXPECT_EQ(crossing.Native().expires, -7);

    const ZentuEngine::CacheIndex back = ZentuEngine::ManagedCacheIndex(crossing.Native());
    EXPECT_NE(back.name, index.name);
    EXPECT_EQ(Text(back.name), "Sh\xC3\xB6p");
    EXPECT_EQ(back.bytesUsed, 4096);
    EXPECT_EQ(back.expires, -7);
}

TEST(CacheIndex, ANullNameStaysNullBothWays)
{
    ZentuEngine::CacheIndexCrossing crossing(ZentuEngine::CacheIndex{nullptr, 1, 2});
    EXPECT_EQ(crossing.Native().name, nullptr);
    EXPECT_EQ(ZentuEngine::ManagedCacheIndex(crossing.Native()).name, nullptr);
}
