// The natives of a script's asset-bundle request: the bundle appears once the request finishes and goes
// with the bundle, the compatibility check can be turned off, and a holder without a request raises
// nothing.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/SceneLoading/AssetBundleCreateRequest.h"
#include "Runtime/SceneLoading/AssetBundleCreateRequestInternalCalls.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"

namespace
{
// Gives each test a fresh unfinished request and holds the creator's reference to it, while
// holders made by NewHolder take references of their own. A test can therefore drive the native
// request directly and watch the script side through a holder.
class AssetBundleCreateRequestNatives : public InternalCallTest
{
protected:
    void TearDown() override
    {
        // Gives back only the creator's reference; those taken for holders are not touched here.
        m_Request->Release();
        InternalCallTest::TearDown();
    }

    // A managed request holding the engine's, as the bundle's creator hands it to the script: the holder
    // keeps a reference of its own, which its finalizer gives back.
    System::Object* NewHolder(AsyncOperation* operation)
    {
        zm::ClassRecord* klass = GetScriptingManager().GetCommonClasses().assetBundleCreateRequest;
        EXPECT_NE(nullptr, klass);
        System::Object* holder = CreateScriptingObject(klass);
        // A null operation is allowed and leaves the holder's slot empty, as the last fixture test
        // needs.
        if (operation != nullptr)
            operation->Retain();
        ScriptingHolderSlot<AsyncOperation>(holder) = operation;
        return holder;
    }

    AssetBundleCreateRequest* m_Request = new AssetBundleCreateRequest;
};

TEST_F(AssetBundleCreateRequestNatives, TheBundleAppearsWhenTheRequestFinishesAndGoesWithIt)
{
    System::Object* self = NewHolder(m_Request);
    EXPECT_FALSE(m_Request->IsDone());
    // Asking too early gives null rather than an error or a wait.
    EXPECT_EQ(nullptr, AssetBundleCreateRequest_get_assetBundle(self));

    Object* bundle = ProduceObject(kClassAssetBundle, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, bundle);
    bundle->Reset();
    m_Request->Finish(static_cast<AssetBundle*>(bundle));
    EXPECT_TRUE(m_Request->IsDone());
    EXPECT_EQ(1.0f, m_Request->GetProgress());
    System::Object* wrapper = AssetBundleCreateRequest_get_assetBundle(self);
    ASSERT_NE(nullptr, wrapper);
    EXPECT_EQ(bundle, GetNativeObjectFromWrapper(wrapper));
    // Asking twice must give the same managed object, so that scripts can compare bundles by
    // reference.
    EXPECT_EQ(wrapper, AssetBundleCreateRequest_get_assetBundle(self)) << "one wrapper per bundle";

    // The request stays finished after this, yet the getter must notice that the native bundle is
    // gone and not hand out the earlier wrapper.
    DeleteObject(bundle);
    EXPECT_EQ(nullptr, AssetBundleCreateRequest_get_assetBundle(self));
}

TEST_F(AssetBundleCreateRequestNatives, ChecksAreOnUntilTheScriptTurnsThemOff)
{
    System::Object* self = NewHolder(m_Request);
    EXPECT_TRUE(m_Request->GetCompatibilityChecks());
    AssetBundleCreateRequest_DisableCompatibilityChecks(self);
    EXPECT_FALSE(m_Request->GetCompatibilityChecks());
    // The second call shows that the native switches the checks off and does not toggle them.
    AssetBundleCreateRequest_DisableCompatibilityChecks(self);
    EXPECT_FALSE(m_Request->GetCompatibilityChecks());
}

TEST_F(AssetBundleCreateRequestNatives, AHolderWithoutARequestRaisesNothing)
{
    // Covers a holder whose slot is empty and a missing holder. The cast gives both list entries
    // the same type, which the loop's braced list requires.
    for (System::Object* self : {NewHolder(nullptr), static_cast<System::Object*>(nullptr)})
    {
        // The result is checked inside the guarded call, so one run covers both the null result
        // and the absence of an exception.
        EXPECT_EQ("", RaisedBy([&] { EXPECT_EQ(nullptr, AssetBundleCreateRequest_get_assetBundle(self)); }));
        EXPECT_EQ("", RaisedBy([&] { AssetBundleCreateRequest_DisableCompatibilityChecks(self); }));
    }
}

TEST(SceneLoadingNatives, RegistrationBindsBothRequestKeys)
{
    std::vector<std::string> keys = BoundModuleInternalCallKeys();
    // Sorting makes the check independent of binding order. Capitals sort before small letters, so
    // the Disable key comes first, and an additional key would fail the comparison.
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ((std::vector<std::string>{"ZentuEngine.AssetBundleCreateRequest::DisableCompatibilityChecks",
                                        "ZentuEngine.AssetBundleCreateRequest::get_assetBundle"}),
              keys);
    // Compares addresses, so a key bound to the wrong function is caught as well.
    EXPECT_EQ(reinterpret_cast<const void*>(&AssetBundleCreateRequest_get_assetBundle),
              zm::ResolveInternalCall("ZentuEngine.AssetBundleCreateRequest::get_assetBundle"));
}
} // namespace
