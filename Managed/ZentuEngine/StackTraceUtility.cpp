/*
 * Turns call stacks and exceptions into trace text, one frame a line, and tidies trace text for
 * display. Captured frames go through FormatStackTrace; the exception path puts the traces of the
 * whole inner-exception chain before the current stack. PostprocessStacktrace works on text alone
 * and recognizes engine frames by the namespace, class and method layout that AppendFrame writes,
 * so the two have to change together. Text is built as UTF-8 in std::string and made a managed
 * string at the end. The shared state is projectFolder, read anew by each formatting or
 * post-processing call.
 */
#include "Managed/ZentuEngine/StackTraceUtility.h"

#include <charconv>
#include <string_view>

#include "Managed/ZentuEngine/ZentuEngineImage.h"

namespace ZentuEngine
{
// Removed from the front of a frame's file by AppendFrame, but wherever it occurs in a line by
// AppendNormalizedLine. When empty, both leave the paths whole.
System::String* StackTraceUtility::projectFolder;

namespace
{
// The texts of a trace line.
constexpr std::string_view kNamespaceSeparator = ".";
constexpr std::string_view kClassMethodSeparator = ":";
constexpr std::string_view kOpenBracket = " (";
constexpr std::string_view kParameterSeparator = ",";
constexpr std::string_view kCloseBracket = ")";
constexpr std::string_view kLocationPrefix = " (at ";
constexpr std::string_view kLineTerminator = "\n";
// The by-name invoke's frames show no location: their source is the engine's trampoline.
constexpr std::string_view kNoLocationNamespace = "ZentuEngine";
constexpr std::string_view kNoLocationClass = "SetupCoroutine";
// An initial reservation, not a limit: longer traces grow past it.
constexpr size_t kTraceCapacity = 255;

// The texts of an exception's message and trace.
constexpr std::string_view kMessageSeparator = ": ";
constexpr std::string_view kRethrowPrefix = "Rethrow as ";
constexpr size_t kExceptionTraceCapacity = 512;
constexpr const char* kNullExceptionText = "An exception object is required.";
constexpr const char* kNotAnExceptionText = "The object is not an exception.";

// The texts of post-processing. Runtime-internal lines from any source begin with the skip prefix or
// hold one of the skip markers; traces of other formats put "at " before a frame, " [0x...]" after it
// and " src:" before its location.
constexpr std::string_view kSkipPrefix = "(runtime frame)";
constexpr std::string_view kSkipMarkers[] = {"(runtime invoke)", "(native transition)", "(frame omitted)"};
// Has to equal what AppendFrame writes for that class (namespace, dot, class, colon), or stripping
// no longer stops there.
constexpr std::string_view kStopPrefix = "ZentuEngine.SetupCoroutine:";
constexpr std::string_view kCutMarker = kLocationPrefix;
constexpr std::string_view kNoteOpen = "[";
constexpr std::string_view kNoteClose = "]";
constexpr std::string_view kFramePrefix = "at ";
constexpr std::string_view kOffsetMarker = " [0x";
constexpr std::string_view kRemovalText = " (no source)";
constexpr std::string_view kFileMarker = " src:";
static_assert(kFramePrefix.size() == 3 && kFileMarker.size() == 5);
// The frames through which the engine logs: only the one nearest the script is worth showing.
constexpr std::string_view kEngineLogFramePrefixes[] = {
    "ZentuEngine.Debug:",
    "ZentuEngine.StackTraceUtility:",
    "ZentuEngine.UnhandledExceptionHandler:",
    "ZentuEngine.Application:CallLogCallback",
    "ZentuEngine.MonoBehaviour:print",
    "ZentuEngine.Assertions.Assert:",
};

// Recurses through the element classes and adds the brackets on the way out; the by-reference mark
// comes last. A by-reference array of Int32 arrays gives "Int32[][]&".
void AppendParameterTypeName(std::string& out, const zm::TypeRecord* type)
{
    const zm::ClassRecord* klass = type->klass;
    if (zm::IsArrayClass(klass))
    {
        AppendParameterTypeName(out, &klass->elementClass->byValue);
        out += "[]";
    }
    else
        out += klass->name;
    if (type->byRef)
        out += '&';
}

bool ShowsLocation(const zm::StackFrameInfo& frame)
{
    return frame.file != nullptr &&
           !(frame.klass->name == kNoLocationClass && frame.klass->namespaze == kNoLocationNamespace);
}

// Writes, for example, "Game.Player:Hit (Int32,String) (at Assets/Player.cs:12)". A class without
// a namespace starts at its own name, with no leading dot.
void AppendFrame(std::string& out, const zm::StackFrameInfo& frame, std::string_view folder)
{
    if (frame.klass->namespaze[0] != '\0')
        out.append(frame.klass->namespaze).append(kNamespaceSeparator);
    out.append(frame.klass->name).append(kClassMethodSeparator).append(frame.methodName).append(kOpenBracket);
    // A frame may carry only the method's name; the method is then looked up by it. If that finds
    // nothing, the parentheses stay empty and the line is still written.
    const zm::MethodRecord* method = frame.method ? frame.method : zm::FindMethod(frame.klass, frame.methodName, -1);
    for (uint32_t p = 0; method != nullptr && p < method->parameterCount; ++p)
    {
        if (p > 0)
            out.append(kParameterSeparator);
        AppendParameterTypeName(out, method->parameterTypes[p]);
    }
    out.append(kCloseBracket);
    if (ShowsLocation(frame))
    {
        std::string_view file = frame.file;
        if (!folder.empty() && file.starts_with(folder))
            file.remove_prefix(folder.size());
        char number[16];
        char* end = std::to_chars(number, number + sizeof(number), frame.line).ptr;
        out.append(kLocationPrefix).append(file).append(kClassMethodSeparator).append(number, size_t(end - number));
        out.append(kCloseBracket);
    }
    out.append(kLineTerminator);
}

// The calling thread's stack without the caller's own frame, formatted.
void AppendCurrentStack(std::string& out)
{
    zm::StackFrameInfo frames[zm::kMaxShadowFrames];
    // The skip count of 1 drops the frame that the calling method opened with ZM_FRAME. This
    // helper opens none; if it did, the count would no longer fit.
    const int count = zm::CaptureStackFrames(frames, zm::kMaxShadowFrames, 1);
    StackTraceUtility::FormatStackTrace(frames, count, out);
}

// A managed string of the UTF-8 text; ASCII, nearly always the case, widens in one pass.
System::String* TraceString(const std::string& text)
{
    System::String* string = zm::NewStringOfLength(int32_t(text.size()));
    char16_t* units = string->Chars();
    // Collects the bits of all bytes: 0x80 or more means that some byte is not ASCII. The widened
    // string is then dropped and the text decoded, since one character may take several UTF-8
    // bytes and even the length would be wrong.
    unsigned char any = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        any |= static_cast<unsigned char>(text[i]);
        units[i] = static_cast<unsigned char>(text[i]);
    }
    return any < 0x80 ? string : zm::NewString(text.data(), text.size());
}

std::string ExceptionTypeName(System::Object* object)
{
    // The name has to be given back through FreeRuntimeText, so it is copied first.
    char* name = zm::TypeFullName(&object->GetClass()->byValue);
    std::string text = name;
    zm::FreeRuntimeText(name);
    return text;
}

// Returns a view into the argument, so the caller's text has to outlive it. Blank text gives an
// empty view; without the early return, substr would throw on npos.
std::string_view TrimmedTraceLine(std::string_view text)
{
    constexpr std::string_view kSpace = " \t\n\v\f\r";
    const size_t first = text.find_first_not_of(kSpace);
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(kSpace) - first + 1);
}

