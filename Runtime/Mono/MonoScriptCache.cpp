/*
 * Builds, for a script class, a table of the managed methods the engine may call, and shares it by
 * reference count among its users. Acquiring hashes the class's full name, takes the matching
 * cache from the map or builds a new one, and counts the reference; releasing undoes this and
 * drops the map's entry once nobody else holds the cache. A build gathers the methods by name,
 * checks their signatures and leaves a slot empty when the method does not fit. Functions ending
 * in Locked expect the caller to hold s_CacheMutex.
 */
#include "Runtime/Mono/MonoScriptCache.h"

#include <cstring>
#include <map>
#include <string>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Utilities/Hashes.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/Messages.h"

namespace
{
// Error entries of the cache carry this mode and source, so that they can be told from others.
constexpr unsigned kScriptCacheLogMode = 0x804;
const char kScriptCacheSource[] = "Runtime/Mono/MonoScriptCache";
constexpr uint32_t kKeySeed = 0xD00DD00D;

// Says which signature a common entry accepts. The numbers beside the values are row indices of
// kCommonEntries, so they have to follow when a row moves.
enum EntryRule
{
    // No parameters and no IEnumerator as return type; a breach is logged.
    kRulePlain,
    kRuleStartOrMain,          // 4, 5: a coroutine version is dropped quietly
    // No parameters, but both a plain and an IEnumerator version are accepted.
    kRuleMayBeCoroutine,       // 10, 11
    kRuleRenderImage,          // 12
    kRuleSerializeNetworkView, // 16
    kRuleNetworkInstantiate,   // 17
    kRuleAudioFilterRead,      // 19
    kRuleStateMessage,         // 21-25
    kRuleStateMachineMessage   // 26, 27
};

struct CommonEntry
{
    const char* name;
    EntryRule rule;
};

// A row's index is its slot in the cache's method table, so the order must stay as readers of the
// table expect it. Start and Main have two rows each: a plain Start fills slots 4 and 10, while
// one returning IEnumerator fills slot 10 alone.
const CommonEntry kCommonEntries[kScriptCommonMethodCount] = {
    {"Update", kRulePlain},
    {"LateUpdate", kRulePlain},
    {"FixedUpdate", kRulePlain},
    {"Awake", kRulePlain},
    {"Start", kRuleStartOrMain},
    {"Main", kRuleStartOrMain},
    {"OnRenderObject", kRulePlain},
    {"OnEnable", kRulePlain},
    {"OnDisable", kRulePlain},
    {"OnDisableINTERNAL", kRulePlain},
    {"Start", kRuleMayBeCoroutine},
    {"Main", kRuleMayBeCoroutine},
    {"OnRenderImage", kRuleRenderImage},
    {"OnDrawGizmos", kRulePlain},
    {"OnGUI", kRulePlain},
    {"OnValidate", kRulePlain},
    {"OnSerializeNetworkView", kRuleSerializeNetworkView},
    {"OnNetworkInstantiate", kRuleNetworkInstantiate},
    {"OnDestroy", kRulePlain},
    {"OnAudioFilterRead", kRuleAudioFilterRead},
    {"OnDidApplyAnimationProperties", kRulePlain},
    {"OnStateEnter", kRuleStateMessage},
    {"OnStateExit", kRuleStateMessage},
    {"OnStateUpdate", kRuleStateMessage},
    {"OnStateMove", kRuleStateMessage},
    {"OnStateIK", kRuleStateMessage},
    {"OnStateMachineEnter", kRuleStateMachineMessage},
    {"OnStateMachineExit", kRuleStateMachineMessage},
};

typedef std::map<uint32_t, MonoScriptCache*> CacheMap;

// Guards the map and every build, retain and release: the loading thread resolves scripts too.
Mutex s_CacheMutex;
CacheMap* s_CacheMap;
// Counts cache objects, including those a hash collision keeps out of the map. It is atomic
// because GetLiveScriptCacheCount reads it without the mutex.
std::atomic<int> s_LiveCaches{0};
// The cache holds its serialization data as a bare pointer, so freeing it is left to this
// function.
FreeSerializationCommandCacheFunction s_FreeSerializationData;

CacheMap& Map()
{
    // Creation on first use is not guarded here, so the mutex must be held even for a mere lookup.
    if (s_CacheMap == nullptr)
        s_CacheMap = new CacheMap();
    return *s_CacheMap;
}

void LogCacheError(const EngineString& message, int scriptInstanceID)
{
    LogMessageWithSource(message.c_str(), 0, kScriptCacheSource, 0, kScriptCacheLogMode, scriptInstanceID);
}

// Null when there is no scripting manager yet; ScriptKindOf accepts that.
const CommonScriptingClasses* Common()
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? &manager->GetCommonClasses() : nullptr;
}

