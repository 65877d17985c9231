// The managed mesh API's natives: a mesh made from script, channels written and read back through
// arrays and lists (interleaved and single-channel streams), the refusals of an unreadable mesh, the
// index natives and the module's registration.
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/Object.h"
#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/InternalCalls.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Meshes/MeshInternalCalls.h"
#include "Runtime/Mono/InternalCalls/InternalCallLists.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingWrapper.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/GameObjectUtility.h"
#include "Runtime/Objects/ObjectDestruction.h"
#include "Runtime/Objects/ObjectRegistry.h"
#include "Tests/Runtime/Meshes/MeshesTestSupport.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"
#include "Tests/Runtime/Mono/NativesTestEnvironment.h"
#include "Tests/Support/ConsoleCapture.h"

namespace
{
using System::Collections::Generic::List;

// Copies raw bytes, so T must have the size and layout of the array's elements. An empty array is
// skipped because it has no element 0 whose address could be taken.
template <class T> std::vector<T> ArrayContents(System::Array* array)
{
    std::vector<T> values(size_t(GetScriptingArrayLength(array)));
    if (!values.empty())
        std::memcpy(static_cast<void*>(values.data()), ScriptingArrayElementAddress(array, 0, sizeof(T)),
                    values.size() * sizeof(T));
    return values;
}

template <class Managed, class T> System::Array* ArrayOf(const std::vector<T>& values)
{
    // The values are copied as raw bytes, so a managed type and its native counterpart must at
    // least agree in size.
    static_assert(sizeof(Managed) == sizeof(T));
    System::Array* array = CreateScriptingArray(zm::ClassOf<Managed>(), int(values.size()));
    if (!values.empty())
        std::memcpy(ScriptingArrayElementAddress(array, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    return array;
}

// A list whose items array is longer than its size, as a script's reused list usually is: the natives
// must read size elements, not the array's length.
template <class Managed, class T> System::Object* ListOf(const std::vector<T>& values)
{
    auto* list = zm::New<List<Managed>>();
    // The constructor argument is the capacity: three values get room for six, while the list's
    // size ends at three.
    list->ctor(int32_t(values.size()) + 3);
    for (const T& value : values)
    {
        Managed item;
        // Each value is converted by copying its bytes into a managed item, so the two types must
        // match in layout here too.
        std::memcpy(static_cast<void*>(&item), &value, sizeof(T));
        list->Add(item);
    }
    return list;
}

// Remembers its meshes by instance ID and not by pointer. A test may destroy a mesh itself;
// TearDown then finds no object under that ID and moves on, where a stored pointer would dangle.
class MeshInternalCalls : public testing::Test
{
protected:
    void TearDown() override
    {
        for (int id : m_Meshes)
            if (Object* object = FindObjectInMap(id))
                DestroyObjectImmediate(object);
    }

    // A mesh made the way the managed constructor makes it.
    System::Object* NewScriptMesh(const char* name = "Hull")
    {
        System::Object* managed = zm::New<ZentuEngine::Object>();
        Mesh_Internal_Create(managed);
        Mesh* mesh = static_cast<Mesh*>(GetNativeObjectFromWrapper(managed));
        // A failed creation is passed over here so that the test can report it with its own check
        // on the wrapper.
        if (mesh != nullptr)
        {
            m_Meshes.push_back(mesh->GetInstanceID());
            mesh->SetName(name);
        }
        return managed;
    }
    // Dereferences without a check, so the wrapper must still have a living mesh behind it.
    static Mesh& NativeMesh(System::Object* managed) { return *static_cast<Mesh*>(GetNativeObjectFromWrapper(managed)); }

    ScopedRecordingDevice m_Device;

private:
    std::vector<int> m_Meshes;
};

const std::vector<Vector3f> kTriangle = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 2, 0)};

TEST_F(MeshInternalCalls, CreateBindsTheManagedObjectToANewRuntimeMeshThatReadsEmptyWithoutMessages)
{
    // The capture starts before the mesh is made, so the empty text at the end covers the creation
    // as well as the six reads.
    ConsoleCapture console;
    System::Object* managed = NewScriptMesh();
    Mesh* mesh = static_cast<Mesh*>(GetNativeObjectFromWrapper(managed));
    ASSERT_NE(nullptr, mesh);
    EXPECT_EQ(kClassMesh, mesh->GetClassID());
    // An object made at run time has a negative instance ID.
    EXPECT_LT(mesh->GetInstanceID(), 0);
    EXPECT_EQ(mesh->GetInstanceID(), GetInstanceIDFromWrapper(managed));
    // The link has to work both ways: the wrapper leads to the mesh, and the mesh remembers that
    // same wrapper.
    EXPECT_EQ(managed, mesh->GetCachedScriptingObject());
    EXPECT_NE(0u, mesh->GetMeshID()) << "awoken";

    for (auto read : {&Mesh_get_vertices, &Mesh_get_normals, &Mesh_get_tangents, &Mesh_get_uv, &Mesh_get_uv2,
                      &Mesh_get_colors32})
    {
        System::Array* array = read(managed);
        // A channel the mesh lacks reads as an array of length zero, not as null.
        ASSERT_NE(nullptr, array);
        EXPECT_EQ(0, GetScriptingArrayLength(array));
    }
    EXPECT_EQ("", console.Text());
}

TEST_F(MeshInternalCalls, ChannelsWrittenFromArraysAndListsReadBackUnchanged)
{
    System::Object* managed = NewScriptMesh();
    const std::vector<Vector3f> normals = {Vector3f(0, 0, 1), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    const std::vector<Vector4f> tangents = {Vector4f(1, 0, 0, -1), Vector4f(0, 1, 0, 1), Vector4f(0, 0, 1, -1)};
    const std::vector<Vector2f> uvs = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0.5f, 1)};
    const std::vector<PackedColorRGBA> colors = {PackedColorRGBA(255, 0, 0, 255), PackedColorRGBA(0, 255, 0, 128),
                                                 PackedColorRGBA(1, 2, 3, 4)};

