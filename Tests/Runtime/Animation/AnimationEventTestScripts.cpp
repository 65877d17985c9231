/*
 * Script classes whose methods serve as targets for animation events. A called method adds a line
 * with its name and, for most arguments, the value to the list behind EventJournal(), so a test
 * can compare what was called, with what and in which order; Tally only adds to a sum. The ZM_
 * blocks after the methods describe each class to the managed runtime, and a method has to be
 * listed there as well as defined. StateHandler also changes the animation state that sent the
 * event.
 */
#include "Tests/Runtime/Animation/AnimationEventTestScripts.h"

#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/StackTrace.h"

ZM_DEFINE_IMAGE(AnimationTestScriptsImage, "AnimationTestScripts");

std::vector<std::string>& EventJournal()
{
    // Created on first use, so it's ready whatever the order of static initialisation. It lives
    // for the whole program, and callers get the list itself, so they can empty it between tests.
    static std::vector<std::string> journal;
    return journal;
}

namespace
{
void Journal(const std::string& text)
{
    EventJournal().push_back(text);
}
} // namespace

ZM_DEFINE_ENUM(DiveDepth, AnimationTestScriptsImage, "", "DiveDepth")

bool OneStepRoutine::MoveNext()
{
    ZM_FRAME();
    Journal("Routine.step");
    // False on the first call ends the routine after a single step.
    return false;
}

