/*
 * Records what the object model does to a test object, and runs that model's start and stop around
 * the whole test program.
 */
#include "Tests/Runtime/Objects/ObjectTestSupport.h"

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Support/ConsoleCapture.h"

void TestObject::Awake(AwakeMode mode)
{
    m_AwakeModes.push_back(mode);
    AwakeOrder().push_back(GetInstanceID());
}

void TestObject::CleanupBeforeDelete()
{
    // The flag starts out true, so false proves both that cleanup ran and that the lookup no
    // longer found the object.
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
std::string s_StartupLog;
} // namespace

void ObjectModelEnvironment::SetUp()
{
    int missing;
    {
        // The log is copied out before the capture's scope ends, because the failure message and
        // later StartupLog callers still need it.
        ConsoleCapture console;
        missing = StartObjectModel({m_RegisterClasses}, nullptr, m_BeforeMessageTables);
        s_StartupLog = console.Text();
    }
    EXPECT_EQ(0, missing) << "classes of this program's libraries without an implementation:\n" << s_StartupLog;
}

void ObjectModelEnvironment::TearDown()
{
    StopObjectModel();
}

const std::string& ObjectModelEnvironment::StartupLog()
{
    return s_StartupLog;
}
