/*
 * Records the controls of a GUI pass on the layout event, computes their rectangles, and hands
 * those out on the later events. Begin or BeginWindow selects the cache stored for an ID and
 * copies its references into the shared working cache, current, which the other calls use. On the
 * layout event controls and groups are added to current->topLevel and get a dummy rectangle;
 * Layout or LayoutFullScreen then sizes the tree, and later events step through it with cursors,
 * so they must make the same calls in the same order. Entries of the previous recording are kept
 * in spare lists and used again.
 */
#include "Managed/ZentuEngine/GUILayoutUtility.h"

#include <algorithm>

#include "Managed/ZentuEngine/EngineRenderingValues.h"
#include "Managed/ZentuEngine/GUIContent.h"
#include "Managed/ZentuEngine/GUIEvent.h"
#include "Managed/ZentuEngine/GUILayoutScrollGroup.h"
#include "Managed/ZentuEngine/GUIStyle.h"
#include "Managed/ZentuEngine/GUIUtility.h"
#include "Managed/ZentuEngine/ManagedChecks.h"
#include "Managed/ZentuEngine/Mathf.h"
#include "Managed/ZentuEngine/RenderingSettings.h"
#include "Managed/ZentuEngine/ZentuEngineImage.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/Invoke.h"
#include "Platform/ManagedRuntime/StackTrace.h"
#include "Runtime/IMGUI/GUIInternalCalls.h"

