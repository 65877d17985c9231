/*
 * Drives the scripting entry points against a fake runtime, a table of functions that, apart from
 * StringLength, log their calls in s_Calls. With no table installed, internal calls are queued,
 * and class lookups and invocations answer null; installing one hands the queue over, and later
 * calls go straight to the runtime. The installed table is global, so each test starts by setting
 * the one it needs and ends with none.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/GfxDevice/ScriptingEntryPoints.h"

namespace
{
std::vector<std::string> s_Calls;

// Stands behind the opaque ScriptingString pointer: the test casts it in and StringLength casts it
// back.
struct FakeString
{
    int length;
};

void RegisterCall(const char* name, const void*)
{
    s_Calls.push_back(std::string("register ") + name);
}
int StringLength(const ScriptingString* string)
{
    return reinterpret_cast<const FakeString*>(string)->length;
}
ScriptingClass* FindClass(const char* name, bool)
{
    s_Calls.push_back(std::string("find ") + name);
    // Any non-null address will do, as the test only compares the result with null.
    return reinterpret_cast<ScriptingClass*>(&s_Calls);
}
void Prepare(ScriptingMethod*)
{
    s_Calls.push_back("prepare");
}
ScriptingObject* Invoke(ScriptingMethod*, ScriptingObject* target, void** arguments, int count, void* block,
                        ScriptingObject** exception)
{
    // Shows in which form the arguments came. The array is tested first, so "block" also proves
    // that the array pointer was null.
    s_Calls.push_back(arguments != nullptr ? "array " + std::to_string(count) : (block ? "block" : "none"));
    *exception = target; // the fake throws its target back
    return target;
}

const ScriptingRuntimeFunctions kRuntime = {&RegisterCall, &StringLength, &FindClass, &Prepare, &Invoke};

// Never called; only their addresses are registered.
void NativeA() {}
void NativeB() {}

TEST(ScriptingEntryPoints, CallsRegisteredEarlyAreHandedOverInOrder)
{
    s_Calls.clear();
    InstallScriptingRuntimeFunctions(nullptr);
    RegisterInternalCall("ZentuEngine.Time::get_time", reinterpret_cast<const void*>(&NativeA));
    RegisterInternalCall("ZentuEngine.Input::GetKey", reinterpret_cast<const void*>(&NativeB));
    ASSERT_EQ(2u, GetPendingInternalCalls().size());
    EXPECT_TRUE(s_Calls.empty());
    EXPECT_EQ(nullptr, FindEngineScriptingClass("Camera", false));

    InstallScriptingRuntimeFunctions(&kRuntime);
    EXPECT_TRUE(GetPendingInternalCalls().empty());
    RegisterInternalCall("ZentuEngine.Screen::get_width", reinterpret_cast<const void*>(&NativeA));
    EXPECT_EQ((std::vector<std::string>{"register ZentuEngine.Time::get_time", "register ZentuEngine.Input::GetKey",
                                        "register ZentuEngine.Screen::get_width"}),
              s_Calls);
    InstallScriptingRuntimeFunctions(nullptr);
}

TEST(ScriptingEntryPoints, StringsClassesAndInvocation)
{
    s_Calls.clear();
    InstallScriptingRuntimeFunctions(&kRuntime);
    // StringLength would dereference the null pointer, so the 0 has to come from the entry point
    // itself.
    EXPECT_EQ(0, GetScriptingStringLength(nullptr));
    FakeString text{5};
    EXPECT_EQ(5, GetScriptingStringLength(reinterpret_cast<ScriptingString*>(&text)));
    EXPECT_NE(nullptr, FindEngineScriptingClass("Camera", true));

    int target = 0;
    void* argumentPointers[2] = {nullptr, nullptr};
    int block = 0;
    ScriptingArguments arguments{argumentPointers, 2, &block};
    ScriptingObject* exception = nullptr;
    ScriptingObject* object = reinterpret_cast<ScriptingObject*>(&target);
    EXPECT_EQ(object, InvokeScriptingMethod(reinterpret_cast<ScriptingMethod*>(&block), object, arguments, &exception,
                                            kScriptingInvokeArgumentArray));
    EXPECT_EQ(object, exception);
    InvokeScriptingMethod(reinterpret_cast<ScriptingMethod*>(&block), object, arguments, &exception, 0);
    // Each invocation prepares the method first. The argument array flag passes on the array with
    // its count of 2, while flags of 0 pass the block and no array.
    EXPECT_EQ((std::vector<std::string>{"find Camera", "prepare", "array 2", "prepare", "block"}), s_Calls);
    InstallScriptingRuntimeFunctions(nullptr);
    EXPECT_EQ(nullptr, InvokeScriptingMethod(reinterpret_cast<ScriptingMethod*>(&block), object, arguments,
                                             &exception, 0));
    // The previous call left the target in exception, so null shows that an invocation without a
    // runtime clears it.
    EXPECT_EQ(nullptr, exception);
}
} // namespace