// "Type" or "Type: message".
std::string ExceptionMessage(System::Exception* exception)
{
    std::string text = ExceptionTypeName(exception);
    const std::string message = zm::ToUTF8(exception->get_Message());
    if (!TrimmedTraceLine(message).empty())
        text.append(kMessageSeparator).append(message);
    return text;
}

// Matches from the start of the line. A prefix ending in a colon covers every method of that
// class; one with a method name also matches longer names that begin with it.
bool IsEngineLogFrame(std::string_view line)
{
    for (std::string_view prefix : kEngineLogFramePrefixes)
        if (line.starts_with(prefix))
            return true;
    return false;
}

bool HasSkipMarker(std::string_view line)
{
    for (std::string_view marker : kSkipMarkers)
        if (line.find(marker) != std::string_view::npos)
            return true;
    return false;
}

void EraseAll(std::string& text, size_t from, std::string_view part)
{
    // An empty part is found at every position and erasing it removes nothing, so the loop would
    // never end.
    if (part.empty())
        return;
    for (size_t at = text.find(part, from); at != std::string::npos; at = text.find(part, at))
        text.erase(at, part.size());
}

// Appends a kept line, the forms of other trace sources made like ours, and the terminator. The line
// is edited where it lands in the output: no copy of its own.
void AppendNormalizedLine(std::string& out, std::string_view line, std::string_view folder)
{
    if (line.starts_with(kFramePrefix))
        line.remove_prefix(kFramePrefix.size());
    // The searches below begin here, so earlier lines in the output stay as they are. With the
    // folder C:\p\, the line "at A.B () [0x1a] src:C:\p\s\x.cs:7" loses "at ", then " [0x1a]",
    // then the folder; the backslash turns and the marker is replaced, which leaves "A.B () (at
    // s/x.cs:7)".
    const size_t start = out.size();
    out.append(line);
    const size_t offset = out.find(kOffsetMarker, start);
    if (offset != std::string::npos)
    {
        // Without a closing bracket the offset stays in, rather than taking the rest of the line
        // with it.
        const size_t close = out.find(kNoteClose, offset + kOffsetMarker.size());
        if (close != std::string::npos)
            out.erase(offset, close + kNoteClose.size() - offset);
    }
    EraseAll(out, start, kRemovalText);
    // Runs before the backslashes turn, so the folder is compared with the separators the trace
    // came with.
    EraseAll(out, start, folder);
    for (size_t i = start; i < out.size(); ++i)
        if (out[i] == '\\')
            out[i] = '/';
    const size_t file = std::string_view(out).substr(start).rfind(kFileMarker);
    if (file != std::string::npos)
    {
        out.replace(start + file, kFileMarker.size(), kLocationPrefix);
        out.append(kCloseBracket);
    }
    out.append(kLineTerminator);
}

