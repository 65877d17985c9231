// Copy on write of the shared mesh data. The threaded test is meant for the ThreadSanitizer build as
// much as for its assertions: a reader job and the editing main thread must never touch one record.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"

TEST(SharedMeshData, AnEditGivesTheMeshAPrivateCopyAndTheHolderKeepsTheOld)
{
    Mesh* mesh = NewMesh();
    std::vector<Vector3f> positions(3, Vector3f(1, 2, 3));
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 3));
    SharedMeshData* held = mesh->AcquireSharedMeshData();
    // One reference belongs to the mesh, the other to this test.
    EXPECT_EQ(held->GetRefCount(), 2);

    std::vector<Vector3f> moved(3, Vector3f(9, 9, 9));
    ASSERT_TRUE(mesh->SetVertices(moved.data(), 3));
    // At a count of 2 the edit may not write in place. The mesh moves to a copy and gives up its
    // reference to the old record, which leaves the test's alone.
    EXPECT_NE(&mesh->GetSharedMeshData(), held);
    EXPECT_EQ(held->GetRefCount(), 1);
    const Vector3f* old = reinterpret_cast<const Vector3f*>(held->m_VertexData.GetDataPtr());
    EXPECT_EQ(old[2], Vector3f(1, 2, 3));
    // This is the last reference, so old must not be read after it.
    held->Release(kMemVertexData);

    // Unshared data is edited in place.
    const SharedMeshData* before = &mesh->GetSharedMeshData();
    ASSERT_TRUE(mesh->SetVertices(positions.data(), 3));
    EXPECT_EQ(&mesh->GetSharedMeshData(), before);
    DeleteObject(mesh);
}

TEST(SharedMeshData, ReaderThreadSeesAStableSnapshotWhileTheMainThreadEdits)
{
    Mesh* mesh = NewMesh();
    const uint32_t count = 256;
    std::vector<Vector3f> positions(count, Vector3f(1, 1, 1));
    ASSERT_TRUE(mesh->SetVertices(positions.data(), count));

    std::atomic<bool> mismatch{false};
    std::vector<std::thread> readers;
    for (int round = 0; round < 8; ++round)
    {
        // Taken before the edit and on the same thread, so the reader already holds its reference
        // when SetVertices looks at the count.
        SharedMeshData* snapshot = mesh->AcquireSharedMeshData();
        // Round r reads what the previous round wrote: round 0 sees the initial 1, round 1 sees 0
        // + 2 = 2.
        const float expected = float(round + 1);
        readers.emplace_back(
            [snapshot, expected, count, &mismatch]
            {
                for (int pass = 0; pass < 50; ++pass)
                {
                    const Vector3f* p = reinterpret_cast<const Vector3f*>(snapshot->m_VertexData.GetDataPtr());
                    for (uint32_t i = 0; i < count; ++i)
                    {
                        if (p[i].x != expected)
                            mismatch = true;
                    }
                }
                // This may come before or after the main thread's edit. If it comes first the data
                // is unshared again and may be edited in place, as nobody reads it any more.
                snapshot->Release(kMemVertexData);
            });
        std::vector<Vector3f> next(count, Vector3f(float(round + 2), 0, 0));
        ASSERT_TRUE(mesh->SetVertices(next.data(), count));
    }
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_FALSE(mismatch);
    // After the joins the eight snapshot references are gone and the mesh's own is left.
    EXPECT_EQ(mesh->GetSharedMeshData().GetRefCount(), 1);
    DeleteObject(mesh);
}
