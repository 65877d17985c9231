/*
 * Joins two sources into the class registry: a constant table of rows expanded from the class
 * list, and the implementations that modules attach at run time. Attachments belong between the
 * begin and end calls of their module and before RegisterAllClasses, which copies the callbacks at
 * that moment. Size and factory are read later, when the generated register functions run and pass
 * each row to AddClassToRegistry.
 */
#include "Runtime/Objects/ClassTable.h"

#include <cstdio>
#include <array>
#include <utility>

#include "Runtime/Core/Utilities/Logging.h"

namespace
{
struct ClassTableRow
{
    int classID;
    const char* name;
    int baseClassID;
    bool isAbstract;
    bool additionalFlag;
    ClassModule module;
};

constexpr ClassTableRow kClassTable[] = {
#define ZENTU_CLASS(id, name, base, isAbstract, flag, module) {id, #name, base, isAbstract, flag, kClassModule##module},
#include "Runtime/Objects/ClassTableList.h"
#undef ZENTU_CLASS
};
constexpr int kClassTableSize = int(sizeof(kClassTable) / sizeof(kClassTable[0]));

// Indexed by class ID, not by table row. A class nobody attached keeps a null factory, which is
// how ReportMissingClassImplementations recognises it.
ClassImplementation s_Implementations[kClassIDCount];
ClassModule s_RegisteringModule = kClassModuleNone;
ClassModuleSet s_BuiltModules = 0;

// Indexed by ClassModule, so the order must follow that enum. One name too few would still compile
// and leave a null pointer at the end.
constexpr const char* kModuleNames[kClassModuleCount] = {"None", "Objects", "Player", "Camera", "Persistence",
                                                         "SceneLoading", "Physics", "Meshes", "Renderer", "Mono",
                                                         "Director", "Physics2D", "Animation", "Textures",
                                                         "Shaders", "Text", "Audio", "Lighting"};

const ClassTableRow* FindRow(int classID)
{
    for (const ClassTableRow& row : kClassTable)
    {
        if (row.classID == classID)
            return &row;
    }
    return nullptr;
}

void RegisterRow(const ClassTableRow& row)
{
    // Registers missing ancestors first, since AddClassToRegistry resolves the base pointer on the
    // spot. If a derived row precedes its base in the table, the base is added here, and its own
    // register function later finds it present and changes nothing. A negative base ID means no
    // base.
    if (row.baseClassID >= 0 && FindClassRecord(row.baseClassID) == nullptr)
    {
        if (const ClassTableRow* base = FindRow(row.baseClassID))
            RegisterRow(*base);
    }
    const ClassImplementation& implementation = s_Implementations[row.classID];
    AddClassToRegistry(row.classID, row.baseClassID, row.name, implementation.instanceSize,
                       implementation.factory, row.isAbstract, row.additionalFlag);
}

// Register functions take no arguments: one instantiation per table row.
template <int Index>
void RegisterTableClass()
{
    RegisterRow(kClassTable[Index]);
}

template <int... Indices>
constexpr std::array<ClassCallback, sizeof...(Indices)> MakeRegisterFunctions(std::integer_sequence<int, Indices...>)
{
    // Function i registers row i, which lets RegisterAllClasses use one index for both arrays.
    return {&RegisterTableClass<Indices>...};
}
} // namespace

void AttachClassImplementation(int classID, const ClassImplementation& implementation)
{
    if (FindRow(classID) == nullptr)
    {
        char message[128];
        std::snprintf(message, sizeof(message), "Class ID %d is not in the class table", classID);
        ErrorString(message);
        return;
    }
    const ClassTableRow& row = *FindRow(classID);
    // Ownership is checked only while a module is registering; outside the begin and end calls an
    // attachment for any class in the table is accepted.
    if (s_RegisteringModule != kClassModuleNone && row.module != s_RegisteringModule)
    {
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Class '%s' (%d) is attached by the %s module, but the class table gives it to the %s module",
                      row.name, classID, ClassModuleName(s_RegisteringModule), ClassModuleName(row.module));
        ErrorString(message);
        return;
    }
    // Replaces the whole entry, so a later attachment also drops callbacks that an earlier one had
    // set.
    s_Implementations[classID] = implementation;
}

const char* ClassModuleName(ClassModule module)
{
    return module < kClassModuleCount ? kModuleNames[module] : "";
}

void BeginClassModuleRegistration(ClassModule module)
{
    s_RegisteringModule = module;
    // One bit per module: module number 3 adds 1 << 3 = 8. Ending the registration does not clear
    // the bit.
    s_BuiltModules |= ClassModuleSet(1) << module;
}

void EndClassModuleRegistration()
{
    s_RegisteringModule = kClassModuleNone;
}

ClassModuleSet GetBuiltClassModules()
{
    return s_BuiltModules;
}

int ReportMissingClassImplementations(ClassModuleSet modules)
{
    int missing = 0;
    for (const ClassTableRow& row : kClassTable)
    {
        const bool demanded = row.module != kClassModuleNone && (modules & (ClassModuleSet(1) << row.module)) != 0;
        // Abstract classes need no factory, because ProduceObject refuses them anyway.
        if (!demanded || row.isAbstract || s_Implementations[row.classID].factory != nullptr)
            continue;
        char message[256];
        std::snprintf(message, sizeof(message),
                      "Class '%s' (%d) of the %s module has no implementation: producing it would give null",
                      row.name, row.classID, ClassModuleName(row.module));
        ErrorString(message);
        ++missing;
    }
    return missing;
}

void RegisterAllClasses()
{
    static constexpr auto kRegisterFunctions = MakeRegisterFunctions(std::make_integer_sequence<int, kClassTableSize>());
    for (int index = 0; index < kClassTableSize; ++index)
    {
        const ClassTableRow& row = kClassTable[index];
        // Object gets no callbacks from here. Its record is added through the base recursion in
        // RegisterRow if it is not present by then.
        if (row.classID == kClassObject)
            continue;
        const ClassImplementation& implementation = s_Implementations[row.classID];
        RegisterClassCallbacks(row.classID, kRegisterFunctions[index], implementation.initialize,
                               implementation.postInitialize, implementation.cleanup);
    }
}
