#pragma once
// What the object-model tests share: the object model started once per test program the way the
// engine starts it, and a test object whose class ID a test chooses.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/EditorExtension.h"
#include "Runtime/Objects/ObjectHooks.h"
#include "Runtime/Objects/ObjectModelStartup.h"

// Starts the object model before the first test (StartObjectModel) and stops it after the last. Each
// test program registers one in its own test environment file, with a registration that calls the
// class registration of every library the program is built from, then attaches its test classes;
// beforeMessageTables registers the handlers of test classes. A class of those libraries without an
// implementation fails the program.
class ObjectModelEnvironment : public testing::Environment
{
public:
    explicit ObjectModelEnvironment(ObjectModelStartupStep registerClasses,
                                    ObjectModelStartupStep beforeMessageTables = nullptr)
        : m_RegisterClasses(registerClasses), m_BeforeMessageTables(beforeMessageTables)
    {
    }
    void SetUp() override;
    void TearDown() override;
    // What the start-up logged (the message tables' build errors among it).
    static const std::string& StartupLog();

private:
    ObjectModelStartupStep m_RegisterClasses;
    ObjectModelStartupStep m_BeforeMessageTables;
};

// An EditorExtension that answers any class ID (the table's classes whose implementations live in
// other subsystems) and records the calls the object model makes on it.
class TestObject : public EditorExtension
{
public:
    explicit TestObject(int classID = kClassEditorExtension, MemoryLabel label = kMemBaseObject)
        : EditorExtension(label, kCreateObjectDefault), m_ClassID(classID)
    {
    }
    int GetClassIDVirtual() const override { return m_ClassID; }
    void Awake(AwakeMode mode) override;
    void CleanupBeforeDelete() override;
    bool IsScriptBehaviour() const override { return m_ClassID == kClassMonoBehaviour; }

    int m_ClassID;
    int m_ExecutionOrder = 0;
    std::vector<int> m_AwakeModes;
    bool m_FoundDuringCleanup = true;
    bool* m_Destroyed = nullptr;
    ~TestObject() override;
};

// Produces a TestObject through the engine's allocation path, so DeleteObject can free it.
TestObject* NewTestObject(int classID = kClassEditorExtension);

// The order in which TestObjects were awakened (instance IDs), for the awake-queue tests.
std::vector<int>& AwakeOrder();

// Installs hooks for the lifetime of a test and removes them after.
class ScopedPersistentHooks
{
public:
    explicit ScopedPersistentHooks(const PersistentManagerHooks& hooks) { SetPersistentManagerHooks(&hooks); }
    ~ScopedPersistentHooks() { SetPersistentManagerHooks(nullptr); }
};

class ScopedScriptingHooks
{
public:
    explicit ScopedScriptingHooks(const ScriptingHooks& hooks) { SetScriptingHooks(&hooks); }
    ~ScopedScriptingHooks() { SetScriptingHooks(nullptr); }
};