// The managed text in UTF-8. Traces are ASCII but for the odd path or name: those units narrow one by
// one, and only other text takes the full conversion.
std::string NarrowTrace(const System::String* text)
{
    if (text == nullptr)
        return {};
    const char16_t* units = text->Chars();
    const size_t length = size_t(text->Length());
    std::string narrow(length, '\0');
    char16_t any = 0;
    for (size_t i = 0; i < length; ++i)
    {
        any |= units[i];
        // Cuts off the high byte of a wider unit; the final test on the collected bits discards
        // such a result.
        narrow[i] = char(units[i]);
    }
    return any < 0x80 ? narrow : zm::ToUTF8(text);
}
} // namespace

void StackTraceUtility::FormatStackTrace(const zm::StackFrameInfo* frames, int count, std::string& out)
{
    const std::string folder = zm::ToUTF8(projectFolder);
    out.reserve(out.size() + kTraceCapacity);
    for (int i = 0; i < count; ++i)
        if (frames[i].klass != nullptr && frames[i].methodName != nullptr)
            AppendFrame(out, frames[i], folder);
}

System::String* StackTraceUtility::ExtractStackTrace()
{
    ZM_FRAME();
    std::string trace;
    AppendCurrentStack(trace);
    return TraceString(trace);
}

void StackTraceUtility::ExtractStringFromExceptionInternal(System::Object* exceptionObject, System::String*& message,
                                                           System::String*& stackTrace)
{
    ZM_FRAME();
    if (exceptionObject == nullptr)
        zm::RaiseException("System", "ArgumentException", "%s", kNullExceptionText);
    if (!zm::IsSubclassOf(exceptionObject->GetClass(), System::Exception::StaticClass()))
        zm::RaiseException("System", "ArgumentException", "%s", kNotAnExceptionText);
    auto* exception = static_cast<System::Exception*>(exceptionObject);
    // Used only to size the buffer: a trace of 300 units reserves 600 bytes, and an absent or
    // empty one reserves 512.
    const int32_t ownTraceLength = exception->get_StackTrace() ? exception->get_StackTrace()->Length() : 0;

    std::string trace;
    std::string innermostMessage;
    for (System::Exception* current = exception; current != nullptr; current = current->get_InnerException())
    {
        const std::string ownTrace = NarrowTrace(current->get_StackTrace());
        trace = trace.empty() ? ownTrace : ownTrace + std::string(kLineTerminator) + trace;
        innermostMessage = ExceptionMessage(current);
        if (current->get_InnerException() != nullptr)
            trace = std::string(kRethrowPrefix) + innermostMessage + std::string(kLineTerminator) + trace;
    }
    std::string text;
    text.reserve(ownTraceLength > 0 ? size_t(ownTraceLength) * 2 : kExceptionTraceCapacity);
    text.append(trace).append(kLineTerminator);
    // After the exceptions' traces come the frames active now, without this method's own.
    AppendCurrentStack(text);
    message = TraceString(innermostMessage);
    stackTrace = TraceString(text);
}