namespace ZentuEngine
{
namespace
{
// Declares the slots through which the two window methods near the end reach the engine.
ZENTU_GUILAYOUTUTILITY_INTERNAL_CALLS(ZM_DECLARE_SLOT)

using EntryList = System::Collections::Generic::List<GUILayoutEntry*>;

EntryList* NewEntryList()
{
    auto* list = zm::New<EntryList>();
    list->ctor();
    return list;
}

// The match is on the exact class, so a spare is never handed out as another type. Other types
// derived from GUILayoutGroup get nullptr: they are not kept, and a new object is made each time.
EntryList* SpareListOf(LayoutCache* cache, zm::ClassRecord* klass)
{
    if (klass == GUILayoutEntry::StaticClass())
        return cache->spareEntries;
    if (klass == GUIWordWrapEntry::StaticClass())
        return cache->spareWordWraps;
    if (klass == GUILayoutGroup::StaticClass())
        return cache->spareGroups;
    if (klass == GUILayoutScrollGroup::StaticClass())
        return cache->spareScrollGroups;
    return nullptr;
}

// Declared ahead because Recycle and RecycleChildren call each other down the tree.
void Recycle(LayoutCache* cache, GUILayoutEntry* entry);

// Spares are pushed in reverse recording order: taken from the end, a steady GUI gets every object
// back in the place it had, each group with a child list already grown to its size.
void RecycleChildren(LayoutCache* cache, GUILayoutGroup* group)
{
    EntryList* children = group->entries;
    // Children recorded as A, B, C are pushed as C, B, A, and TakeSpare, which takes from the end,
    // returns A, B, C.
    for (int32_t i = children->get_Count() - 1; i >= 0; --i)
        Recycle(cache, children->get_Item(i));
}

// The entry and everything nested in it become spares of the cache.
void Recycle(LayoutCache* cache, GUILayoutEntry* entry)
{
    if (entry == nullptr)
        return;
    zm::ClassRecord* klass = entry->GetClass();
    // Children go first, so a group ends up above its nested groups in the spare list and is taken
    // before them, just as it is recorded before them. The test also covers group types without a
    // spare list, whose children are still kept.
    if (zm::IsSubclassOf(klass, GUILayoutGroup::StaticClass()))
        RecycleChildren(cache, static_cast<GUILayoutGroup*>(entry));
    if (EntryList* spares = SpareListOf(cache, klass))
        spares->Add(entry);
}

EventType CurrentEventType()
{
    return Event::GetCurrent()->get_type();
}
} // namespace

// The top level is the bottom of the group stack and stays there while nested groups are pushed
// over it. The group of areas, windows, is not on the stack; it is reached through its own field.
void LayoutCache::ctor()
{
    ZM_FRAME();
    spareEntries = NewEntryList();
    spareWordWraps = NewEntryList();
    spareGroups = NewEntryList();
    spareScrollGroups = NewEntryList();
    topLevel = zm::New<GUILayoutGroup>();
    topLevel->Construct();
    GUIStack* stack = zm::New<GUIStack>();
    stack->ctor();
    layoutGroups = stack;
    windows = zm::New<GUILayoutGroup>();
    windows->Construct();
    layoutGroups->Push(topLevel);
}

// Layouts and windows have separate stores, so an instance ID and a window ID with the same number
// don't share a cache.
GUILayoutUtility::Caches* GUILayoutUtility::s_StoredLayouts;
GUILayoutUtility::Caches* GUILayoutUtility::s_StoredWindows;
// A working copy that is never put in a store itself; SelectLayoutCache overwrites its fields.
LayoutCache* GUILayoutUtility::current;
GUIStyle* GUILayoutUtility::s_SpaceStyle;

void GUILayoutUtility::StaticInit()
{
    auto* layouts = zm::New<Caches>();
    layouts->ctor();
    s_StoredLayouts = layouts;
    auto* windowCaches = zm::New<Caches>();
    windowCaches->ctor();
    s_StoredWindows = windowCaches;
    // The working cache gets groups and lists of its own, so layout calls made before any cache is
    // selected still have something to record into.
    LayoutCache* working = zm::New<LayoutCache>();
    working->ctor();
    current = working;
}

// Helpers such as TakeSpare and RectOfNextEntry read current without this call and rely on a
// caller that has made it.
void GUILayoutUtility::EnsureInitialized()
{
    zm::EnsureClassConstructed(StaticClass());
}

// Finds the cache for the ID, or makes and stores one when the entry is missing or null, and
// points current at its objects. Returns the stored cache, not current, because RestartRecording
// has to update both.
LayoutCache* GUILayoutUtility::SelectLayoutCache(int32_t instanceID, bool isWindow)
{
    ZM_FRAME();
    EnsureInitialized();
    Caches* store = isWindow ? s_StoredWindows : s_StoredLayouts;
    LayoutCache* cache = nullptr;
    if (!store->TryGetValue(instanceID, cache) || cache == nullptr)
    {
        cache = zm::New<LayoutCache>();
        cache->ctor();
        store->set_Item(instanceID, cache);
    }
    // Only references are copied. The stack and spare lists are therefore shared with the stored
    // cache, but topLevel is a separate field: nested groups move current's, while the stored one
    // stays at the root, so selecting the cache again returns to the root.
    current->topLevel = cache->topLevel;
    current->layoutGroups = cache->layoutGroups;
    current->windows = cache->windows;
    current->spareEntries = cache->spareEntries;
    current->spareWordWraps = cache->spareWordWraps;
    current->spareGroups = cache->spareGroups;
    current->spareScrollGroups = cache->spareScrollGroups;
    return cache;
}

// Turns the last recording into spares and starts an empty one. The cache must be the one just
// selected, since NewGroup takes from current's spare lists, which have to be the lists filled
// here.
void GUILayoutUtility::RestartRecording(LayoutCache* cache)
{
    ZM_FRAME();
    // The two roots are made again first, the top level's groups next, the areas' last.
    RecycleChildren(cache, cache->windows);
    RecycleChildren(cache, cache->topLevel);
    // The roots are added directly rather than through Recycle, which would push their children a
    // second time.
    cache->spareGroups->Add(cache->windows);
    cache->spareGroups->Add(cache->topLevel);
    GUILayoutGroup* top = NewGroup();
    // Both caches get the new root, as each has its own topLevel field. The stack is one shared
    // object, so clearing it once is enough, and that also drops any group still open on it.
    cache->topLevel = current->topLevel = top;
    current->layoutGroups->Clear();
    current->layoutGroups->Push(top);
    GUILayoutGroup* windowGroup = NewGroup();
    cache->windows = current->windows = windowGroup;
}

// Returns nullptr when no spare of that class is left. Only the rectangle is reset here; the
// caller has to renew the rest through Reconstruct or one of the Construct methods before using
// the object.
GUILayoutEntry* GUILayoutUtility::TakeSpare(zm::ClassRecord* klass)
{
    EntryList* spares = SpareListOf(current, klass);
    if (spares == nullptr || spares->get_Count() == 0)
        return nullptr;
    const int32_t last = spares->get_Count() - 1;
    GUILayoutEntry* entry = spares->get_Item(last);
    spares->RemoveAt(last);
    entry->rect = {};
    return entry;
}

// New or spare, the entry is not ready until the caller has run ConstructWithOptions on it.
GUILayoutEntry* GUILayoutUtility::NewEntry()
{
    GUILayoutEntry* spare = TakeSpare(GUILayoutEntry::StaticClass());
    return spare != nullptr ? spare : zm::New<GUILayoutEntry>();
}

GUILayoutGroup* GUILayoutUtility::NewGroup()
{
    if (auto* spare = static_cast<GUILayoutGroup*>(TakeSpare(GUILayoutGroup::StaticClass())))
    {
        spare->Reconstruct();
        return spare;
    }
    GUILayoutGroup* group = zm::New<GUILayoutGroup>();
    group->Construct();
    return group;
}

// On events other than layout the cache is only selected, which leaves the recorded tree in place
// to be walked.
void GUILayoutUtility::Begin(int32_t instanceID)
{
    ZM_FRAME();
    LayoutCache* cache = SelectLayoutCache(instanceID, false);
    if (CurrentEventType() != EventType::Layout)
        return;
    RestartRecording(cache);
}

// The style and options matter on the layout event alone; later events use the group as it was
// recorded.
void GUILayoutUtility::BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    LayoutCache* cache = SelectLayoutCache(windowID, true);
    if (CurrentEventType() != EventType::Layout)
        return;
    RestartRecording(cache);
    GUILayoutGroup* top = cache->topLevel;
    top->SetStyle(style);
    // An ID other than -1 makes Layout pass this group to LayoutSingleGroup, where isWindow
    // selects the window branch.
    top->windowID = windowID;
    // Laid out at the window's rectangle, which it then resizes; its contents in window coordinates.
    top->isWindow = true;
    top->resetCoords = true;
    if (options != nullptr)
        top->ApplyOptions(options);
}