    // The positions go in first and set the vertex count to three; the channels that follow bring
    // three values each.
    Mesh_set_vertices(managed, ArrayOf<ZentuEngine::Vector3>(kTriangle));
    // Positions alone: the stream holds one channel, read with a single copy.
    EXPECT_EQ(kTriangle, ArrayContents<Vector3f>(Mesh_get_vertices(managed)));

    // List and array setters are mixed on purpose of coverage: normals, tangents and colours
    // arrive as lists, positions and texture coordinates as arrays.
    Mesh_SetNormalsInternal(managed, ListOf<ZentuEngine::Vector3>(normals));
    Mesh_SetTangentsInternal(managed, ListOf<ZentuEngine::Vector4>(tangents));
    Mesh_set_uv(managed, ArrayOf<ZentuEngine::Vector2>(uvs));
    Mesh_SetColors32Internal(managed, ListOf<ZentuEngine::Color32>(colors));
    // A stream of positions alone has a stride of 12 bytes. A larger one means that neighbouring
    // positions are no longer adjacent in memory, so the reads below must step by the stride and
    // cannot copy one block.
    ASSERT_GT(NativeMesh(managed).GetVertexData().GetChannelStride(kShaderChannelVertex), sizeof(Vector3f))
        << "the channels now share an interleaved stream";

    EXPECT_EQ(kTriangle, ArrayContents<Vector3f>(Mesh_get_vertices(managed)));
    EXPECT_EQ(normals, ArrayContents<Vector3f>(Mesh_get_normals(managed)));
    EXPECT_EQ(tangents, ArrayContents<Vector4f>(Mesh_get_tangents(managed)));
    EXPECT_EQ(uvs, ArrayContents<Vector2f>(Mesh_get_uv(managed)));
    EXPECT_EQ(colors, ArrayContents<PackedColorRGBA>(Mesh_get_colors32(managed)));

    // The second UV set is absent: empty, and no message.
    ConsoleCapture console;
    EXPECT_EQ(0, GetScriptingArrayLength(Mesh_get_uv2(managed)));
    EXPECT_EQ("", console.Text());

