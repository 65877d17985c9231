#pragma once
// The one way native code calls a managed method: an invocation names the method, the target (null
// for static methods), the instance ID a managed exception is logged against and whether to log it.
// It catches every managed exception, keeps it, logs it and hands it to the runtime's
// unhandled-exception event (whose engine handler logs it once more and lets the player go on); the
// result is then null. ScriptingInvocationNoArgs serves the per-frame messages without arguments;
// ScriptingInvocation adds up to 10 typed arguments.
//
// A call that could only crash is not made: a method with more parameters than arguments gives an
// ArgumentException, an instance method without target a NullReferenceException, each handled as if
// the method had thrown it. An invocation without a method does nothing and answers null.
//
// Built on the stack for one call (or a few with the same arguments), on the thread that runs it,
// which must be attached to the runtime. The argument block is part of the object: adding arguments
// never allocates, except the managed string of a string argument.
#include <cstdint>

#include "Runtime/Mono/ScriptingAPI.h"

class Object;

class ScriptingInvocationNoArgs
{
public:
    ScriptingInvocationNoArgs() = default;
    explicit ScriptingInvocationNoArgs(ScriptingMethodRef methodRef) : method(methodRef) {}
    virtual ~ScriptingInvocationNoArgs() = default;

    // Runs the method; *exception receives a caught managed exception (null otherwise).
    virtual System::Object* Invoke(System::Exception** exception);
    virtual bool IsValidFor(System::Object*) { return true; }

    // Invoke with a local exception slot (the exception is still logged when logException is set).
    System::Object* InvokeDiscardingException();
    // Null without calling when IsValidFor refuses the object.
    System::Object* InvokeIfValidFor(System::Object* object);

    ScriptingMethodRef method;
    System::Object* object = nullptr;
    int32_t objectInstanceIDContextForException = 0;
    void* classContextForProfiler = nullptr;
    bool checkArguments = true;
    bool logException = true;
    System::Exception* exception = nullptr;

protected:
    // Stores, logs and reports a caught exception.
    void HandleException(System::Exception* caught);
};

// The per-frame messages' call of an argument-less method on an instance: what an invocation with
// its exception logged against instanceIDForException does, without building one.
void InvokeFrameMethod(ScriptingMethodRef method, System::Object* target, int32_t instanceIDForException);

// Argument kinds, as stored beside each argument.
enum ScriptingArgumentKind : int32_t
{
    kScriptingArgumentBool = 0,
    kScriptingArgumentInt = 1,
    kScriptingArgumentFloat = 2,
    kScriptingArgumentString = 3,
    kScriptingArgumentObject = 4,
    kScriptingArgumentStruct = 5,
    kScriptingArgumentArray = 6,
    kScriptingArgumentEnum = 7,
    kScriptingArgumentRawPointer = 9,
};

class ScriptingInvocation : public ScriptingInvocationNoArgs
{
public:
    static constexpr int kMaxArguments = 10;

    ScriptingInvocation() { ClearArguments(); }
    explicit ScriptingInvocation(ScriptingMethodRef methodRef) : ScriptingInvocationNoArgs(methodRef)
    {
        ClearArguments();
    }

    void InitWithMethod(ScriptingMethodRef methodRef) { method = methodRef; }
    // The method through FindScriptingMethodByName (null when not found).
    void InitWithMethodName(const char* assemblyName, const char* namespaze, const char* className,
                            const char* methodName);
    // The method through FindScriptingMethod (klass, name, -1).
    void InitWithClassMethodName(zm::ClassRecord* klass, const char* methodName);
    void ClearArguments();

    // Each appends one argument. An eleventh is refused: logged as an error, the block unchanged.
    void AddBoolArgument(bool value);
    void AddIntArgument(int32_t value);
    void AddFloatArgument(float value);
    // A new managed string of the UTF-8 text, also returned.
    System::String* AddStringArgument(const char* text);
    void AddObjectArgument(System::Object* value);
    // By reference to the caller's storage, which must outlive the call.
    void AddStructArgument(void* address);
    void AddArrayArgument(System::Array* value);
    void AddEnumArgument(int32_t value);
    void AddRawPointerArgument(void* pointer);

    int ArgumentCount() const { return m_Count; }
    int ArgumentKind(int index) const { return m_Kinds[index]; }
    // Drops the arguments the method has no parameter for.
    void AdjustArgumentCount();
    bool ArgumentCountMatches() const;

    System::Object* Invoke(System::Exception** exception) override { return Invoke(exception, false); }
    // With convert set, the runtime converts the arguments to the parameter types (reference and
    // struct arguments pass as they are, value kinds as boxes).
    System::Object* Invoke(System::Exception** exception, bool convert);
    bool IsValidFor(System::Object* object) override
    {
        return ScriptingInvocationNoArgs::IsValidFor(object) && ArgumentCountMatches();
    }
    // True when no exception was caught and the method answered a boxed true.
    bool InvokeReturningBool(System::Exception** exception, bool convert);

private:
    // The slot of the next argument; null (and the refusal logged) when the block is full.
    int TakeSlot(ScriptingArgumentKind kind);
    // The value slot of a new argument (its pointer set to it); null when the block is full.
    union ValueSlot;
    ValueSlot* AddValue(ScriptingArgumentKind kind);
    void AddPointer(ScriptingArgumentKind kind, void* pointer);

    // 8 bytes; the member of the argument's kind is the one written and read.
    union ValueSlot
    {
        bool boolValue;
        int32_t intValue;
        float floatValue;
        void* pointerValue;
        uint64_t bits;
    };
    ValueSlot m_Values[kMaxArguments];
    void* m_Pointers[kMaxArguments];
    int32_t m_Kinds[kMaxArguments];
    int32_t m_Count;
};

// Calls the static method with the engine object's wrapper as its one argument; exceptions logged
// with instance ID 0. Cameras use it for their managed events.
void InvokeWithNativeObjectArgument(ScriptingMethodRef method, Object* object);

// The native of MonoBehaviour.Invoke (repeatRate 0) and InvokeRepeating: queues a delayed call of the
// behaviour's parameterless method of that name after delay seconds, repeating every repeatRate
// seconds. A rate that is neither 0 nor above 0.00001 raises ZentuException "Invoke repeat rate has to
// be larger than 0.00001F)" into the managed caller. A due call whose behaviour has no script instance
// does nothing; so does one whose method is missing.
void ScheduleScriptInvoke(Object& behaviour, System::String* methodName, float delay, float repeatRate);
// The delayed-call callback of ScheduleScriptInvoke; CancelInvoke finds the pending calls by it. Its
// user data is the NUL-terminated method name.
void ScriptInvokeCallback(Object* behaviour, void* userData);