// Widths are settled completely before heights are calculated, because a word-wrap entry knows its
// height only once it has its width. The other layout methods keep the same order.
void GUILayoutUtility::LayoutTopLevel(float width, float height)
{
    GUILayoutGroup* top = current->topLevel;
    top->CalcWidth();
    top->SetHorizontal(0.0f, width);
    top->CalcHeight();
    top->SetVertical(0.0f, height);
}

void GUILayoutUtility::Layout()
{
    ZM_FRAME();
    EnsureInitialized();
    GUILayoutGroup* top = current->topLevel;
    if (top->windowID == -1)
    {
        const float scale = GUIUtility::GetPixelsPerPoint();
        top->CalcWidth();
        // The screen size is converted from pixels to points and capped by what the content can
        // use: 1920 pixels at scale 2 are 960 points, so a maximum width of 400 gives 400 and one
        // of 1200 gives 960.
        top->SetHorizontal(0.0f, std::min(float(Screen::get_width()) / scale, top->maxWidth));
        top->CalcHeight();
        top->SetVertical(0.0f, std::min(float(Screen::get_height()) / scale, top->maxHeight));
    }
    else
    {
        LayoutSingleGroup(top);
    }
    LayoutFreeGroup(current->windows);
}

// Unlike Layout, this gives the top level the whole screen even where its maximum size is smaller,
// and makes no separate case for windows.
void GUILayoutUtility::LayoutFullScreen()
{
    ZM_FRAME();
    EnsureInitialized();
    const float scale = GUIUtility::GetPixelsPerPoint();
    LayoutTopLevel(float(Screen::get_width()) / scale, float(Screen::get_height()) / scale);
    LayoutFreeGroup(current->windows);
}

// Lays out each area on its own; none of them takes room from another or from the top level. A
// child that is not a group fails the checked cast.
void GUILayoutUtility::LayoutFreeGroup(GUILayoutGroup* group)
{
    ZM_FRAME();
    for (int32_t i = 0; i < group->entries->get_Count(); ++i)
        LayoutSingleGroup(zm::NotNull(CheckedCast<GUILayoutGroup>(group->entries->get_Item(i))));
    // BeginLayoutArea fetches the areas through this cursor on later events, so it has to start at
    // the first one again.
    group->ResetCursor();
}

