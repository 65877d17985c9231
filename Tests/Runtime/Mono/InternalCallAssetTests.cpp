// The ScriptableObject and AssetBundle natives: creation failures come back as null with the creating
// operation's message, a bundle that holds nothing gives null and an empty array, and a null or
// destroyed bundle raises.
#include <string>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Object.h"
#include "Runtime/Mono/InternalCalls/AssetInternalCalls.h"
#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/GameManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
class AssetInternalCalls : public InternalCallTest
{
};

TEST_F(AssetInternalCalls, ScriptableObjectsThatCannotBeMadeComeBackNullWithTheReason)
{
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, ScriptableObject_CreateInstance(CreateScriptingString("Plankton")));
        EXPECT_NE(std::string::npos,
                  console.Text().find("Instance of Plankton couldn't be created because there is no script with that name."))
            << console.Text();
    }
    {
        ConsoleCapture console;
        EXPECT_EQ(nullptr, ScriptableObject_CreateInstance(nullptr));
    }
    EXPECT_EQ(nullptr, ScriptableObject_CreateInstanceFromType(nullptr));
}

TEST_F(AssetInternalCalls, ABundleWithoutTheNameGivesNullAndAnEmptyArray)
{
    Object* bundle = ProduceObject(kClassAssetBundle, 0, kMemBaseObject, kCreateObjectDefault);
    ASSERT_NE(nullptr, bundle);
    bundle->Reset();
    System::Object* self = WrapperOf(*bundle);
    System::Object* type = TypeObjectOf(ZentuEngine::Object::StaticClass());
    EXPECT_EQ(nullptr, AssetBundle_LoadAsset_Internal(self, CreateScriptingString("reef"), type));
    System::Array* all = AssetBundle_LoadAssetWithSubAssets_Internal(self, CreateScriptingString("reef"), type);
    ASSERT_NE(nullptr, all) << "an empty array, not null";
    EXPECT_EQ(0, GetScriptingArrayLength(all));
    EXPECT_EQ(ZentuEngine::Object::StaticClass(), all->GetClass()->elementClass);

    EXPECT_EQ("System.NullReferenceException: ",
              RaisedBy([&] { AssetBundle_LoadAsset_Internal(nullptr, CreateScriptingString("reef"), type); }));
    EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] {
                  AssetBundle_LoadAssetWithSubAssets_Internal(nullptr, CreateScriptingString("reef"), type);
              }));
    // Bundles are unloaded, never destroyed as objects; this one holds nothing to unload.
    DeleteObject(bundle);
}
} // namespace