std::string NestedName(zm::ClassRecord* klass)
{
    std::string name = klass->name;
    // Goes outwards and prepends, so C inside B inside A gives "A+B+C". Nested classes with the
    // same short name therefore get different keys.
    for (zm::ClassRecord* outer = klass->declaringType; outer; outer = outer->declaringType)
        name = std::string(outer->name) + "+" + name;
    return name;
}

std::string KeyText(zm::ClassRecord* klass)
{
    // A fixed text without a colon cannot equal the key of a real class, which contains two
    // separators.
    if (klass == nullptr)
        return "ClassNotFound";
    // For assembly "Game", namespace "Demo" and class Inner nested in Outer the key text is
    // "Game:Demo:Outer+Inner".
    return std::string(GetScriptingClassAssemblyName(klass)) + ":" + klass->namespaze + ":" + NestedName(klass);
}

// Answers an empty string for null, so the result can be appended to a message without a test.
const char* ClassNameOrNull(zm::ClassRecord* klass)
{
    return klass ? klass->name : "";
}

zm::ClassRecord* ParameterClass(ScriptingMethodRef method, int index)
{
    const zm::TypeRecord* type = GetScriptingMethodParameterType(method, index);
    return type ? type->klass : nullptr;
}

bool ReturnsEnumerator(ScriptingMethodRef method, const CommonScriptingClasses& common)
{
    const zm::TypeRecord* type = GetScriptingMethodReturnType(method);
    // An exact comparison: a return type that merely implements IEnumerator does not count.
    // Testing type->klass first keeps a null class from matching a null systemIEnumerator.
    return type && type->klass && type->klass == common.systemIEnumerator;
}

// Accepts a method with exactly count parameters, each able to take the argument the engine
// passes. The first mismatch ends the check with one logged error that lists the whole expected
// signature.
bool ValidateMessageSignature(ScriptingMethodRef method, zm::ClassRecord* klass, zm::ClassRecord* const* expected,
                              int count, int scriptInstanceID, const CommonScriptingClasses& common)
{
    const char* methodName = GetScriptingMethodName(method);
    if (GetScriptingMethodParameterCount(method) != count)
    {
        EngineString head = FormatString("Script error (%s): %s.\n", klass->name, methodName);
        LogCacheError(FormatString("%sThe function must have exactly %i parameters.\n%s", head.c_str(), count,
                                   "The function will be ignored."),
                      scriptInstanceID);
        return false;
    }
    for (int i = 0; i < count; ++i)
    {
        zm::ClassRecord* parameter = ParameterClass(method, i);
        // The question is whether the expected class derives from the declared parameter, not the
        // reverse, so a script may declare a wider type. Where the expected class is null, only a
        // System.Object parameter passes.
        bool passes = parameter != nullptr && (parameter == common.systemObject ||
                                               (expected[i] && IsScriptingSubclassOf(expected[i], parameter)));
        if (passes)
            continue;
        EngineString message = FormatString("Script error(%s): %s.\n", klass->name, methodName);
        message += "The function parameters have to be of type: ";
        for (int j = 0; j < count; ++j)
        {
            if (j > 0)
                message += " and ";
            message += ClassNameOrNull(expected[j]);
        }
        message += ".\nThe function will be ignored.";
        LogCacheError(message, scriptInstanceID);
        return false;
    }
    return true;
}

// Only methods declared below StateMachineBehaviour count for the state messages.
ScriptingMethodRef StateMethod(const char* name, zm::ClassRecord* klass, int scriptInstanceID,
                               const CommonScriptingClasses& common, bool machineMessage)
{
    ScriptingMethodRef method = FindScriptingMethodBelowClass(name, klass, common.stateMachineBehaviour);
    if (!method)
        return method;
    int count = GetScriptingMethodParameterCount(method);
    zm::ClassRecord* const stateSignature[] = {common.animator, common.animatorStateInfo, common.systemInt32,
                                               common.animatorControllerPlayable};
    zm::ClassRecord* const machineSignature[] = {common.animator, common.systemInt32,
                                                 common.animatorControllerPlayable};
    const int longCount = machineMessage ? 3 : 4;
    // The last parameter is optional: a state message takes 3 or 4, a state machine message 2 or
    // 3. A method with another count is returned without the type check.
    if (count != longCount && count != longCount - 1)
        return method;
    // Only the first count elements are compared, so the short form needs no array of its own.
    // With three parameters OnStateEnter is checked against animator, state info and int.
    bool valid = ValidateMessageSignature(method, klass, machineMessage ? machineSignature : stateSignature, count,
                                          scriptInstanceID, common);
    return valid ? method : ScriptingMethodRef();
}