void GUILayoutUtility::LayoutSingleGroup(GUILayoutGroup* group)
{
    ZM_FRAME();
    if (!group->isWindow)
    {
        // An area keeps its position and the size BeginArea fixed.
        const float keptMinWidth = group->minWidth;
        const float keptMaxWidth = group->maxWidth;
        // CalcWidth overwrites the size range, which is why the old one is read first. With both
        // limits at 200, content that could take 500 is clamped back to 200. The height is treated
        // the same way below.
        group->CalcWidth();
        group->SetHorizontal(group->rect.GetX(), Mathf::Clamp(group->maxWidth, keptMinWidth, keptMaxWidth));
        const float keptMinHeight = group->minHeight;
        const float keptMaxHeight = group->maxHeight;
        group->CalcHeight();
        group->SetVertical(group->rect.GetY(), Mathf::Clamp(group->maxHeight, keptMinHeight, keptMaxHeight));
        return;
    }
    // A window that lays nothing out keeps its rectangle: an empty group would measure only its padding.
    if (group->entries->get_Count() == 0)
        return;
    group->CalcWidth();
    const Rect window = Internal_GetWindowRect(group->windowID);
    // A window keeps its present size as far as the content's range allows: at 100 wide with a
    // range of 150 to 300 it becomes 150, while at 200 it stays as it is.
    group->SetHorizontal(window.GetX(), Mathf::Clamp(window.GetWidth(), group->minWidth, group->maxWidth));
    group->CalcHeight();
    group->SetVertical(window.GetY(), Mathf::Clamp(window.GetHeight(), group->minHeight, group->maxHeight));
    // The engine holds the window's rectangle, so the result has to be sent back to take effect.
    Internal_MoveWindow(group->windowID, group->rect);
}

// Makes a group of the type asked for, from a spare where there is one. The type is checked first
// because the static casts below rely on it.
GUILayoutGroup* GUILayoutUtility::CreateGroupOfType(System::Type* layoutType)
{
    ZM_FRAME();
    zm::ClassRecord* klass = zm::ClassOfTypeObject(zm::NotNull(layoutType));
    if (!zm::IsSubclassOf(klass, GUILayoutGroup::StaticClass()))
        zm::RaiseException("System", "ArgumentException",
                           "A layout area or window needs a type derived from GUILayoutGroup.");
    if (auto* spare = static_cast<GUILayoutGroup*>(TakeSpare(klass)))
    {
        spare->Reconstruct();
        return spare;
    }
    System::Object* group = zm::NewObject(klass);
    System::Exception* exception = nullptr;
    // The constructor's exception comes back through the pointer, so it has to be raised here or
    // the caller would receive a half-built group.
    zm::RunDefaultConstructor(group, &exception);
    if (exception != nullptr)
        zm::Raise(exception);
    return static_cast<GUILayoutGroup*>(group);
}

// Opens an area that is placed independently of the group around it. On layout and used events a
// group is made and added to current->windows; on others the next recorded area is fetched, and
// its class must be the requested type or derived from it.
GUILayoutGroup* GUILayoutUtility::BeginLayoutArea(GUIStyle* style, System::Type* layoutType)
{
    ZM_FRAME();
    EnsureInitialized();
    const EventType type = CurrentEventType();
    GUILayoutGroup* group = nullptr;
    if (type == EventType::Layout || type == EventType::Used)
    {
        group = CreateGroupOfType(layoutType);
        group->SetStyle(style);
        current->windows->Add(group);
    }
    else
    {
        GUILayoutEntry* entry = current->windows->GetNext();
        zm::ClassRecord* klass = zm::ClassOfTypeObject(zm::NotNull(layoutType));
        if (entry == nullptr || !zm::IsSubclassOf(entry->GetClass(), klass))
            zm::RaiseException("System", "ArgumentException",
                               "GUILayout: the areas of this event differ from those of the layout event. "
                               "Event type: %d",
                               int32_t(type));
        group = static_cast<GUILayoutGroup*>(entry);
        // The area's own children are handed out from the first again.
        group->ResetCursor();
    }
    // The stack's top and current->topLevel must name the same group: new entries go to topLevel,
    // while EndLayoutGroup restores it from the stack.
    current->layoutGroups->Push(group);
    current->topLevel = group;
    return group;
}

// Opens a group nested in the current one. Style and options are applied when the group is made;
// on later events they are ignored and the recorded group is used.
GUILayoutGroup* GUILayoutUtility::BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options,
                                                   System::Type* layoutType)
{
    ZM_FRAME();
    EnsureInitialized();
    const EventType type = CurrentEventType();
    GUILayoutGroup* group = nullptr;
    if (type == EventType::Layout || type == EventType::Used)
    {
        group = CreateGroupOfType(layoutType);
        group->SetStyle(style);
        if (options != nullptr)
            group->ApplyOptions(options);
        // On a used event the group stays out of the tree, so the recorded children are unchanged.
        // It is still pushed, to give the matching EndLayoutGroup something to pop.
        if (type == EventType::Layout)
            current->topLevel->Add(group);
    }
    else
    {
        GUILayoutEntry* entry = current->topLevel->GetNext();
        if (!zm::IsSubclassOf(entry->GetClass(), zm::ClassOfTypeObject(zm::NotNull(layoutType))))
            zm::RaiseException("System", "ArgumentException",
                               "GUILayout: the groups of this event differ from those of the layout event. "
                               "Event type: %d",
                               int32_t(type));
        group = static_cast<GUILayoutGroup*>(entry);
        group->ResetCursor();
    }
    current->layoutGroups->Push(group);
    current->topLevel = group;
    return group;
}

