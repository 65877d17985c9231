#include "Managed/ZentuEngine/StackTraceUtility.h"

#include <string>
#include <string_view>

#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/StackTrace.h"

namespace ZentuEngine
{
System::String* StackTraceUtility::projectFolder;

namespace
{
std::string ExceptionHeadline(System::Exception* exception)
{
    char* name = zm::TypeFullName(&exception->GetClass()->byValue);
    std::string text = name;
    zm::FreeRuntimeText(name);
    std::string message = zm::ToUTF8(exception->get_Message());
    if (!message.empty())
        text += ": " + message;
    return text;
}

// Frames that only show how the engine got to the trace, not where the script was.
bool IsEngineInternalFrame(std::string_view line)
{
    return line.starts_with("ZentuEngine.StackTraceUtility:") || line.starts_with("ZentuEngine.Debug:") ||
           line.starts_with("ZentuEngine.UnhandledExceptionHandler:");
}
} // namespace

System::String* StackTraceUtility::ExtractStackTrace()
{
    return zm::NewString(zm::CurrentStackTrace(1).c_str());
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionObject, System::String*& message,
                                                           System::String*& stackTrace)
{
    if (exceptionObject == nullptr || !zm::IsSubclassOf(exceptionObject->GetClass(), System::Exception::StaticClass()))
        return;
    auto* exception = static_cast<System::Exception*>(exceptionObject);
    std::string text = ExceptionHeadline(exception);
    std::string trace = zm::ToUTF8(exception->get_StackTrace());
    for (System::Exception* inner = exception->_innerException; inner; inner = inner->_innerException)
    {
        text += " ---> " + ExceptionHeadline(inner);
        std::string innerTrace = zm::ToUTF8(inner->get_StackTrace());
        if (!innerTrace.empty())
            trace += "Rethrow as " + ExceptionHeadline(inner) + "\n" + innerTrace;
    }
    message = zm::NewString(text.c_str());
    stackTrace = zm::NewString(trace.c_str());
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* stackTrace,
                                                         bool stripEngineInternalInformation)
{
    std::string input = zm::ToUTF8(stackTrace);
    std::string folder = zm::ToUTF8(projectFolder);
    std::string output;
    output.reserve(input.size());
    size_t start = 0;
    while (start < input.size())
    {
        size_t end = input.find('\n', start);
        std::string_view line(input.data() + start, (end == std::string::npos ? input.size() : end) - start);
        start = end == std::string::npos ? input.size() : end + 1;
        if (stripEngineInternalInformation && IsEngineInternalFrame(line))
            continue;
        std::string kept(line);
        size_t at = folder.empty() ? std::string::npos : kept.find("(at " + folder);
        if (at != std::string::npos)
            kept.erase(at + 4, folder.size());
        output += kept;
        output += '\n';
    }
    return zm::NewString(output.c_str());
}

ZM_BEGIN_CLASS(StackTraceUtility, ZentuEngineImage, "ZentuEngine", "StackTraceUtility")
    ZM_STATIC_FIELD(projectFolder, zm::FieldAttr::Private)
    ZM_METHOD(ExtractStackTrace, zm::MethodAttr::Public)
    ZM_METHOD(ExtractStringFromExceptionInternal, zm::MethodAttr::Assembly)
    ZM_METHOD(PostprocessStacktrace, zm::MethodAttr::Assembly)
    ZM_METHOD(SetProjectFolder, zm::MethodAttr::Assembly)
ZM_END_CLASS()
} // namespace ZentuEngine