// Returns the method when it fits the rule of its row and an empty reference otherwise, which
// leaves the slot empty. The two state rules do not come through here; FillMethodTable sends them
// to StateMethod.
ScriptingMethodRef CheckCommonEntry(int entry, ScriptingMethodRef method, zm::ClassRecord* klass, int scriptInstanceID,
                                    const CommonScriptingClasses& common)
{
    const CommonEntry& info = kCommonEntries[entry];
    switch (info.rule)
    {
    case kRuleRenderImage:
    {
        zm::ClassRecord* const expected[] = {common.renderTexture, common.renderTexture};
        return ValidateMessageSignature(method, klass, expected, 2, scriptInstanceID, common) ? method
                                                                                              : ScriptingMethodRef();
    }
    case kRuleSerializeNetworkView:
    {
        zm::ClassRecord* const expected[] = {common.bitStream, common.networkMessageInfo};
        // A single parameter is checked against the bit stream alone. Other counts are checked
        // against the full pair, so a method with none or three is told that it needs exactly 2.
        int count = GetScriptingMethodParameterCount(method) == 1 ? 1 : 2;
        return ValidateMessageSignature(method, klass, expected, count, scriptInstanceID, common)
                   ? method
                   : ScriptingMethodRef();
    }
    case kRuleNetworkInstantiate:
    {
        zm::ClassRecord* const expected[] = {common.networkMessageInfo};
        return ValidateMessageSignature(method, klass, expected, 1, scriptInstanceID, common) ? method
                                                                                              : ScriptingMethodRef();
    }
    case kRuleAudioFilterRead:
    {
        // If the Single class was not found, the expected type is null and a float array parameter
        // is turned down.
        zm::ClassRecord* floatArray = common.systemSingle ? GetScriptingArrayClass(common.systemSingle, 1) : nullptr;
        zm::ClassRecord* const expected[] = {floatArray, common.systemInt32};
        return ValidateMessageSignature(method, klass, expected, 2, scriptInstanceID, common) ? method
                                                                                              : ScriptingMethodRef();
    }
    default:
        break;
    }
    // The plain, start-or-main and coroutine rules meet here, and none of them allows parameters.
    if (GetScriptingMethodParameterCount(method) > 0)
    {
        LogCacheError(FormatString("Script error (%s): %s() can not take parameters.", klass->name, info.name),
                      scriptInstanceID);
        return ScriptingMethodRef();
    }
    if (info.rule != kRuleMayBeCoroutine && ReturnsEnumerator(method, common))
    {
        // Start and Main stay silent because their second rows, 10 and 11, take the coroutine
        // version; an error here would report a valid script.
        if (info.rule != kRuleStartOrMain)
            LogCacheError(FormatString("Script error (%s): %s() can not be a coroutine.", klass->name, info.name),
                          scriptInstanceID);
        return ScriptingMethodRef();
    }
    return method;
}

// The native class ID a managed class stands for, through its nearest base that has one.
int ClassIDOfScriptingClass(zm::ClassRecord* klass)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    // Climbs from the class to its parents and stops at the first one in the manager's table.
    // Without a manager, or with no known ancestor, the result is -1; an ID of 0 counts as found.
    for (zm::ClassRecord* current = klass; manager && current; current = current->parent)
    {
        int classID = manager->FindClassIDForClass(current);
        if (classID >= 0)
            return classID;
    }
    return -1;
}