void GUILayoutUtility::EndLayoutGroup()
{
    ZM_FRAME();
    EnsureInitialized();
    GUIStack* groups = current->layoutGroups;
    // The outermost group is the owner's top level and is never closed.
    if (groups->get_Count() < 2)
        zm::RaiseException("System", "InvalidOperationException",
                           "GUILayout: a group was ended that was never begun.");
    // With the root, A and B on the stack, ending B leaves A on top, and A receives the entries
    // that follow.
    groups->Pop();
    current->topLevel = CheckedCast<GUILayoutGroup>(groups->Peek());
}

// Each call moves the group's cursor one child on, so a control must ask exactly as often as it
// did on the layout event. A used event gets the dummy rectangle and leaves the cursor alone.
Rect GUILayoutUtility::RectOfNextEntry()
{
    if (CurrentEventType() == EventType::Used)
        return GUILayoutEntry::kDummyRect;
    return current->topLevel->GetNext()->rect;
}

Rect GUILayoutUtility::GetRectForContent(GUIContent* content, GUIStyle* style)
{
    return GetRectForContentWithOptions(content, style, nullptr);
}

// Records a control that is sized by its content. The caller gets a usable rectangle only on the
// later events, since sizes are unknown until the whole tree is recorded.
Rect GUILayoutUtility::GetRectForContentWithOptions(GUIContent* content, GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    GUIUtility::CheckInsideGUIPass();
    EnsureInitialized();
    // kDummyRect is a static of GUILayoutEntry, so that class must be initialised before it is
    // read.
    zm::EnsureClassConstructed(GUILayoutEntry::StaticClass());
    if (CurrentEventType() != EventType::Layout)
        return RectOfNextEntry();
    // Here the height can't be measured until the layout has fixed a width, so the entry is given
    // the content instead of a size.
    if (style->get_isHeightDependantOnWidth())
    {
        auto* entry = static_cast<GUIWordWrapEntry*>(TakeSpare(GUIWordWrapEntry::StaticClass()));
        if (entry == nullptr)
            entry = zm::New<GUIWordWrapEntry>();
        entry->Construct(style, content, options);
        current->topLevel->Add(entry);
    }
    else
    {
        const Vector2 size = style->CalcSize(content);
        GUILayoutEntry* entry = NewEntry();
        // Minimum and maximum start out equal: content measuring 80 by 20 gives 80 to 80 and 20 to
        // 20, with the options passed along.
        entry->ConstructWithOptions(size.x, size.x, size.y, size.y, style, options);
        current->topLevel->Add(entry);
    }
    return GUILayoutEntry::kDummyRect;
}

Rect GUILayoutUtility::GetRectForSize(float width, float height, GUIStyle* style, GUILayoutOptions* options)
{
    return GetRectForSizeRange(width, width, height, height, style, options);
}

// Records a control whose size range the caller already knows, so nothing is measured and no
// content is needed.
Rect GUILayoutUtility::GetRectForSizeRange(float minWidth, float maxWidth, float minHeight, float maxHeight,
                                           GUIStyle* style, GUILayoutOptions* options)
{
    ZM_FRAME();
    EnsureInitialized();
    zm::EnsureClassConstructed(GUILayoutEntry::StaticClass());
    if (CurrentEventType() != EventType::Layout)
        return RectOfNextEntry();
    GUILayoutEntry* entry = NewEntry();
    entry->ConstructWithOptions(minWidth, maxWidth, minHeight, maxHeight, style, options);
    current->topLevel->Add(entry);
    return GUILayoutEntry::kDummyRect;
}

// Looks in the group that is open now. Right after EndLayoutGroup that is the parent, whose last
// child handed out is the closed group, so the result is that whole group's rectangle.
Rect GUILayoutUtility::GetLastRect()
{
    ZM_FRAME();
    EnsureInitialized();
    zm::EnsureClassConstructed(GUILayoutEntry::StaticClass());
    const EventType type = CurrentEventType();
    if (type == EventType::Layout || type == EventType::Used)
        return GUILayoutEntry::kDummyRect;
    return current->topLevel->GetLast();
}