    // The list form names the UV set and the vector size; its count is in vectors.
    const std::vector<Vector2f> uv2 = {Vector2f(1, 2), Vector2f(3, 4), Vector2f(5, 6)};
    // The 1 selects the second UV set and the 2 is the number of floats in a vector. The list
    // holds three vectors, so the count is three and not six.
    Mesh_SetUVInternal(managed, ListOf<ZentuEngine::Vector2>(uv2), 1, 2);
    EXPECT_EQ(uv2, ArrayContents<Vector2f>(Mesh_get_uv2(managed)));
    Mesh_SetUVInternal(managed, nullptr, 1, 2);
    EXPECT_EQ(0, GetScriptingArrayLength(Mesh_get_uv2(managed))) << "a null list removes the channel";

    // Float colours are converted to bytes on the way in.
    const std::vector<ColorRGBA> floatColors = {ColorRGBA(1, 0, 0, 1), ColorRGBA(0, 1, 0, 1),
                                                 ColorRGBA(0, 0, 1, 0)};
    // A component of 1 becomes 255 and 0 stays 0, in alpha too: the last colour is fully blue with
    // alpha 0.
    Mesh_set_colors(managed, ArrayOf<ZentuEngine::Color>(floatColors));
    EXPECT_EQ((std::vector<PackedColorRGBA>{PackedColorRGBA(255, 0, 0, 255), PackedColorRGBA(0, 255, 0, 255),
                                            PackedColorRGBA(0, 0, 255, 0)}),
              ArrayContents<PackedColorRGBA>(Mesh_get_colors32(managed)));
}

TEST_F(MeshInternalCalls, TrianglesAndIndicesRoundTripAndSubMeshCountFollowsTheForm)
{
    System::Object* managed = NewScriptMesh();
    Mesh_SetVerticesInternal(managed, ListOf<ZentuEngine::Vector3>(kTriangle));
    Mesh& mesh = NativeMesh(managed);
    // Starting from three sub-meshes makes the drop to one visible after the array form is used.
    mesh.SetSubMeshCount(3, false);

    Mesh_set_triangles(managed, ArrayOf<int32_t>(std::vector<int32_t>{0, 1, 2}));
    EXPECT_EQ(1u, mesh.GetSubMeshCount()) << "the array form makes one sub-mesh";
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ArrayContents<int32_t>(Mesh_GetIndices(managed, 0)));

    // Back to two sub-meshes, so that the list form has a second one to write to while sub-mesh 0
    // still holds the indices from the array.
    mesh.SetSubMeshCount(2, false);
    auto* list = zm::New<List<int32_t>>();
    // Room for 16 with three added: taking the length of the items array for the count would bring
    // in 13 extra indices.
    list->ctor(16);
    for (int32_t index : {2, 1, 0})
        list->Add(index);
    Mesh_SetTrianglesInternal(managed, list, 1);
    EXPECT_EQ(2u, mesh.GetSubMeshCount()) << "the list form keeps the sub-mesh count";
    EXPECT_EQ((std::vector<int32_t>{2, 1, 0}), ArrayContents<int32_t>(Mesh_GetIndices(managed, 1)));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ArrayContents<int32_t>(Mesh_GetIndices(managed, 0)));

    // Vertices cannot shrink below an index in use: the mesh refuses and logs; the native adds nothing.
    ConsoleCapture console;
    // One vertex would leave index 0 alone valid while both sub-meshes use indices up to 2, so the
    // count must stay at three.
    Mesh_set_vertices(managed, ArrayOf<ZentuEngine::Vector3>(std::vector<Vector3f>{Vector3f(0, 0, 0)}));
    EXPECT_EQ(3u, mesh.GetVertexCount());
    EXPECT_NE("", console.Text());

    // Clear needs no readability and leaves one empty sub-mesh.
    mesh.SetIsReadable(false);
    Mesh_Clear(managed, false);
    EXPECT_EQ(0u, mesh.GetVertexCount());
}