// Decides whether a script method can receive an engine message. One without parameters is
// accepted whatever the message carries; one with a single parameter must match the message's type
// code or its named script class. The rest are logged and give an empty reference.
ScriptingMethodRef CheckEngineMessage(const MessageIdentifier& message, ScriptingMethodRef method, int scriptInstanceID,
                                      const CommonScriptingClasses& common)
{
    EngineString head = FormatString("Script error: %s\n", message.messageName);
    const char* tail = "The message will be ignored.";
    int count = GetScriptingMethodParameterCount(method);
    if (count == 0)
        return method;
    if (count >= 2)
    {
        LogCacheError(head + "The message must have 0 or 1 parameters.\n" + tail, scriptInstanceID);
        return ScriptingMethodRef();
    }
    // Codes from 1 to 99999 are native class IDs, those from 100000 on are the special types
    // compared below, and 0 means the message carries nothing.
    const int type = message.parameterClassID;
    if (type == 0)
    {
        LogCacheError(head + "The message may not have any parameters.\n" + tail, scriptInstanceID);
        return ScriptingMethodRef();
    }
    zm::ClassRecord* parameter = ParameterClass(method, 0);
    const char* named = message.scriptParameterName;
    auto is = [&](zm::ClassRecord* klass) { return parameter != nullptr && parameter == klass; };
    // One match is enough. For a native class ID the parameter is mapped to its nearest native
    // class, which must derive from the message's class; the test for >= 0 keeps the -1 of an
    // unmapped class out of that comparison. Code 100003 accepts a parameter of whatever type.
    bool accepted = (named && parameter && common.engineImage &&
                     parameter == FindScriptingClassInImage(common.engineImage, "ZentuEngine", named)) ||
                    is(common.systemObject) || (type == 100007 && is(common.collision2D)) ||
                    (type == 100004 && is(common.collision)) ||
                    (type > 0 && type < 100000 && parameter != nullptr && ClassIDOfScriptingClass(parameter) >= 0 &&
                     IsDerivedFromClassID(ClassIDOfScriptingClass(parameter), type)) ||
                    type == 100003 || (is(common.systemBoolean) && type == 100001) ||
                    (is(common.systemInt32) && type == 100000) || (is(common.systemSingle) && type == 100002);
    if (accepted)
        return method;
    // Serves the error text only. Codes without a name here fall back to the script parameter name
    // and then to an empty string.
    const char* typeName = type == 100007                ? "Collision2D"
                           : type == 100004              ? "Collision"
                           : (type > 0 && type < 100000) ? ClassNameForID(type)
                                                         : (named ? named : "");
    LogCacheError(head + "This message parameter has to be of type: " + (typeName ? typeName : "") + "\n" + tail,
                  scriptInstanceID);
    return ScriptingMethodRef();
}

// Fills the table of a class that ScriptKindOf found usable, in two parts: the common entries
// first, then one slot per engine message. Message 3 is therefore at slot 28 + 3 = 31.
void FillMethodTable(MonoScriptCache& cache, int scriptInstanceID, const CommonScriptingClasses& common)
{
    MessageHandler* handler = GetMessageHandlerTable();
    const int messageCount = handler ? handler->MessageCount() : 0;
    // Slots start as empty references, so a method that is absent or turned down needs no further
    // step. Without a handler table just the common part exists.
    cache.methods.ResizeWithValue(size_t(kScriptCommonMethodCount + messageCount), ScriptingMethodRef());

    // The first instance method of each name, most derived class first, each class in its own order.
    std::map<std::string, ScriptingMethodRef> byName;
    dynamic_array<ScriptingMethodRef> collected(kMemTempAlloc);
    for (zm::ClassRecord* current = cache.klass; current; current = current->parent)
    {
        CollectScriptingMethods(current, collected);
        // Tested after collecting, so the methods of common.object itself are included and those
        // of its parents are not.
        if (current == common.object)
            break;
    }
    // Runs backwards so that the entry collected first is written last and wins: with Update in
    // both Base and Derived, Base's is stored and then replaced by Derived's. Overloads are not
    // tried in turn, since one method per name remains. Testing i before the decrement lets the
    // unsigned index reach 0 and handles an empty list.
    for (size_t i = collected.size(); i-- > 0;)
        if (IsScriptingMethodInstance(collected[i]))
            byName[GetScriptingMethodName(collected[i])] = collected[i];

    for (int entry = 0; entry < kScriptCommonMethodCount; ++entry)
    {
        const CommonEntry& info = kCommonEntries[entry];
        // These bypass byName, which also holds the methods StateMachineBehaviour declares itself.
        if (info.rule == kRuleStateMessage || info.rule == kRuleStateMachineMessage)
        {
            cache.methods[size_t(entry)] =
                StateMethod(info.name, cache.klass, scriptInstanceID, common, info.rule == kRuleStateMachineMessage);
            continue;
        }
        auto found = byName.find(info.name);
        if (found != byName.end())
            cache.methods[size_t(entry)] =
                CheckCommonEntry(entry, found->second, cache.klass, scriptInstanceID, common);
    }
    for (int i = 0; i < messageCount; ++i)
    {
        MessageIdentifier message = handler->MessageIdentifierForID(i);
        // A skipped message keeps its empty slot, so the slots after it still match their message
        // IDs.
        if ((message.options & MessageIdentifier::kSendToScripts) == 0)
            continue;
        auto found = byName.find(message.messageName);
        if (found != byName.end())
            cache.methods[size_t(kScriptCommonMethodCount + i)] =
                CheckEngineMessage(message, found->second, scriptInstanceID, common);
    }
}

