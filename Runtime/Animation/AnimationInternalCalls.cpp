/*
 * Serves the script calls on animation components and their states. Each entry point turns the
 * managed self into its native object, forwards the call and converts what comes back into
 * something a script can hold. Components are reached with ScriptingObjectToNative, states through
 * their scripting holder, so the two kinds of self cannot be swapped. States go back to scripts as
 * managed peers, clips as scripting wrappers. Building a state's peer is shared with the event
 * dispatch, which puts it in the event's script record.
 */
#include "Runtime/Animation/AnimationInternalCalls.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Mono/InternalCalls/InternalCallConventions.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingManager.h"

// Never raises for a null state, an absent scripting manager or an unknown managed class; the
// result is null in all three cases. The event dispatch relies on this, since it passes a null
// state for events the animator fires.
System::Object* GetAnimationStatePeer(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    ScriptingManager* manager = GetScriptingManagerOrNull();
    zm::ClassRecord* klass = manager != nullptr ? manager->GetCommonClasses().animationState : nullptr;
    return klass != nullptr ? GetOrCreateManagedPeer(state->GetScriptingHolder(), klass) : nullptr;
}

namespace
{
// The peer a script asked for; a state without its managed class is a broken engine assembly.
System::Object* AnimationStatePeer(AnimationState* state)
{
    System::Object* peer = GetAnimationStatePeer(state);
    // Only a real state without a peer is an error. A null state goes back as null, so a script
    // can test the result of a lookup that found nothing.
    if (state != nullptr && peer == nullptr)
        RaiseManagedException("System", "TypeLoadException",
                              "Unable to find type [ZentuEngine.dll]ZentuEngine.AnimationState");
    return peer;
}
} // namespace

System::Object* Animation_get_clip(System::Object* self)
{
    return GetOrCreateScriptingWrapper(ScriptingObjectToNative<Animation>(self).GetClip());
}

void Animation_set_clip(System::Object* self, System::Object* clip)
{
    Animation& animation = ScriptingObjectToNative<Animation>(self);
    Object* native = ScriptingArgumentToNative<Object>(clip);
    // The component takes the clip as an instance ID, so a null argument is passed on as 0.
    animation.SetClip(native != nullptr ? native->GetInstanceID() : 0);
}

void Animation_INTERNAL_CALL_Stop(System::Object* self)
{
    ScriptingObjectToNative<Animation>(self).Stop();
}

bool Animation_get_isPlaying(System::Object* self)
{
    return ScriptingObjectToNative<Animation>(self).IsPlaying();
}

bool Animation_Play(System::Object* self, System::String* animation, int32_t mode)
{
    Animation& component = ScriptingObjectToNative<Animation>(self);
    // The temporary UTF-8 string lives until the end of the full statement, so the pointer stays
    // valid for the whole call.
    component.PlayByName(ScriptingStringArgumentToUTF8(animation).c_str(), mode);
    return true;
}

void Animation_CrossFade(System::Object* self, System::String* animation, float fadeLength, int32_t mode)
{
    Animation& component = ScriptingObjectToNative<Animation>(self);
    component.CrossFadeByName(ScriptingStringArgumentToUTF8(animation).c_str(), fadeLength, mode);
}

System::Object* Animation_PlayQueued(System::Object* self, System::String* animation, int32_t queue, int32_t mode)
{
    Animation& component = ScriptingObjectToNative<Animation>(self);
    // Declared outside the block so that it outlives the name. The block releases the UTF-8 copy
    // before AnimationStatePeer runs, which may raise a managed exception, so no native string is
    // alive at that point.
    AnimationState* clone;
    {
        const EngineString name = ScriptingStringArgumentToUTF8(animation);
        clone = component.PlayQueuedByName(name.c_str(), queue, mode, 0.0f);
    }
    return AnimationStatePeer(clone);
}

bool Animation_PlayDefaultAnimation(System::Object* self, int32_t mode)
{
    return ScriptingObjectToNative<Animation>(self).PlayDefaultClip(mode);
}

System::Object* Animation_GetState(System::Object* self, System::String* name)
{
    Animation& component = ScriptingObjectToNative<Animation>(self);
    // The name is released before the peer is built, as in Animation_PlayQueued.
    AnimationState* state;
    {
        const EngineString text = ScriptingStringArgumentToUTF8(name);
        state = component.GetState(text.c_str());
    }
    return AnimationStatePeer(state);
}

System::Object* Animation_GetStateAtIndex(System::Object* self, int32_t index)
{
    Animation& component = ScriptingObjectToNative<Animation>(self);
    AnimationState* state = component.GetStateAtIndex(index);
    // Here a null state means a bad index and raises, whereas Animation_GetState hands null back
    // to the script.
    if (state == nullptr)
        RaiseZentuException("Animation State out of bounds!");
    return AnimationStatePeer(state);
}

int32_t Animation_GetStateCount(System::Object* self)
{
    return ScriptingObjectToNative<Animation>(self).GetStateCount();
}

void Animation_set_cullingType(System::Object* self, int32_t type)
{
    ScriptingObjectToNative<Animation>(self).SetCullingType(type);
}

void AnimationState_set_wrapMode(System::Object* self, int32_t mode)
{
    // The cast keeps the bits and checks no range: a mode of -1 reaches the state as 4294967295.
    ScriptingHolderGetRef<AnimationState>(self).SetWrapMode(uint32_t(mode));
}

void AnimationState_set_time(System::Object* self, float time)
{
    ScriptingHolderGetRef<AnimationState>(self).SetTime(time);
}

float AnimationState_get_normalizedTime(System::Object* self)
{
    return ScriptingHolderGetRef<AnimationState>(self).GetNormalizedTime();
}

void AnimationState_set_speed(System::Object* self, float speed)
{
    ScriptingHolderGetRef<AnimationState>(self).SetSpeed(speed);
}

float AnimationState_get_length(System::Object* self)
{
    return ScriptingHolderGetRef<AnimationState>(self).GetLength();
}

System::Object* AnimationState_get_clip(System::Object* self)
{
    // The clip is an engine object with a wrapper of its own, so it does not go through the peer
    // path that states use.
    return GetOrCreateScriptingWrapper(ScriptingHolderGetRef<AnimationState>(self).GetClip());
}

System::String* AnimationState_get_name(System::Object* self)
{
    // The characters are only borrowed from the state's name; the script receives a managed string
    // built from them.
    return CreateScriptingString(ScriptingHolderGetRef<AnimationState>(self).GetName().c_str());
}
