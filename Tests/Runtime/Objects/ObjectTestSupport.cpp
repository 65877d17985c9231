#include "Tests/Runtime/Objects/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/ObjectRegistry.h"

void TestObject::Awake(AwakeMode mode)
{
    m_AwakeModes.push_back(mode);
    AwakeOrder().push_back(GetInstanceID());
}

void TestObject::CleanupBeforeDelete()
{
    m_FoundDuringCleanup = FindObjectInMap(GetInstanceID()) != nullptr;
}

TestObject::~TestObject()
{
    if (m_Destroyed)
        *m_Destroyed = true;
}

TestObject* NewTestObject(int classID)
{
    void* memory = AllocateWithLabel(sizeof(TestObject), 16, kMemBaseObject);
    return new (memory) TestObject(classID);
}

std::vector<int>& AwakeOrder()
{
    static std::vector<int> order;
    return order;
}

namespace
{
// Engine start-up order: registries, attached implementations, the class list, the matrix.
class ObjectModelEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        CreateObjectModelRegistries();
        AttachObjectModelClasses();
        RegisterAllClasses();
        CallClassRegisterFunctions();
        CallClassInitializeCallbacks();
    }
    void TearDown() override
    {
        CallClassCleanupCallbacks();
        DestroyObjectModelRegistries();
    }
};

const testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new ObjectModelEnvironment);
} // namespace
