/*
 * Finds managed classes and methods by name and keeps the results the engine needs later: the
 * common table and the two class-ID tables. These lookups go through the manager's image list, so
 * it has to be set before LookUpCommonClassesAndMethods or RebuildClassIDTable runs; with an empty
 * list, the general search covers just the core library. Lookups come in a silent form, which
 * answers null, and a required form, which also logs an error.
 */
#include "Runtime/Mono/ScriptingManager.h"

#include <algorithm>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Runtime/Core/Utilities/Logging.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ManagerSlots.h"

namespace
{
const char* const kEngineAssembly = "ZentuEngine.dll";
const char* const kEngineNamespace = "ZentuEngine";
// Where the class-ID table looks for the managed class of a native class, in this order.
const char* const kClassIDTableNamespaces[] = {"ZentuEngine", "ZentuEngine.Audio", "ZentuEngine.Experimental.Director"};

// The lookups behind the common table. The table is filled while its manager wakes, before the
// manager is in its slot, so they take the manager instead of asking the slot for it.
zm::ClassRecord* FindClassIn(const ScriptingManager* manager, const char* assemblyName, const char* namespaze,
                             const char* name)
{
    return manager ? manager->FindClassInAssemblies(assemblyName, namespaze, name) : nullptr;
}

// A null manager counts as a missing class: it is logged just like a name that was not found.
zm::ClassRecord* FindRequiredClassIn(const ScriptingManager* manager, const char* assemblyName, const char* namespaze,
                                     const char* name)
{
    zm::ClassRecord* klass = FindClassIn(manager, assemblyName, namespaze, name);
    if (klass == nullptr)
        LogMessageWithSource(FormatString("Unable to find type [%s]%s.%s", assemblyName, namespaze, name).c_str(), 0,
                             "", 0, kLogError, 0);
    return klass;
}

ScriptingMethodRef FindMethodIn(const ScriptingManager* manager, const char* assemblyName, const char* namespaze,
                                const char* className, const char* methodName)
{
    zm::ClassRecord* klass = FindClassIn(manager, assemblyName, namespaze, className);
    return klass ? FindScriptingMethod(klass, methodName, -1) : ScriptingMethodRef();
}

// The error text is the same whether the class or the method is missing, since FindMethodIn
// answers an empty pair for both.
ScriptingMethodRef FindRequiredMethodIn(const ScriptingManager* manager, const char* assemblyName,
                                        const char* namespaze, const char* className, const char* methodName)
{
    ScriptingMethodRef method = FindMethodIn(manager, assemblyName, namespaze, className, methodName);
    if (!method)
        LogMessageWithSource(
            FormatString("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, namespaze, className)
                .c_str(),
            0, "", 0, kLogError, 0);
    return method;
}

// The type of the table member picks the overload, and the kind then picks the search within it.
// The overloads take the same arguments, used or not, so that one macro can expand each row to the
// same call.
void LookUpRow(ScriptingManager& manager, zm::ClassRecord*& slot, CommonScriptingRowKind kind, const char* assemblyName,
               const char* namespaze, const char* className, const char*)
{
    switch (kind)
    {
    case kCommonRowClassRequired:
        slot = FindRequiredClassIn(&manager, assemblyName, namespaze, className);
        break;
    case kCommonRowEngineClassRequired:
        slot = manager.FindEngineClass(className, false);
        break;
    case kCommonRowEngineClassOptional:
        slot = manager.FindEngineClass(className, true);
        break;
    case kCommonRowSingleArray:
        // The row names the element class; the slot receives the array class made from it.
        slot = GetScriptingArrayClass(manager.FindClassInAssemblies(assemblyName, namespaze, className), 1);
        break;
    // Kinds without a case of their own land here, and a missing class leaves the slot null
    // without a log entry.
    default:
        slot = manager.FindClassInAssemblies(assemblyName, namespaze, className);
        break;
    }
}

void LookUpRow(ScriptingManager& manager, ScriptingMethodRef& slot, CommonScriptingRowKind kind,
               const char* assemblyName, const char* namespaze, const char* className, const char* methodName)
{
    // Kinds other than the required one are looked up silently, so the slot may stay an empty pair
    // that callers have to test for.
    slot = kind == kCommonRowMethodRequired
               ? FindRequiredMethodIn(&manager, assemblyName, namespaze, className, methodName)
               : FindMethodIn(&manager, assemblyName, namespaze, className, methodName);
}

// An image is found through a class it contains: the row names that class and the slot takes its
// image. The search starts in the core library, so a class of the same full name there would give
// the core library's image.
void LookUpRow(ScriptingManager& manager, zm::ImageRecord*& slot, CommonScriptingRowKind, const char* assemblyName,
               const char* namespaze, const char* className, const char*)
{
    zm::ClassRecord* klass = manager.FindClassInAssemblies(assemblyName, namespaze, className);
    slot = klass ? klass->image : nullptr;
}

// A name match counts only if the class passes the subclass test against managedObject; otherwise
// the search goes on in the next namespace. This keeps an unrelated class of the same name from
// standing for a native one. With managedObject null nothing matches.
zm::ClassRecord* FindManagedClassOfNativeName(const ScriptingManager& manager, const char* name,
                                              zm::ClassRecord* managedObject)
{
    for (const char* namespaze : kClassIDTableNamespaces)
    {
        zm::ClassRecord* klass = manager.FindClassInAssemblies(kEngineAssembly, namespaze, name);
        if (klass && managedObject && zm::IsSubclassOf(klass, managedObject, false))
            return klass;
    }
    return nullptr;
}
} // namespace

ScriptingManager::ScriptingManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Images(kMemManager), m_ClassIDToClass(kMemManager),
      m_ClassToClassID(kMemManager)
{
}

ScriptingManager::~ScriptingManager() = default;

// The first match wins, so a class in an earlier image hides one of the same namespace and name in
// a later image.
zm::ClassRecord* ScriptingManager::FindClassInAssemblies(const char*, const char* namespaze, const char* name) const
{
    CountScriptingNameLookup();
    if (zm::ClassRecord* klass = zm::FindClass(zm::CoreImage(), namespaze, name))
        return klass;
    for (zm::ImageRecord* image : m_Images)
        if (image != nullptr)
            if (zm::ClassRecord* klass = zm::FindClass(image, namespaze, name))
                return klass;
    return nullptr;
}

zm::ClassRecord* ScriptingManager::FindEngineClass(const char* name, bool optional) const
{
    CountScriptingNameLookup();
    // An empty list or a null first entry is handled as a class not found, so it is logged too
    // unless optional is set.
    zm::ClassRecord* klass =
        m_Images.empty() || m_Images[0] == nullptr ? nullptr : zm::FindClass(m_Images[0], kEngineNamespace, name);
    if (klass == nullptr && !optional)
        LogMessageWithSource(
            FormatString("Mono Class %s couldn't be found! This might lead to random crashes later on!", name).c_str(),
            0, "", 0, kLogError, 0);
    return klass;
}

int ScriptingManager::GetImageIndex(zm::ImageRecord* image) const
{
    // A null argument matches the first null entry, if the list has one.
    for (size_t i = 0; i < m_Images.size(); ++i)
        if (m_Images[i] == image)
            return int(i);
    return -1;
}

zm::ImageRecord* ScriptingManager::GetImageAt(int index) const
{
    return index >= 0 && size_t(index) < m_Images.size() ? m_Images[size_t(index)] : nullptr;
}

int ScriptingManager::FindClassIDForClass(zm::ClassRecord* klass) const
{
    // The search relies on the order by class pointer that RebuildClassIDTable sets up. It stops
    // at the first entry not below the key, which may belong to another class, hence the equality
    // test before the ID is used.
    auto found = std::lower_bound(m_ClassToClassID.begin(), m_ClassToClassID.end(), klass,
                                  [](const ClassAndClassID& entry, zm::ClassRecord* key) { return entry.klass < key; });
    return found != m_ClassToClassID.end() && found->klass == klass ? found->classID : -1;
}

void ScriptingManager::RebuildClassIDTable()
{
    dynamic_array<int32_t> classIDs(kMemTempAlloc);
    CollectDerivedClassIDs(0, classIDs, false);
    int32_t largest = 0;
    for (int32_t classID : classIDs)
        largest = std::max(largest, classID);
    // The table is indexed by the class ID itself, so it needs one entry more than the largest ID:
    // IDs 1, 4 and 20 give 21 entries, and the gaps stay null. Clearing first keeps entries of an
    // earlier build from surviving the resize.
    m_ClassIDToClass.clear();
    m_ClassIDToClass.ResizeWithValue(size_t(largest) + 1, nullptr);
    m_ClassToClassID.clear();

    // If this class is not found, each lookup below fails: the forward table holds only nulls and
    // the reverse table stays empty.
    zm::ClassRecord* managedObject = FindClassInAssemblies(kEngineAssembly, kEngineNamespace, "Object");
    for (int32_t classID : classIDs)
    {
        zm::ClassRecord* own = FindManagedClassOfNativeName(*this, ClassNameForID(classID), managedObject);
        zm::ClassRecord* klass = own;
        // Without a managed class of its own, the native class takes that of its nearest base that
        // has one. The walk ends after class ID 0 or at a negative base, and the entry stays null
        // if nothing was found.
        for (int base = GetBaseClassID(classID); klass == nullptr && base >= 0; base = GetBaseClassID(base))
        {
            klass = FindManagedClassOfNativeName(*this, ClassNameForID(base), managedObject);
            if (base == 0)
                break;
        }
        m_ClassIDToClass[size_t(classID)] = klass;
        // Only a class's own match goes into the reverse table. If native class 20 borrows the
        // managed class of its base 4, that managed class still answers 4, not 20.
        if (own)
            m_ClassToClassID.push_back(ClassAndClassID{own, classID});
    }
    // Several IDs can resolve to one managed class. The stable sort keeps such entries in the
    // order they were collected, so the unique step below retains the first: (A, 5), (A, 9)
    // becomes (A, 5).
    std::stable_sort(m_ClassToClassID.begin(), m_ClassToClassID.end(),
                     [](const auto& a, const auto& b) { return a.klass < b.klass; });
    auto last = std::unique(m_ClassToClassID.begin(), m_ClassToClassID.end(),
                            [](const auto& a, const auto& b) { return a.klass == b.klass; });
    // This can only shrink the array, cutting off the leftovers std::unique leaves behind the kept
    // entries.
    m_ClassToClassID.resize_uninitialized(size_t(last - m_ClassToClassID.begin()));
}

void ScriptingManager::LookUpCommonClassesAndMethods()
{
// Each row of the list becomes one LookUpRow call, with its kind pasted onto kCommonRow; a new row
// therefore needs a matching enumerator and a member in the common table.
#define ZENTU_LOOK_UP_COMMON_ROW(kind, member, assembly, namespaze, className, methodName)                             \
    LookUpRow(*this, m_Common.member, kCommonRow##kind, assembly, namespaze, className, methodName);
    ZENTU_COMMON_SCRIPTING_ROWS(ZENTU_LOOK_UP_COMMON_ROW)
#undef ZENTU_LOOK_UP_COMMON_ROW
}

template <class TransferFunction> void ScriptingManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Of the members declared here, just the script set is transferred. The images and tables hold
    // pointers into the running runtime and have to be built anew.
    transfer.Transfer(m_Scripts, "m_Scripts");
}
ZENTU_IMPLEMENT_OBJECT_TRANSFERS(ScriptingManager)

ScriptingManager* GetScriptingManagerOrNull()
{
    return static_cast<ScriptingManager*>(GetManagerInSlotOrNull(kMonoManagerSlot));
}

ScriptingManager& GetScriptingManager()
{
    // The result is dereferenced untested, so this is for code that runs while the manager exists;
    // other code uses the OrNull form.
    return *static_cast<ScriptingManager*>(GetManagerInSlot(kMonoManagerSlot));
}

zm::ClassRecord* FindScriptingClass(const char* assemblyName, const char* namespaze, const char* name)
{
    ScriptingManager* manager = GetScriptingManagerOrNull();
    return manager ? manager->FindClassInAssemblies(assemblyName, namespaze, name) : nullptr;
}

zm::ClassRecord* FindCommonClass(const char* assemblyName, const char* namespaze, const char* name)
{
    // Without a manager in the slot this still logs the type as not found, unlike
    // FindScriptingClass, which stays silent.
    return FindRequiredClassIn(GetScriptingManagerOrNull(), assemblyName, namespaze, name);
}

ScriptingMethodRef FindCommonMethod(const char* assemblyName, const char* namespaze, const char* className,
                                    const char* methodName)
{
    return FindRequiredMethodIn(GetScriptingManagerOrNull(), assemblyName, namespaze, className, methodName);
}

ScriptingMethodRef FindScriptingMethodByName(const char* assemblyName, const char* namespaze, const char* className,
                                             const char* methodName)
{
    return FindMethodIn(GetScriptingManagerOrNull(), assemblyName, namespaze, className, methodName);
}

System::Object* CreateScriptingObjectOrNull(zm::ClassRecord* klass)
{
    // Passing null through lets a caller hand over a lookup's result without testing it first.
    return klass ? CreateScriptingObject(klass) : nullptr;
}
