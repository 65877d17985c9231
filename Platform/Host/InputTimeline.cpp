/*
 * Turns the text of an input timeline into events sorted by frame and hands them out as the run
 * reaches those frames. Load reads a file and passes its contents to Parse, which gives each
 * meaningful line to ParseLine and keeps those that succeed. ParseLine is steered by a table with
 * one row per event kind, so a kind's argument layout is stated there and special checks follow in
 * code. TakeEventsForFrame moves a cursor through the sorted list, so parsing has to come before
 * the first take.
 */
#include "Platform/Host/InputTimeline.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>

#include "Runtime/Core/Utilities/Logging.h"

namespace host
{
namespace
{
// One row describes how a line continues after its kind: an optional word, then a fixed count of
// numbers, then either free text or nothing. For "@5 touch began 1 10 20" the word is "began" and
// the numbers are 1, 10 and 20.
struct KindInfo
{
    const char* name;
    HostEventKind kind;
    int numbers;    // numeric arguments after the sub-kind
    bool hasWord;   // a sub-kind word comes first
    bool restIsText; // the rest of the line is free text (may be empty only where noted)
};

// A new kind needs a row here, and a check in ParseLine if its word or numbers are restricted. The
// index checks there read numbers[0], so the kinds they name must keep a count of at least 1.
const KindInfo kKinds[] = {
    {"touch", HostEventKind::kTouch, 3, true, false},
    {"accel", HostEventKind::kAcceleration, 3, false, false},
    {"axis", HostEventKind::kControllerAxis, 3, false, false},
    {"button", HostEventKind::kControllerButton, 1, true, false},
    {"rotate", HostEventKind::kRotate, 1, false, false},
    {"resize", HostEventKind::kResize, 2, false, false},
    {"resign", HostEventKind::kResignActive, 0, false, false},
    {"become", HostEventKind::kBecomeActive, 0, false, false},
    {"background", HostEventKind::kEnterBackground, 0, false, false},
    {"foreground", HostEventKind::kEnterForeground, 0, false, false},
    {"terminate", HostEventKind::kTerminate, 0, false, false},
    {"memwarning", HostEventKind::kMemoryWarning, 0, false, false},
    {"key", HostEventKind::kKeyboardText, 0, false, true},
    {"keypress", HostEventKind::kKeyboardKey, 0, true, false},
    {"pad-connect", HostEventKind::kGamepadConnect, 1, true, false},
    {"pad-disconnect", HostEventKind::kGamepadDisconnect, 1, false, false},
    {"pad", HostEventKind::kGamepadElement, 2, true, false},
    {"screen-connect", HostEventKind::kScreenConnect, 2, false, false},
    {"screen-disconnect", HostEventKind::kScreenDisconnect, 1, false, false},
    {"notification", HostEventKind::kNotification, 0, true, true},
    {"openurl", HostEventKind::kOpenURL, 0, false, true},
    {"gameservice", HostEventKind::kGameService, 0, false, true},
    {"ad", HostEventKind::kAd, 0, true, false},
    {"quit", HostEventKind::kQuit, 0, false, false},
};

const char* const kTouchPhases[] = {"began", "moved", "stationary", "ended", "cancelled"};
const char* const kKeyPresses[] = {"return", "escape", "left",   "right",  "up",     "down",
                                  "home",   "end",    "pageup", "pagedown", "insert", "delete", "backspace"};
const char* const kGamepadProfiles[] = {"extended", "standard"};
const char* const kGamepadElements[] = {"left-x", "left-y", "right-x", "right-y", "dpad-x", "dpad-y", "up",
                                        "right", "down", "left", "a", "b", "x", "y", "l1", "r1", "l2", "r2",
                                        "pause"};
const char* const kAdEvents[] = {"banner-loaded", "banner-clicked", "banner-failed", "interstitial-loaded"};

// The array size is deduced, so the word lists can grow without a separate count. The comparison
// is by content and case-sensitive.
template <size_t N>
bool OneOf(const std::string& word, const char* const (&words)[N])
{
    return std::find(std::begin(words), std::end(words), word) != std::end(words);
}

bool ParseTimelineNumber(const std::string& text, double& out)
{
    char* end = nullptr;
    // strtod sets errno on a range error but does not clear it on success, so an old value would
    // reject a good number.
    errno = 0;
    out = std::strtod(text.c_str(), &end);
    // The whole word must be consumed: "12x" stops at the x and fails, an empty word converts
    // nothing, and "nan" or "inf" parse but are not finite.
    return errno == 0 && end != text.c_str() && *end == 0 && std::isfinite(out);
}

std::string Trimmed(const std::string& text)
{
    // The carriage return is included so that files with Windows line endings read the same.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return "";
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

// Reads one line into event; false with the reason when the line is not an event.
bool ParseLine(const std::string& line, HostEvent& event, std::string& reason)
{
    std::istringstream words(line);
    std::string frameWord, kindWord;
    words >> frameWord >> kindWord;
    double frame = 0;
    // The frame goes through a double, so "@1e3" means 1000 while "@1.5" fails the floor test. The
    // 1e15 ceiling stays below 2^53, where doubles still hold every whole number, and makes the
    // cast to int64_t fit.
    if (frameWord.size() < 2 || frameWord[0] != '@' || !ParseTimelineNumber(frameWord.substr(1), frame) || frame < 0 ||
        frame != std::floor(frame) || frame > 1e15)
    {
        reason = "an event starts with @FRAME (a whole number from 0), not \"" + frameWord + "\"";
        return false;
    }
    event.frame = int64_t(frame);
    const KindInfo* info = nullptr;
    for (const KindInfo& candidate : kKinds)
        if (kindWord == candidate.name)
            info = &candidate;
    if (info == nullptr)
    {
        reason = kindWord.empty() ? "the event has no kind" : "unknown event kind \"" + kindWord + "\"";
        return false;
    }
    event.kind = info->kind;
    // The word is extracted only for kinds that have one; otherwise the next word stays in the
    // stream for the numbers or the text.
    if (info->hasWord && !(words >> event.word))
    {
        reason = std::string(info->name) + " needs its kind of event";
        return false;
    }
    // Words of the other kinds pass unchecked, so a button accepts any name.
    if ((info->kind == HostEventKind::kTouch && !OneOf(event.word, kTouchPhases)) ||
        (info->kind == HostEventKind::kAd && !OneOf(event.word, kAdEvents)) ||
        (info->kind == HostEventKind::kKeyboardKey && !OneOf(event.word, kKeyPresses)) ||
        (info->kind == HostEventKind::kGamepadConnect && !OneOf(event.word, kGamepadProfiles)) ||
        (info->kind == HostEventKind::kGamepadElement && !OneOf(event.word, kGamepadElements)) ||
        (info->kind == HostEventKind::kNotification && event.word != "local" && event.word != "remote"))
    {
        reason = "unknown " + std::string(info->name) + " event \"" + event.word + "\"";
        return false;
    }
    for (int i = 0; i < info->numbers; ++i)
    {
        std::string word;
        double value = 0;
        if (!(words >> word) || !ParseTimelineNumber(word, value))
        {
            reason = std::string(info->name) + " needs " + std::to_string(info->numbers) + " numbers";
            return false;
        }
        event.numbers.push_back(value);
    }
    // numbers[0] exists here because the loop above returned early unless it stored the full
    // count.
    if (info->kind == HostEventKind::kControllerButton && event.numbers[0] != 0 && event.numbers[0] != 1)
    {
        reason = "button takes 1 (pressed) or 0 (released)";
        return false;
    }
    if ((info->kind == HostEventKind::kGamepadConnect || info->kind == HostEventKind::kGamepadDisconnect ||
         info->kind == HostEventKind::kGamepadElement) &&
        (event.numbers[0] < 0 || event.numbers[0] > 15 || event.numbers[0] != std::floor(event.numbers[0])))
    {
        reason = std::string(info->name) + " takes a controller index from 0 to 15";
        return false;
    }
    if (info->kind == HostEventKind::kRotate && (event.numbers[0] < 1 || event.numbers[0] > 4))
    {
        reason = "rotate takes an orientation from 1 to 4";
        return false;
    }
    std::string rest;
    // Reads on from the last extracted word, so spaces inside the text survive: "@3 key a  b"
    // keeps both between the letters, while Trimmed removes the outer ones.
    std::getline(words, rest);
    rest = Trimmed(rest);
    if (!info->restIsText)
    {
        if (!rest.empty())
        {
            reason = std::string(info->name) + " takes no more arguments, not \"" + rest + "\"";
            return false;
        }
        return true;
    }
    if (info->kind == HostEventKind::kOpenURL)
    {
        if (rest.empty())
        {
            reason = "openurl needs a URL";
            return false;
        }
        // The first blank ends the URL and what follows is the source. Without a blank, space is
        // npos and substr takes the whole rest.
        const size_t space = rest.find_first_of(" \t");
        event.text = rest.substr(0, space);
        event.text2 = space == std::string::npos ? "" : Trimmed(rest.substr(space));
        return true;
    }
    event.text = rest;
    return true;
}
} // namespace

int InputTimeline::Parse(const std::string& contents, const std::string& fileName)
{
    std::istringstream lines(contents);
    std::string line;
    int number = 0;
    int skipped = 0;
    while (std::getline(lines, line))
    {
        // Counted before blank and comment lines are dropped, so the number logged matches the
        // file.
        ++number;
        const std::string trimmed = Trimmed(line);
        if (trimmed.empty() || trimmed[0] == '#')
            continue;
        // A fresh event for each line, because ParseLine fills it step by step and may fail
        // halfway.
        HostEvent event;
        event.line = number;
        std::string reason;
        if (!ParseLine(trimmed, event, reason))
        {
            PrintErrorToConsole("%s:%d: %s; the line is skipped\n", fileName.c_str(), number, reason.c_str());
            ++skipped;
            continue;
        }
        m_Events.push_back(std::move(event));
    }
    // Stability keeps file order within a frame: lines for frames 5, 2, 5 come out as 2, then the
    // two 5s as written.
    std::stable_sort(m_Events.begin(), m_Events.end(),
                     [](const HostEvent& a, const HostEvent& b) { return a.frame < b.frame; });
    // Events are appended to those of earlier calls, and the cursor returns to the start of the
    // merged list, including events already taken.
    m_Next = 0;
    return skipped;
}

bool InputTimeline::Load(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        PrintErrorToConsole("%s: the input timeline cannot be opened\n", path.c_str());
        return false;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string contents((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Parse(contents, path);
    // Skipped lines do not count as failure; their number is dropped here, so call Parse directly
    // to learn it.
    return true;
}

// Frames are expected to rise from call to call. With events at 0, 3 and 3, asking for 2 yields
// the first, asking for 3 the other two, and asking for 3 again nothing.
std::vector<HostEvent> InputTimeline::TakeEventsForFrame(int64_t frame)
{
    std::vector<HostEvent> events;
    // Events of frames already passed (the run started late, or a frame was skipped) come now.
    while (m_Next < m_Events.size() && m_Events[m_Next].frame <= frame)
        events.push_back(m_Events[m_Next++]);
    return events;
}

bool InputTimeline::HasEventsAfter(int64_t frame) const
{
    // The list is sorted, so its last element has the highest frame. With a last event at 10 the
    // answer for 9 is true until that event is taken, and for 10 it is false.
    return !m_Events.empty() && m_Events.back().frame > frame && m_Next < m_Events.size();
}
} // namespace host