TEST_F(MeshInternalCalls, AnUnreadableMeshRefusesEveryAccessByNameAndChangesNothing)
{
    System::Object* managed = NewScriptMesh("Keel");
    Mesh_set_vertices(managed, ArrayOf<ZentuEngine::Vector3>(kTriangle));
    Mesh_set_triangles(managed, ArrayOf<int32_t>(std::vector<int32_t>{0, 1, 2}));
    Mesh& mesh = NativeMesh(managed);
    mesh.SetIsReadable(false);

    // The nines differ from each position in kTriangle, so a setter that wrote despite the refusal
    // would show up in the final comparison.
    System::Array* points = ArrayOf<ZentuEngine::Vector3>(std::vector<Vector3f>(3, Vector3f(9, 9, 9)));
    System::Object* pointList = ListOf<ZentuEngine::Vector3>(std::vector<Vector3f>(3, Vector3f(9, 9, 9)));
    struct Case
    {
        const char* what;
        std::function<System::Array*()> call; // returns the getter's array, null for setters
    };
    // The setters return nothing, so their lambdas use the comma operator to yield null and fit
    // the same function type as the getters. Several setters get a null array or list, and the
    // refusal must still be the message logged. The name in the message belongs to the native and
    // not to the channel: Mesh_set_uv reports "uv" while Mesh_SetUVInternal reports "uvs", even
    // for the first set.
    const std::vector<Case> cases = {
        {"vertices", [&] { return Mesh_get_vertices(managed); }},
        {"vertices", [&] { return Mesh_set_vertices(managed, points), nullptr; }},
        {"vertices", [&] { return Mesh_SetVerticesInternal(managed, pointList), nullptr; }},
        {"normals", [&] { return Mesh_get_normals(managed); }},
        {"normals", [&] { return Mesh_set_normals(managed, points), nullptr; }},
        {"normals", [&] { return Mesh_SetNormalsInternal(managed, pointList), nullptr; }},
        {"tangents", [&] { return Mesh_get_tangents(managed); }},
        {"tangents", [&] { return Mesh_SetTangentsInternal(managed, nullptr), nullptr; }},
        {"uv", [&] { return Mesh_get_uv(managed); }},
        {"uv", [&] { return Mesh_set_uv(managed, nullptr), nullptr; }},
        {"uv2", [&] { return Mesh_get_uv2(managed); }},
        {"uvs", [&] { return Mesh_SetUVInternal(managed, nullptr, 0, 2), nullptr; }},
        {"colors", [&] { return Mesh_get_colors32(managed); }},
        {"colors", [&] { return Mesh_set_colors(managed, nullptr), nullptr; }},
        {"colors", [&] { return Mesh_SetColors32Internal(managed, nullptr), nullptr; }},
        {"triangles", [&] { return Mesh_set_triangles(managed, nullptr), nullptr; }},
    };
    for (const Case& c : cases)
    {
        // Each case has its own capture, so a message left by an earlier case cannot satisfy the
        // search.
        ConsoleCapture console;
        System::Array* result = c.call();
        EXPECT_NE(std::string::npos,
                  console.Text().find(std::string("Not allowed to access ") + c.what + " on mesh 'Keel'"))
            << c.what << ": " << console.Text();
        // A refused getter that returns an array must return an empty one; null is what the setter
        // lambdas give back.
        if (result != nullptr)
        {
            EXPECT_EQ(0, GetScriptingArrayLength(result)) << c.what;
        }
    }
    // These natives word the refusal differently: it says "call" instead of "access" and names the
    // method with its parentheses.
    const std::vector<std::pair<std::string, std::function<void()>>> calls = {
        {"RecalculateBounds()", [&] { Mesh_RecalculateBounds(managed); }},
        {"SetTriangles()", [&] { Mesh_SetTrianglesInternal(managed, nullptr, 0); }},
        {"GetIndices()", [&] { EXPECT_EQ(0, GetScriptingArrayLength(Mesh_GetIndices(managed, 0))); }},
    };
    for (const auto& [what, call] : calls)
    {
        ConsoleCapture console;
        call();
        EXPECT_NE(std::string::npos, console.Text().find("Not allowed to call " + what + " on mesh 'Keel'"))
            << console.Text();
    }

    // Reading has to be allowed again before the getters can show that the data is unchanged. The
    // vertices and indices must be those set at the start, and the refused normals must not have
    // added a channel.
    mesh.SetIsReadable(true);
    EXPECT_EQ(kTriangle, ArrayContents<Vector3f>(Mesh_get_vertices(managed)));
    EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), ArrayContents<int32_t>(Mesh_GetIndices(managed, 0)));
    EXPECT_FALSE(mesh.GetVertexData().HasChannel(kShaderChannelNormal));
}