// Made on first use and stored once stretching is off. All callers share the one object, so a
// change to it would show in every space.
GUIStyle* GUILayoutUtility::GetSpaceStyle()
{
    ZM_FRAME();
    EnsureInitialized();
    if (s_SpaceStyle == nullptr)
    {
        GUIStyle* style = zm::New<GUIStyle>();
        style->ctor();
        style->set_stretchWidth(false);
        s_SpaceStyle = style;
    }
    return s_SpaceStyle;
}

// Asks the engine for the window's current rectangle and converts it from the engine's type.
Rect GUILayoutUtility::Internal_GetWindowRect(int32_t windowID)
{
    ZM_FRAME();
    const Rectf window = ZM_INTERNAL_CALL(GUILayoutUtility_Internal_GetWindowRect)(windowID);
    return {window.x, window.y, window.width, window.height};
}

// The counterpart of Internal_GetWindowRect; the rectangle is converted to the engine's type on
// the way out.
void GUILayoutUtility::Internal_MoveWindow(int32_t windowID, Rect rect)
{
    ZM_FRAME();
    ZM_INTERNAL_CALL(GUILayoutUtility_INTERNAL_CALL_Internal_MoveWindow)(windowID, Engine(rect));
}

// In the second record GetRectForSize and GetRectForSizeRange share the managed name GetRect and
// are told apart by their parameters, so the two lists must stay different.
ZM_BEGIN_CLASS(LayoutCache, ZentuEngineImage, "ZentuEngine", "LayoutCache")
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed)
    ZM_FIELD(topLevel, zm::FieldAttr::Assembly)
    ZM_FIELD(layoutGroups, zm::FieldAttr::Assembly)
    ZM_FIELD(windows, zm::FieldAttr::Assembly)
    ZM_FIELD(spareEntries, zm::FieldAttr::Private)
    ZM_FIELD(spareWordWraps, zm::FieldAttr::Private)
    ZM_FIELD(spareGroups, zm::FieldAttr::Private)
    ZM_FIELD(spareScrollGroups, zm::FieldAttr::Private)
    ZM_CTOR(ctor)
ZM_END_CLASS()

ZM_BEGIN_CLASS(GUILayoutUtility, ZentuEngineImage, "ZentuEngine", "GUILayoutUtility")
    ZM_STATIC_FIELD(s_StoredLayouts, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(s_StoredWindows, zm::FieldAttr::Private)
    ZM_STATIC_FIELD(current, zm::FieldAttr::Assembly)
    ZM_STATIC_FIELD(s_SpaceStyle, zm::FieldAttr::Private)
    ZM_CCTOR(StaticInit)
    ZM_METHOD(SelectLayoutCache, zm::MethodAttr::Assembly)
    ZM_METHOD(Begin, zm::MethodAttr::Assembly)
    ZM_METHOD(BeginWindow, zm::MethodAttr::Assembly)
    ZM_METHOD(RestartRecording, zm::MethodAttr::Private)
    ZM_METHOD(Layout, zm::MethodAttr::Assembly)
    ZM_METHOD(LayoutFullScreen, zm::MethodAttr::Assembly)
    ZM_METHOD(LayoutFreeGroup, zm::MethodAttr::Assembly)
    ZM_METHOD(LayoutSingleGroup, zm::MethodAttr::Private)
    ZM_METHOD(BeginLayoutArea, zm::MethodAttr::Assembly)
    ZM_METHOD(CreateGroupOfType, zm::MethodAttr::Private)
    ZM_METHOD(BeginLayoutGroup, zm::MethodAttr::Assembly)
    ZM_METHOD(EndLayoutGroup, zm::MethodAttr::Assembly)
    ZM_METHOD(GetRectForContent, zm::MethodAttr::Assembly)
    ZM_METHOD(GetRectForContentWithOptions, zm::MethodAttr::Assembly)
    ZM_METHOD_AS(GetRectForSize, "GetRect", zm::MethodAttr::Public)
    ZM_METHOD_AS(GetRectForSizeRange, "GetRect", zm::MethodAttr::Public)
    ZM_METHOD(GetLastRect, zm::MethodAttr::Public)
    ZM_METHOD_AS(GetSpaceStyle, "get_spaceStyle", zm::MethodAttr::Assembly | zm::MethodAttr::SpecialName)
    ZM_METHOD(Internal_GetWindowRect, zm::MethodAttr::Private)
    ZM_METHOD(Internal_MoveWindow, zm::MethodAttr::Private)
ZM_END_CLASS()
} // namespace ZentuEngine