System::String* StackTraceUtility::ExtractStringFromException(System::Object* exception)
{
    ZM_FRAME();
    System::String* message = nullptr;
    System::String* trace = nullptr;
    ExtractStringFromExceptionInternal(exception, message, trace);
    std::string text = NarrowTrace(message);
    text.append(kLineTerminator).append(NarrowTrace(trace));
    return TraceString(text);
}

System::String* StackTraceUtility::PostprocessStacktrace(System::String* stackTrace, bool stripEngineInternalInformation)
{
    ZM_FRAME();
    if (stackTrace == nullptr)
        return zm::NewString("");
    const std::string input = NarrowTrace(stackTrace);
    const std::string folder = NarrowTrace(projectFolder);
    std::string output;
    output.reserve(input.size());
    std::string_view rest = input;
    while (!rest.empty())
    {
        const size_t end = rest.find('\n');
        // The views point into input, which therefore has to stay unchanged until the loop ends.
        const std::string_view part = TrimmedTraceLine(rest.substr(0, end));
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (part.empty() || part.starts_with(kSkipPrefix))
            continue;
        std::string_view kept = part;
        if (stripEngineInternalInformation)
        {
            // Drops this line and everything after it, not just the one frame.
            if (kept.starts_with(kStopPrefix))
                break;
            if (IsEngineLogFrame(kept))
            {
                const bool isLast = end == std::string_view::npos;
                // Of a run of engine log frames only the last stays, without its location. With
                // Debug:Log, MonoBehaviour:print and Player:Update in that order, Log is dropped,
                // print is kept up to " (at ", and Update keeps its location. Only the directly
                // following line is looked at, so a blank line ends a run.
                if (!isLast && IsEngineLogFrame(TrimmedTraceLine(rest.substr(0, rest.find('\n')))))
                    continue;
                // Without a location, find gives npos and substr keeps the full line.
                kept = kept.substr(0, kept.find(kCutMarker));
            }
        }
        // Tested after the cut, so a marker inside a removed location does not count.
        if (HasSkipMarker(kept))
            continue;
        if (stripEngineInternalInformation && kept.starts_with(kNoteOpen) && kept.ends_with(kNoteClose))
            continue;
        AppendNormalizedLine(output, kept, folder);
    }
    return TraceString(output);
}

ZM_BEGIN_CLASS(StackTraceUtility, ZentuEngineImage, "ZentuEngine", "StackTraceUtility")
    ZM_STATIC_FIELD(projectFolder, zm::FieldAttr::Private)
    ZM_METHOD(SetProjectFolder, zm::MethodAttr::Assembly)
    ZM_METHOD(ExtractStackTrace, zm::MethodAttr::Public)
    ZM_METHOD(ExtractStringFromExceptionInternal, zm::MethodAttr::Assembly)
    ZM_METHOD(ExtractStringFromException, zm::MethodAttr::Assembly)
    ZM_METHOD(PostprocessStacktrace, zm::MethodAttr::Assembly)
ZM_END_CLASS()
} // namespace ZentuEngine
