#pragma once
// LoadSceneOperation: reads a whole scene on the loading thread (the assets its PreloadData lists, its
// shared-assets file, then its scene file) and activates it on the main thread in one of three modes:
// single (the previous scene is destroyed first, the objects kept across level changes survive),
// additive, or the first scene at player start-up.
//
// Textures, meshes, animation clips, materials and sprites, and everything of the preload list and
// the shared-assets file, are integrated one at a time inside the frame budget; the scene file's other
// objects wait in the awake queue and come alive together at activation, managers first and script
// behaviours last. Progress: 0.9 x processed / total while reading, 0.9 once read (also while
// integration is not allowed), 1.0 when done.
//
// A finished load completes no earlier than the frame after the one that first found it read and its
// queue drained, so scripts see a whole frame at 0.9.
#include "Runtime/Core/Memory/EngineString.h"
#include "Runtime/Objects/LoadedObjectAwakeQueue.h"
#include "Runtime/Objects/SceneLoadMode.h"
#include "Runtime/SceneLoading/LoadOperation.h"
#include "Runtime/Serialization/GenerateIDFunctor.h"

struct SceneRecord;

class LoadSceneOperation : public LoadOperation
{
public:
    LoadSceneOperation(SceneRecord& scene, SceneLoadMode mode, bool mustCompleteImmediately);

    void Perform() override;
    bool IntegrateTimeSliced(int budgetMilliseconds) override;
    void IntegrateMainThread() override;
    bool MustCompleteImmediately() override { return m_MustCompleteImmediately; }
    bool GetAllowIntegration() override { return __atomic_load_n(&m_AllowIntegration, __ATOMIC_SEQ_CST); }
    void SetAllowIntegration(bool allow) override { __atomic_store_n(&m_AllowIntegration, allow, __ATOMIC_SEQ_CST); }

    SceneRecord& GetScene() const { return *m_Scene; }
    SceneLoadMode GetMode() const { return m_Mode; }

private:
    // Loading thread, steps of Perform.
    void ReadPreloadData();
    void ListSceneObjects(dynamic_array<int64_t>& readList, dynamic_array<int>& awakeIndices);
    void CloseSceneStreams();

    // Main thread, activation by mode.
    void ActivateSingle();
    void ActivateAdditive();
    void ActivateFirstScene();
    void RegisterAndAwake();
    void AwakeWithSceneHooks();
    void ReleaseLoadData();

    SceneRecord* m_Scene;
    EngineString m_ScenePath;
    dynamic_array<int32_t> m_PreloadList{kMemSerialization};
    LoadedObjectAwakeQueue m_AwakeQueue{kMemSerialization};
    SceneLoadMode m_Mode;
    bool m_AllowIntegration = true;
    bool m_DelayedOnce = false;
    bool m_MustCompleteImmediately;
};

// The single-mode level change keeps the objects marked to survive it, and everything they reference,
// by marking them as not to be saved (hide flag 4) while the previous scene is destroyed. Marks the
// objects of the set that are not marked yet and returns them; ClearKeptObjectMarks takes the mark off
// those again (objects destroyed meanwhile are skipped).
void MarkKeptObjects(const InstanceIDSet& objects, dynamic_array<int32_t>& marked);
void ClearKeptObjectMarks(const dynamic_array<int32_t>& marked);
