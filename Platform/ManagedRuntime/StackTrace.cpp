#include "Platform/ManagedRuntime/StackTrace.h"

#include <cstring>

namespace zm
{
namespace
{
// Trivially constructible, so the thread-local needs no guard or constructor call.
struct ShadowStack
{
    StackFrameInfo frames[kMaxShadowFrames];
    int depth;
};
thread_local ShadowStack t_Stack;

void Push(const StackFrameInfo& frame)
{
    if (t_Stack.depth < kMaxShadowFrames)
        t_Stack.frames[t_Stack.depth] = frame;
    ++t_Stack.depth;
}

void AppendTypeName(std::string& out, const TypeRecord* type)
{
    const ClassRecord* klass = type->klass;
    if (IsArrayClass(klass))
    {
        AppendTypeName(out, &klass->elementClass->byValue);
        out += "[]";
    }
    else
        out += klass->name;
    if (type->byRef)
        out += '&';
}
} // namespace

FrameMarker::FrameMarker(const ClassRecord* klass, const char* methodName, const char* file, int line)
{
    // Managed constructors are C++ methods named ctor.
    if (std::strcmp(methodName, "ctor") == 0)
        methodName = ".ctor";
    // Inside a method the runtime invoked: complete its frame with the source position.
    int top = t_Stack.depth - 1;
    if (top >= 0 && top < kMaxShadowFrames)
    {
        StackFrameInfo& frame = t_Stack.frames[top];
        if (frame.file == nullptr && frame.klass == klass && std::strcmp(frame.methodName, methodName) == 0)
        {
            frame.file = file;
            frame.line = line;
            m_Pushed = false;
            return;
        }
    }
    Push(StackFrameInfo{klass, methodName, nullptr, file, line});
    m_Pushed = true;
}

FrameMarker::FrameMarker(const MethodRecord* method)
{
    // Constructors show under their managed name ".ctor"; C++ names them after the class.
    Push(StackFrameInfo{method->klass, method->name, method, nullptr, 0});
    m_Pushed = true;
}

FrameMarker::~FrameMarker()
{
    if (m_Pushed)
        --t_Stack.depth;
}

int ShadowStackDepth()
{
    return t_Stack.depth;
}

int CaptureStackFrames(StackFrameInfo* frames, int maxFrames, int skip)
{
    int count = 0;
    int top = (t_Stack.depth < kMaxShadowFrames ? t_Stack.depth : kMaxShadowFrames) - 1 - skip;
    for (int i = top; i >= 0 && count < maxFrames; --i)
        frames[count++] = t_Stack.frames[i];
    return count;
}

std::string FormatStackTrace(const StackFrameInfo* frames, int count)
{
    std::string text;
    text.reserve(static_cast<size_t>(count) * 64);
    for (int i = 0; i < count; ++i)
    {
        const StackFrameInfo& frame = frames[i];
        if (frame.klass == nullptr)
            continue;
        if (frame.klass->namespaze[0] != '\0')
        {
            text += frame.klass->namespaze;
            text += '.';
        }
        text += frame.klass->name;
        text += ':';
        text += frame.methodName;
        text += " (";
        const MethodRecord* method = frame.method ? frame.method : FindMethod(frame.klass, frame.methodName, -1);
        if (method)
        {
            for (uint32_t p = 0; p < method->parameterCount; ++p)
            {
                if (p > 0)
                    text += ',';
                AppendTypeName(text, method->parameterTypes[p]);
            }
        }
        text += ')';
        if (frame.file)
        {
            text += " (at ";
            text += frame.file;
            text += ':';
            text += std::to_string(frame.line);
            text += ')';
        }
        text += '\n';
    }
    return text;
}

std::string CurrentStackTrace(int skip)
{
    StackFrameInfo frames[kMaxShadowFrames];
    int count = CaptureStackFrames(frames, kMaxShadowFrames, skip);
    return FormatStackTrace(frames, count);
}
} // namespace zm