// The order decides: an abstract or generic class is reported as such even when it derives from
// MonoBehaviour, and so gets no method table. Without the common classes, a concrete class comes
// out as not derived.
int ScriptKindOf(zm::ClassRecord* klass, const CommonScriptingClasses* common)
{
    if (klass == nullptr)
        return kMonoScriptMissing;
    if (IsScriptingClassAbstract(klass))
        return kMonoScriptAbstract;
    if (IsScriptingClassGeneric(klass))
        return kMonoScriptGeneric;
    if (common && common->monoBehaviour && IsScriptingSubclassOf(klass, common->monoBehaviour))
        return kMonoScriptBehaviour;
    if (common && common->scriptableObject && IsScriptingSubclassOf(klass, common->scriptableObject))
        return kMonoScriptScriptableObject;
    return kMonoScriptNotDerived;
}

MonoScriptCache* NewCache(zm::ClassRecord* klass, uint32_t hash, int scriptInstanceID)
{
    auto* cache = new MonoScriptCache{};
    // This first count is meant for the map's entry, which RetainLocked makes later; the caller's
    // own reference is added on top.
    cache->refCount.store(1);
    cache->klass = klass;
    cache->scriptKind = kMonoScriptNotInitialized;
    cache->keyHash = hash;
    cache->serializationData.store(nullptr);
    ++s_LiveCaches;

    const CommonScriptingClasses* common = Common();
    cache->scriptKind = ScriptKindOf(klass, common);
    // Other kinds are cached too, with no method table, so asking for them again does not repeat
    // the work.
    if (cache->scriptKind != kMonoScriptBehaviour && cache->scriptKind != kMonoScriptScriptableObject)
        return cache;
    // common is not null here: without it ScriptKindOf can find neither base class, and the return
    // above is taken.
    FillMethodTable(*cache, scriptInstanceID, *common);
    cache->isStateMachineBehaviour =
        common->stateMachineBehaviour && IsScriptingSubclassOf(klass, common->stateMachineBehaviour);
    cache->isSharedBetweenAnimators = common->sharedBetweenAnimatorsAttribute &&
                                      ScriptingClassHasAttribute(klass, common->sharedBetweenAnimatorsAttribute);
    return cache;
}

// Finds or creates a cache but takes no reference and does not list a new one in the map;
// AcquireScriptMethodCache does both through RetainLocked.
MonoScriptCache* BuildLocked(zm::ClassRecord* klass, int scriptInstanceID)
{
    uint32_t hash = ScriptCacheKeyHash(klass);
    auto found = Map().find(hash);
    // A hash hit of another class is a collision: that class's table must not be handed out.
    if (found != Map().end() && found->second != nullptr && found->second->klass == klass)
        return found->second;
    return NewCache(klass, hash, scriptInstanceID);
}

void RetainLocked(MonoScriptCache* cache)
{
    cache->refCount.fetch_add(1);
    // Indexing the map creates a null entry for a new key, which marks the key as free. If another
    // class already holds the key, its entry stays and this cache lives outside the map.
    MonoScriptCache*& entry = Map()[cache->keyHash];
    if (entry == nullptr)
    {
        entry = cache;
        return;
    }
}

// Called when the count has reached zero. The serialization data goes first, because its pointer
// is stored in the cache, and its free function runs while the mutex is held.
void FreeCache(MonoScriptCache* cache)
{
    if (void* data = cache->serializationData.load())
        if (s_FreeSerializationData)
            s_FreeSerializationData(data);
    delete cache;
    --s_LiveCaches;
}