ZM_BEGIN_CLASS(OneStepRoutine, AnimationTestScriptsImage, "", "OneStepRoutine")
ZM_IMPLEMENTS(System::Collections::IEnumerator)
ZM_METHOD(MoveNext, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(get_Current, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_METHOD(Reset, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
ZM_END_CLASS()

void EventReceiver::Plain()
{
    ZM_FRAME();
    Journal("Plain");
}

void EventReceiver::TakeFloat(float value)
{
    ZM_FRAME();
    // std::to_string writes six decimals, so 1.5 is journaled as "TakeFloat 1.500000".
    Journal("TakeFloat " + std::to_string(value));
}

void EventReceiver::TakeInt(int32_t value)
{
    ZM_FRAME();
    Journal("TakeInt " + std::to_string(value));
}

void EventReceiver::TakeText(System::String* value)
{
    ZM_FRAME();
    Journal("TakeText " + zm::ToUTF8(value));
}

void EventReceiver::TakeEvent(ZentuEngine::AnimationEvent* value)
{
    ZM_FRAME();
    // Fields are separated by single spaces, so an empty text leaves two spaces in a row.
    Journal("TakeEvent " + std::to_string(value->time) + " " + zm::ToUTF8(value->functionName) + " " +
            zm::ToUTF8(value->stringParameter) + " " + std::to_string(value->intParameter) + " " +
            std::to_string(value->messageOptions) + " " + std::to_string(value->source));
}

void EventReceiver::TakeObject(ZentuEngine::Object* value)
{
    ZM_FRAME();
    // Null is a valid argument here and gets its own line.
    Journal(std::string("TakeObject ") + (value ? "object" : "null"));
}

void EventReceiver::TakeDepth(DiveDepth value)
{
    ZM_FRAME();
    Journal("TakeDepth " + std::to_string(int32_t(value)));
}

void EventReceiver::TakeTwo(int32_t, float)
{
    ZM_FRAME();
    // The text differs from that of OtherReceiver::TakeTwo, which shows whose method ran.
    Journal("TakeTwo two");
}

void EventReceiver::TakeAnything(System::Object*)
{
    ZM_FRAME();
    Journal("TakeAnything");
}

void EventReceiver::Fail()
{
    ZM_FRAME();
    // Journaled before the raise, because nothing after it in this method runs.
    Journal("Fail");
    zm::RaiseException("System", "InvalidOperationException", "the fin snapped");
}

System::Collections::IEnumerator* EventReceiver::Routine()
{
    ZM_FRAME();
    // Marks the call itself; "Routine.step" follows only once something advances the returned
    // enumerator.
    Journal("Routine");
    return reinterpret_cast<System::Collections::IEnumerator*>(zm::New<OneStepRoutine>());
}

// One sum for all receivers. Nothing here resets it, so a test has to set its own starting value.
float EventReceiver::s_Tally;

void EventReceiver::Tally(float value)
{
    ZM_FRAME();
    // Leaves the journal alone, so that many calls don't build strings or grow the list.
    s_Tally += value;
}

ZM_BEGIN_CLASS(EventReceiver, AnimationTestScriptsImage, "", "EventReceiver")
ZM_METHOD(Plain, zm::MethodAttr::Public)
ZM_METHOD(TakeFloat, zm::MethodAttr::Public)
ZM_METHOD(TakeInt, zm::MethodAttr::Public)
ZM_METHOD(TakeText, zm::MethodAttr::Public)
ZM_METHOD(TakeEvent, zm::MethodAttr::Public)
ZM_METHOD(TakeObject, zm::MethodAttr::Public)
ZM_METHOD(TakeDepth, zm::MethodAttr::Public)
ZM_METHOD(TakeTwo, zm::MethodAttr::Public)
ZM_METHOD(TakeAnything, zm::MethodAttr::Public)
ZM_METHOD(Fail, zm::MethodAttr::Public)
ZM_METHOD(Routine, zm::MethodAttr::Public)
ZM_METHOD(Tally, zm::MethodAttr::Public)
ZM_END_CLASS()

void OtherReceiver::TakeTwo()
{
    // Shares its name with EventReceiver::TakeTwo but takes no parameters.
    ZM_FRAME();
    Journal("Other.TakeTwo");
}

void OtherReceiver::Fail()
{
    ZM_FRAME();
    // Unlike EventReceiver::Fail, this one returns normally.
    Journal("Other.Fail");
}

ZM_BEGIN_CLASS(OtherReceiver, AnimationTestScriptsImage, "", "OtherReceiver")
ZM_METHOD(TakeTwo, zm::MethodAttr::Public)
ZM_METHOD(Fail, zm::MethodAttr::Public)
ZM_END_CLASS()

ZM_BEGIN_CLASS(AnimatedFieldsScript, AnimationTestScriptsImage, "", "AnimatedFieldsScript")
ZM_FIELD(speed, zm::FieldAttr::Public)
ZM_FIELD(sprinting, zm::FieldAttr::Public)
ZM_FIELD(laps, zm::FieldAttr::Public)
ZM_FIELD(target, zm::FieldAttr::Public)
ZM_FIELD(buddy, zm::FieldAttr::Public)
ZM_END_CLASS()

void StateHandler::Note(ZentuEngine::AnimationEvent* event)
{
    ZM_FRAME();
    Journal("Note " + std::to_string(zm::NotNull(event)->get_time()));
}

void StateHandler::Rewind(ZentuEngine::AnimationEvent* event)
{
    ZM_FRAME();
    Journal("Rewind " + std::to_string(zm::NotNull(event)->get_time()));
    // The event's float is the new time. The event itself was already checked for null in the line
    // above, so only the state needs a check here.
    zm::NotNull(event->get_animationState())->set_time(event->get_floatParameter());
}

void StateHandler::Reverse(ZentuEngine::AnimationEvent* event)
{
    ZM_FRAME();
    Journal("Reverse " + std::to_string(zm::NotNull(event)->get_time()));
    // The float becomes the speed as it is; the sign isn't flipped here, so an event meant to turn
    // the playback has to carry a negative value.
    zm::NotNull(event->get_animationState())->set_speed(event->get_floatParameter());
}

ZM_BEGIN_CLASS(StateHandler, AnimationTestScriptsImage, "", "StateHandler")
ZM_METHOD(Note, zm::MethodAttr::Public)
ZM_METHOD(Rewind, zm::MethodAttr::Public)
ZM_METHOD(Reverse, zm::MethodAttr::Public)
ZM_END_CLASS()
