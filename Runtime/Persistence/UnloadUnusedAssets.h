#pragma once
// Unloading unused assets: frees every loaded object that nothing alive refers to. A mark pass starts
// from fixed roots (non-persistent components, script behaviours on game objects, objects with the
// keep-loaded hide flag 32, the managers in the manager slots and, on request, what managed code
// reaches), follows native references through fast paths for the most numerous classes and through
// each class's reference-remapping transfer for the rest, then deletes everything left unmarked
// through the batch deletion service (BatchDelete.h): the main thread unregisters, the
// "BatchDeleteObjects" thread runs the destructors.
//
// What survives regardless: non-persistent game objects and transforms (scene objects belong to the
// scene) and asset bundles (they are released only through their own unload). Objects of the no-scan
// classes are kept when reached, but their references are never followed, so a texture that only the
// resource manager, preload data or an asset bundle lists is unloaded.
//
// An unloaded persistent object keeps its place in its file: dereferencing its instance ID later loads
// it again.
//
// Main thread only; takes the object-registry lock only to copy the instance-ID map and to unregister
// each batch. Costs one pass over the instance-ID map, one hash insert per unmarked object and one
// scan per reached object; nothing is allocated per marked object.
#include <cstdint>

class Component;
class GameObject;
class Object;
class GarbageCollectorThreadState;

// Marks, deletes, and prints the two console lines with the counts and phase timings (also when
// nothing was unused).
void UnloadUnusedAssetsImmediate(bool includeManagedReferences);

// --- For the classes' marking fast paths ---

// Marks the object of the instance ID as reachable and queues it for scanning unless its class is a
// no-scan class. IDs that are 0, not loaded, already marked or not candidates for unloading do nothing.
// Never loads.
void MarkInstanceIDAsUsed(int32_t instanceID, GarbageCollectorThreadState& state);
void MarkObjectAsUsed(const Object* object, GarbageCollectorThreadState& state);
// Every component of the game object.
void MarkComponentsAsUsed(const GameObject& gameObject, GarbageCollectorThreadState& state);
// The component's game object, when the component is persistent (scene game objects are never
// candidates, so marking them would only cost a lookup).
void MarkGameObjectAsUsed(const Component& component, bool persistent, GarbageCollectorThreadState& state);

// A class's fast path: marks what the object references, in place of its reference transfer.
// persistent tells whether the object belongs to a serialized file.
typedef void (*UnloadMarkDependenciesFunction)(Object& object, bool persistent, GarbageCollectorThreadState& state);
// Installs the fast path for objects of exactly this class ID; null returns the class to its
// reference transfer. Game objects, transforms and script behaviours have built-in paths that this
// cannot replace. Set at start-up, on the main thread, by the modules of the most numerous classes:
//   Material       its shader and the texture of every saved texture property
//   MeshRenderer   its game object, every material, the probe anchor, m_AdditionalVertexStreams
//                  (not the static batch root)
//   MeshFilter     its game object, m_Mesh
//   MeshCollider   its game object, m_Material, m_Mesh
//   BoxCollider    its game object, m_Material
// Until a module installs its path, its class goes through its reference transfer.
void SetUnloadMarkDependenciesFunction(int classID, UnloadMarkDependenciesFunction function);

// True for the classes whose references are never followed when unloading (textures, meshes, render
// textures, cubemaps, scripts, the tag, resource and network managers, asset bundles, preload data,
// and the reserved IDs 158 and 171). Exact class IDs, not derivation.
bool SkipReferencesWhenUnloadingClassID(int classID);