void ReleaseLocked(MonoScriptCache* cache)
{
    // fetch_sub returns the count before the subtraction. With two users and the map the count is
    // 3: the first release makes it 2 and stops at the test below, the second makes it 1, and then
    // the map's own reference is given up as well.
    if (cache->refCount.fetch_sub(1) == 1)
    {
        FreeCache(cache);
        return;
    }
    auto found = Map().find(cache->keyHash);
    // Only the map's own entry is dropped; a collision cache outside the map never touches it.
    if (found == Map().end() || found->second != cache || cache->refCount.load() > 1)
        return;
    // Erased before the cache is freed, so the map does not keep a pointer to deleted memory.
    Map().erase(found);
    // The count is 1 by now, so this inner call frees the cache and returns from its first branch.
    ReleaseLocked(cache);
}
} // namespace

// Depends on names alone, so equal names give equal keys. Different classes can still share a
// hash, which is why BuildLocked also compares klass.
uint32_t ScriptCacheKeyHash(zm::ClassRecord* klass)
{
    std::string key = KeyText(klass);
    return MurmurHash2A(key.data(), key.size(), kKeySeed);
}

// Gives the caller no reference of its own: a listed cache is returned with its count unchanged,
// and a new one has count 1 and is not in the map.
MonoScriptCache* BuildScriptMethodCache(zm::ClassRecord* klass, bool, int scriptInstanceID)
{
    ScopedMutexLock lock(s_CacheMutex);
    return BuildLocked(klass, scriptInstanceID);
}

MonoScriptCache* AcquireScriptMethodCache(zm::ClassRecord* klass, int scriptInstanceID)
{
    ScopedMutexLock lock(s_CacheMutex);
    MonoScriptCache* cache = BuildLocked(klass, scriptInstanceID);
    RetainLocked(cache);
    // A new cache starts with the count the map's entry will own; one that stayed outside the map
    // (collision) has nobody else to drop that count.
    auto found = Map().find(cache->keyHash);
    // A new cache has count 2 here, 1 from NewCache and 1 from RetainLocked. If it is the map's
    // entry, both have an owner; after a collision the count drops to 1, so the caller's release
    // frees it. The lookup cannot fail, as RetainLocked has just made sure of an entry.
    if (cache->refCount.load() == 2 && found->second != cache)
        cache->refCount.fetch_sub(1);
    return cache;
}

// Unlike ReleaseScriptCache this has no null test, so the caller must pass a cache.
void RetainScriptCache(MonoScriptCache* cache)
{
    ScopedMutexLock lock(s_CacheMutex);
    RetainLocked(cache);
}

void ReleaseScriptCache(MonoScriptCache* cache)
{
    if (cache == nullptr)
        return;
    ScopedMutexLock lock(s_CacheMutex);
    ReleaseLocked(cache);
}

// Takes no reference, so the pointer is good only while someone else holds the cache. The class is
// not compared either: after a collision the result belongs to whichever class was listed first.
MonoScriptCache* FindSharedScriptCache(uint32_t keyHash)
{
    ScopedMutexLock lock(s_CacheMutex);
    auto found = Map().find(keyHash);
    return found == Map().end() ? nullptr : found->second;
}

// The write takes no lock, so set the function before other threads release caches.
void SetFreeSerializationCommandCache(FreeSerializationCommandCacheFunction function)
{
    s_FreeSerializationData = function;
}

bool IsValidScriptKind(int kind)
{
    // Goes by the numeric values, so renumbering the kind constants changes the answer.
    return kind >= 0 && kind <= 2;
}

EngineString GetScriptKindErrorMessage(int kind, const char* className)
{
    // A null and an empty name are both shown as "Unknown".
    const char* name = className && className[0] ? className : "Unknown";
    switch (kind)
    {
    case kMonoScriptNotInitialized:
        return FormatString("The class named '%s' is not yet initialized!", name);
    case kMonoScriptNotDerived:
        return FormatString("The class named '%s' is not derived from MonoBehaviour or ScriptableObject!", name);
    case kMonoScriptClassNotFound:
        return FormatString("The class named '%s' does not exist!", name);
    case kMonoScriptAbstract:
        return FormatString("The class named '%s' is abstract. The script class can't be abstract!", name);
    case kMonoScriptInterface:
        return FormatString("The class named '%s' is an interface. The script can't be an interface!", name);
    case kMonoScriptGeneric:
        return FormatString("The class named '%s' is generic. Generic MonoBehaviours are not supported!", name);
    case kMonoScriptMissing:
        return "The referenced script on this Behaviour is missing!";
    // The two usable kinds, behaviour and scriptable object, end here: they have no error to
    // report.
    default:
        return EngineString();
    }
}

int GetLiveScriptCacheCount()
{
    // A snapshot: another thread may build or free a cache right after the read.
    return s_LiveCaches.load();
}
