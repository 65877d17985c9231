/*
 * Streams a clip event field by field and picks the events that one playback step passes. The
 * range walk keeps no state between calls: the caller hands over the old and new clip time with
 * the direction, and the order of the two times tells a plain step from one that wrapped round the
 * clip's end.
 */
#include "Runtime/Animation/AnimationEvent.h"

#include "Runtime/Serialization/TransferKindsAll.h"

template <class TransferFunction>
void AnimationEvent::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::kIsRemapping)
    {
        transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
        return;
    }
    transfer.Transfer(time, "time");
    transfer.Transfer(functionName, "functionName");
    transfer.Transfer(data, "data");
    transfer.Transfer(objectReferenceParameter, "objectReferenceParameter");
    transfer.Transfer(floatParameter, "floatParameter");
    transfer.Transfer(intParameter, "intParameter");
    transfer.Transfer(messageOptions, "messageOptions");
}

ZENTU_INSTANTIATE_TRANSFER(AnimationEvent)

void VisitAnimationEventsInRange(AnimationEvent* events, size_t count, bool backward, float from, float to,
                                 void (*visit)(AnimationEvent& event, void* userData), void* userData)
{
    // Without this return, equal times would be taken for a wrap, and a standing clip would fire
    // every event except those exactly on that time.
    if (from == to)
        return;
    if (!backward)
    {
        if (from < to)
        {
            for (size_t i = 0; i < count; ++i)
            {
                // The start is open because the step that ended there already fired it: going 0.2
                // to 0.5 skips an event at 0.2 and fires one at 0.5.
                if (events[i].time > from && events[i].time <= to)
                    visit(events[i], userData);
                // Stopping here relies on ascending times; the wrapped loops test every event
                // instead.
                if (events[i].time > to)
                    break;
            }
            return;
        }
        // Wrapped: the rest of this pass, then the start of the next.
        for (size_t i = 0; i < count; ++i)
            if (events[i].time > from)
                visit(events[i], userData);
        // From 0.9 to 0.1, an event at 0.95 fires in the loop above and one at 0.05 here.
        for (size_t i = 0; i < count; ++i)
            if (events[i].time < to)
                visit(events[i], userData);
        return;
    }
    if (to < from)
    {
        // The test comes before the decrement, so the unsigned index runs from count - 1 down to
        // 0, and an empty list is never entered.
        for (size_t i = count; i-- > 0;)
        {
            if (events[i].time >= to && events[i].time < from)
                visit(events[i], userData);
            if (events[i].time <= to)
                break;
        }
        return;
    }
    for (size_t i = count; i-- > 0;)
        if (events[i].time < from)
            visit(events[i], userData);
    for (size_t i = count; i-- > 0;)
        if (events[i].time > to)
            visit(events[i], userData);
}
