#pragma once
// Managed stack traces from a per-thread shadow stack. Each invocation through the runtime pushes the
// invoked method, and a one-line frame marker at the top of a managed method pushes the method with
// its source file and line:
//
//   void Diver::Update()
//   {
//       ZM_FRAME();
//       ...
//   }
//
// A marker inside a method the runtime just invoked completes that frame instead of adding a second
// one. Frames pop when their scope ends, also when an exception unwinds through them, so the stack
// always matches the C++ call stack. A raised exception records the trace at the raise.
//
// Cost: a push writes four words to thread-local memory; the stack holds no managed reference, so
// the collector need not see it. Depth beyond kMaxShadowFrames is counted but not recorded.
#include <cstdint>
#include <string>

#include "Platform/ManagedRuntime/Records.h"

namespace zm
{
constexpr int kMaxShadowFrames = 256;

struct StackFrameInfo
{
    const ClassRecord* klass;
    const char* methodName;
    const MethodRecord* method; // null for frames only a marker named
    const char* file;           // null when unknown
    int line;
};

namespace detail
{
// Trivially constructible and constant-initialised: no guard or wrapper call on access.
struct ShadowStack
{
    StackFrameInfo frames[kMaxShadowFrames];
    int depth;
};
extern constinit thread_local ShadowStack t_ShadowStack;
} // namespace detail

// Managed constructors are C++ methods named ctor; managed code calls them ".ctor". Folds to a
// constant for a literal name such as __func__.
constexpr const char* ManagedMethodName(const char* name)
{
    return name[0] == 'c' && name[1] == 't' && name[2] == 'o' && name[3] == 'r' && name[4] == '\0' ? ".ctor" : name;
}

// Pushes and pops one frame; a marker lives for the scope of the managed method.
class FrameMarker
{
public:
    // The frame of a marker, inline: every managed method with a marker pays it, most of them small
    // wrappers around one native call. Inside a method the runtime just invoked, the marker completes
    // that frame with its source position instead of pushing a second one.
    FrameMarker(const ClassRecord* klass, const char* methodName, const char* file, int line)
    {
        detail::ShadowStack& stack = detail::t_ShadowStack;
        m_Depth = stack.depth;
        if (m_Depth > 0 && m_Depth <= kMaxShadowFrames && CompletesInvokedFrame(stack.frames[m_Depth - 1], klass, methodName))
        {
            stack.frames[m_Depth - 1].file = file;
            stack.frames[m_Depth - 1].line = line;
            m_Depth = -1;
            return;
        }
        if (m_Depth < kMaxShadowFrames)
            stack.frames[m_Depth] = StackFrameInfo{klass, methodName, nullptr, file, line};
        stack.depth = m_Depth + 1;
    }
    // The frame of an invocation; inline, as every invoke pays it.
    explicit FrameMarker(const MethodRecord* method)
    {
        detail::ShadowStack& stack = detail::t_ShadowStack;
        m_Depth = stack.depth;
        if (m_Depth < kMaxShadowFrames)
            stack.frames[m_Depth] = StackFrameInfo{method->klass, method->name, method, nullptr, 0};
        stack.depth = m_Depth + 1;
    }
    // The pop stores the depth seen at the push instead of decrementing: back-to-back invokes then do
    // not wait on one another's read-modify-write of the counter.
    ~FrameMarker()
    {
        if (m_Depth >= 0)
            detail::t_ShadowStack.depth = m_Depth;
    }
    FrameMarker(const FrameMarker&) = delete;
    FrameMarker& operator=(const FrameMarker&) = delete;

private:
    static bool CompletesInvokedFrame(const StackFrameInfo& top, const ClassRecord* klass, const char* methodName)
    {
        return top.file == nullptr && top.klass == klass && SameMethodName(top.methodName, methodName);
    }
    static bool SameMethodName(const char* a, const char* b);

    int m_Depth; // the depth to restore; -1 for a marker that completed its invocation's frame
};

// The calling thread's frames, innermost first, after skipping skip of them; the count written.
int CaptureStackFrames(StackFrameInfo* frames, int maxFrames, int skip = 0);
int ShadowStackDepth();
// One line per frame, innermost first, each ending in a line feed:
// "Namespace.Class:Method (Type,Type)", followed by " (at file:line)" when the frame knows its file.
std::string FormatStackTrace(const StackFrameInfo* frames, int count);
// The formatted stack of the calling thread.
std::string CurrentStackTrace(int skip = 0);
} // namespace zm

#define ZM_FRAME()                                                                                           \
    ::zm::FrameMarker zmFrameMarker(ZmSelf::StaticClass(), ::zm::ManagedMethodName(__func__), __FILE__, __LINE__)