TEST_F(MeshInternalCalls, ANullOrDestroyedReceiverRaisesNullReference)
{
    System::Object* managed = NewScriptMesh();
    // The managed object outlives its mesh, so the second receiver is a wrapper that is not null
    // but has no native object left. Both receivers must raise the same exception.
    DestroyObjectImmediate(&NativeMesh(managed));
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), managed})
    {
        // The text is the exception's type followed by a colon and an empty message.
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Mesh_get_vertices(receiver); }));
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Mesh_set_triangles(receiver, nullptr); }));
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { Mesh_Clear(receiver, true); }));
    }
}

TEST_F(MeshInternalCalls, AFilterTakesTheScriptsMeshAndHandsItToItsRenderer)
{
    // The null ends the list of component names. The filter and the renderer share one game
    // object, which is how a mesh set on the filter can reach the renderer.
    GameObject& gameObject = CreateGameObject("Crate", "Transform", "MeshFilter", "MeshRenderer", nullptr);
    MeshFilter& filter = *static_cast<MeshFilter*>(gameObject.FindComponentByClassID(kClassMeshFilter));
    auto& renderer = *static_cast<MeshRenderer*>(gameObject.FindComponentByClassID(kClassMeshRenderer));
    System::Object* self = GetOrCreateScriptingWrapper(&filter);
    System::Object* managed = NewScriptMesh();
    Mesh& mesh = NativeMesh(managed);

    MeshFilter_set_mesh(self, managed);
    EXPECT_EQ(&mesh, filter.GetMesh());
    // The renderer is never given the mesh directly; its ID changes because the filter passes on
    // what it was assigned.
    EXPECT_EQ(mesh.GetInstanceID(), renderer.GetMeshInstanceID());
    MeshFilter_set_mesh(self, nullptr);
    EXPECT_EQ(0, filter.GetMeshInstanceID());
    EXPECT_EQ(0, renderer.GetMeshInstanceID());

    // A mesh destroyed behind its wrapper arrives as null.
    MeshFilter_set_mesh(self, managed);
    DestroyObjectImmediate(&mesh);
    MeshFilter_set_mesh(self, managed);
    EXPECT_EQ(0, filter.GetMeshInstanceID());

    // Destroying the game object takes the filter with it, which turns self into a wrapper without
    // a native object for the receiver check below.
    DestroyObjectImmediate(&gameObject);
    for (System::Object* receiver : {static_cast<System::Object*>(nullptr), self})
        EXPECT_EQ("System.NullReferenceException: ", RaisedBy([&] { MeshFilter_set_mesh(receiver, nullptr); }));
}

TEST(MeshesModule, RegistrationBindsEveryMeshKeyToItsNative)
{
    // The program's environment registered the module once; a second key is refused.
    EXPECT_EQ(reinterpret_cast<const void*>(&Mesh_get_vertices),
              zm::ResolveInternalCall("ZentuEngine.Mesh::get_vertices"));
    // The key is offered with a different function, and the false result shows that a bound key
    // does not accept another one.
    EXPECT_FALSE(zm::AddInternalCall("ZentuEngine.Mesh::get_vertices", reinterpret_cast<const void*>(&Mesh_Clear)));
    int meshKeys = 0;
    for (const std::string& key : BoundModuleInternalCallKeys())
        meshKeys += std::string(InternalCallClassPart(key.c_str()).c_str()) == "Mesh";
    EXPECT_EQ(21, meshKeys);
    EXPECT_EQ(reinterpret_cast<const void*>(&MeshFilter_set_mesh), zm::ResolveInternalCall("ZentuEngine.MeshFilter::set_mesh"));
}
} // namespace
