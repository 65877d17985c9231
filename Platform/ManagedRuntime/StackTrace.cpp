/*
 * Turns the calling thread's shadow stack into text, one line per frame with the innermost first.
 * Capturing copies frames into a caller's buffer and formatting reads only that buffer, so the two
 * steps can run at different times. The shadow stack is thread-local, so no lock is needed.
 */
#include "Platform/ManagedRuntime/StackTrace.h"

#include <cstring>

namespace zm
{
constinit thread_local detail::ShadowStack detail::t_ShadowStack = {};

namespace
{
void AppendTypeName(std::string& out, const TypeRecord* type)
{
    const ClassRecord* klass = type->klass;
    if (IsArrayClass(klass))
    {
        // Recursion writes the element type first, so an array of arrays ends in "[][]".
        AppendTypeName(out, &klass->elementClass->byValue);
        out += "[]";
    }
    else
        out += klass->name;
    if (type->byRef)
        out += '&';
}
} // namespace

bool FrameMarker::SameMethodName(const char* a, const char* b)
{
    // Equal pointers skip the string compare; the same name stored at two addresses still matches.
    return a == b || std::strcmp(a, b) == 0;
}

int ShadowStackDepth()
{
    return detail::t_ShadowStack.depth;
}

int CaptureStackFrames(StackFrameInfo* frames, int maxFrames, int skip)
{
    int count = 0;
    // The clamp keeps the index inside the frame array when depth counts past it. With depth 5 and
    // skip 1, top is 3 and frames 3 to 0 are copied; a skip of 5 gives -1 and a count of 0.
    int top = (detail::t_ShadowStack.depth < kMaxShadowFrames ? detail::t_ShadowStack.depth : kMaxShadowFrames) - 1 - skip;
    for (int i = top; i >= 0 && count < maxFrames; --i)
        frames[count++] = detail::t_ShadowStack.frames[i];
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
        // A frame without a method record is looked up by name; if that finds nothing, the
        // parentheses stay empty.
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
