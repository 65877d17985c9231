#pragma once
// ZentuEngine.GUILayoutUtility and LayoutCache: the per-owner layout caches, the rectangle requests of
// laid-out controls, areas and windows, and the layout run. On the layout event requests record
// entries and answer the dummy rectangle; after the GUI method returns, EndGUI lays the groups out;
// the later events of the frame take the recorded rectangles back in order. Script owners and window
// ids are kept in separate stores, so equal ids never share a cache. Caches are never removed.
//
// Main thread, inside GUI passes.
#include <cstdint>

#include "Managed/ZentuEngine/GUILayoutGroup.h"
#include "Managed/ZentuEngine/GUIStack.h"
#include "Platform/ManagedRuntime/Dictionary.h"
#include "Platform/ManagedRuntime/Type.h"

namespace ZentuEngine
{
class GUIContent;

class LayoutCache : public System::Object
{
    ZM_CLASS(LayoutCache, System::Object)
public:
    GUILayoutGroup* topLevel;
    // The groups opened and not yet closed, the innermost last.
    GUIStack* layoutGroups;
    // The owner's areas and windows, each laid out on its own.
    GUILayoutGroup* windows;
    // The entries and groups of the owner's last layout event, made again by the next one instead of
    // new ones, so a steady GUI allocates no layout objects after its first frame. One list per class
    // the layout makes itself; a script's own group types are left to the collector.
    System::Collections::Generic::List<GUILayoutEntry*>* spareEntries;
    System::Collections::Generic::List<GUILayoutEntry*>* spareWordWraps;
    System::Collections::Generic::List<GUILayoutEntry*>* spareGroups;
    System::Collections::Generic::List<GUILayoutEntry*>* spareScrollGroups;

    void ctor();
};

class GUILayoutUtility : public System::Object
{
    ZM_CLASS(GUILayoutUtility, System::Object)
public:
    using Caches = System::Collections::Generic::Dictionary<int32_t, LayoutCache*>;
    static Caches* s_StoredLayouts;
    static Caches* s_StoredWindows;
    // The working cache: its fields are overwritten from the selected owner's cache.
    static LayoutCache* current;
    static GUIStyle* s_SpaceStyle;

    static void StaticInit();
    static LayoutCache* SelectLayoutCache(int32_t instanceID, bool isWindow);
    static void Begin(int32_t instanceID);
    static void BeginWindow(int32_t windowID, GUIStyle* style, GUILayoutOptions* options);
    static void Layout();
    static void LayoutFullScreen();
    static void LayoutFreeGroup(GUILayoutGroup* group);
    static void LayoutSingleGroup(GUILayoutGroup* group);
    static GUILayoutGroup* BeginLayoutArea(GUIStyle* style, System::Type* layoutType);
    // A group nested in the current one, which it becomes; on the used event a throwaway group, so the
    // recorded layout stays as the layout event left it. ArgumentException when the recorded child is
    // not of the type.
    static GUILayoutGroup* BeginLayoutGroup(GUIStyle* style, GUILayoutOptions* options, System::Type* layoutType);
    static void EndLayoutGroup();
    // ArgumentException unless the type is a layout group.
    static GUILayoutGroup* CreateGroupOfType(System::Type* layoutType);
    static Rect GetRectForContent(GUIContent* content, GUIStyle* style);
    static Rect GetRectForContentWithOptions(GUIContent* content, GUIStyle* style, GUILayoutOptions* options);
    static Rect GetRectForSize(float width, float height, GUIStyle* style, GUILayoutOptions* options);
    static Rect GetRectForSizeRange(float minWidth, float maxWidth, float minHeight, float maxHeight,
                                    GUIStyle* style, GUILayoutOptions* options);
    static Rect GetLastRect();
    static GUIStyle* GetSpaceStyle();
    static Rect Internal_GetWindowRect(int32_t windowID);
    static void Internal_MoveWindow(int32_t windowID, Rect rect);

private:
    static void EnsureInitialized();
    // The layout event starts the selected owner's recording afresh, its last one becoming spares.
    static void RestartRecording(LayoutCache* cache);
    // A spare of the class, its rectangle cleared for the caller to construct again; null when there
    // is none.
    static GUILayoutEntry* TakeSpare(zm::ClassRecord* klass);
    // Not yet constructed.
    static GUILayoutEntry* NewEntry();
    static GUILayoutGroup* NewGroup();
    static void LayoutTopLevel(float width, float height);
    // Input and repaint events: the next recorded entry's rectangle. Layout and used events: the
    // dummy rectangle, the layout event recording the entry first.
    static Rect RectOfNextEntry();
};
} // namespace ZentuEngine
