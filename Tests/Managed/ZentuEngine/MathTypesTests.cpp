// The managed math value types: exact bits of their arithmetic and conversions, the tolerance of the
// operators against the exactness of Equals, hashes from the floats' bits, index errors, and the
// Mathf functions with their edge values.
#include <bit>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "Managed/ZentuEngine/ValueTypes.h"
#include "Platform/ManagedRuntime/Boxing.h"
#include "Platform/ManagedRuntime/Equality.h"
#include "Platform/ManagedRuntime/List.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Objects/TagManager.h"
#include "Tests/Runtime/Mono/InternalCallTestSupport.h"

// The tests sit in the types' namespace so that they name them as scripts do.
namespace ZentuEngine
{

namespace
{
// NaN equals nothing, itself included, so it shows which way each comparison or clamp falls when
// its test comes out false.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInfinity = std::numeric_limits<float>::infinity();

uint32_t Bits(float value)
{
    // EXPECT_EQ on floats would take -0 for +0 and fail on two equal NaNs; the raw bits settle
    // both.
    return std::bit_cast<uint32_t>(value);
}

// Field-by-field bit equality, so that -0 and NaN payloads count.
template <class V> void ExpectSameBits(const V& expected, const V& actual, const char* what = "")
{
    // The word loop below would drop trailing bytes if the size were not a multiple of four.
    static_assert(sizeof(V) % 4 == 0);
    // The index in a failure message counts 32-bit words in storage order. For a Matrix4x4, field
    // 9 is row 1, column 2, because elements run down the columns.
    const auto* e = reinterpret_cast<const uint32_t*>(&expected);
    const auto* a = reinterpret_cast<const uint32_t*>(&actual);
    for (size_t i = 0; i < sizeof(V) / 4; ++i)
        EXPECT_EQ(e[i], a[i]) << what << " field " << i;
}
// Field-by-field float equality (-0 equals +0), for results the engine computes.
template <class V> void ExpectSameValues(const V& expected, const V& actual, const char* what = "")
{
    // V must consist of floats only, since each word is read as one. A NaN in either value fails
    // here, even against the same NaN.
    const auto* e = reinterpret_cast<const float*>(&expected);
    const auto* a = reinterpret_cast<const float*>(&actual);
    for (size_t i = 0; i < sizeof(V) / 4; ++i)
        EXPECT_EQ(e[i], a[i]) << what << " field " << i;
}
} // namespace

TEST(ManagedVectors, NormalizingKeepsOnlyVectorsLongerThanTheMinimumLength)
{
    // The minimum length lies between 1e-6 and 2e-5. A shorter vector becomes zero instead of
    // being scaled up, and a NaN length ends the same way because it does not compare as longer.
    ExpectSameBits(Vector3{0, 0, 0}, Vector3::Normalize({1e-6f, 0, 0}), "1e-6");
    ExpectSameBits(Vector3{1, 0, 0}, Vector3::Normalize({2e-5f, 0, 0}), "2e-5");
    ExpectSameBits(Vector3{0, 0, 0}, Vector3::Normalize({kNaN, 0, 0}), "NaN");
    Vector3 v{0, 3, 4};
    v.NormalizeInPlace();
    ExpectSameBits(Vector3{0, 0.6f, 0.8f}, v);
    EXPECT_EQ(5.0f, (Vector3{0, 3, 4}).GetMagnitude());
    Vector2 small{1e-6f, 0};
    small.NormalizeInPlace();
    ExpectSameBits(Vector2{0, 0}, small);
    Vector2 flat{2e-5f, 0};
    flat.NormalizeInPlace();
    ExpectSameBits(Vector2{1, 0}, flat);
}

TEST(ManagedVectors, OperatorsCompareWithinTheThresholdAndEqualsExactly)
{
    struct Case
    {
        Vector3 a, b;
        // Both answers are listed because != is not the negation of ==. The NaN row expects false
        // from each, so code that replaces one operator with the negated other changes behaviour.
        bool equal, unequal;
    };
    // The operators compare the squared distance with the threshold: 5e-6 squared is 2.5e-11,
    // below it and so equal.
    const Case cases[] = {
        {{0, 0, 0}, {5e-6f, 0, 0}, true, false},
        {{0, 0, 0}, {1e-5f, 0, 0}, false, true}, // 1e-10 is not below 9.99999944e-11
        {{kNaN, 0, 0}, {kNaN, 0, 0}, false, false},
        {{1, 2, 3}, {1, 2, 3}, true, false},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.equal, c.a == c.b) << c.b.x;
        EXPECT_EQ(c.unequal, c.a != c.b) << c.b.x;
    }
    EXPECT_EQ(9.99999944e-11f, kVectorEqualityThreshold);
    Vector3 withNaN{kNaN, 1, 2};
    // Equals finds a NaN component equal to itself where == does not, so a value holding NaN can
    // still be found as a key. It is not a bit comparison either, since -0 equals +0 below.
    EXPECT_TRUE(withNaN.Equals(zm::Box(withNaN)));
    EXPECT_FALSE((Vector3{0, 0, 0}).Equals(zm::Box(Vector3{5e-6f, 0, 0})));
    EXPECT_TRUE((Vector3{0, 0, 0}).Equals(zm::Box(Vector3{-0.0f, 0, 0})));
    EXPECT_FALSE((Vector3{1, 2, 0}).Equals(zm::Box(Vector2{1, 2}))) << "another type is never equal";
    EXPECT_FALSE((Vector3{1, 2, 0}).Equals(nullptr));
    // A box answers with the type's own Equals, hash and text, not its bytes.
    System::Object* zero = zm::Box(Vector3{0, 0, 0});
    System::Object* negativeZero = zm::Box(Vector3{-0.0f, 0, 0});
    EXPECT_TRUE(zero->Equals(negativeZero));
    EXPECT_EQ((Vector3{0, 0, 0}).GetHashCode(), zero->GetHashCode());
    EXPECT_EQ(zm::ToUTF8((Vector3{1, 2, 3}).ToString()), zm::ToUTF8(zm::Box(Vector3{1, 2, 3})->ToString()));
    EXPECT_TRUE(Vector2::ApproxEqual({0, 0}, {5e-6f, 0}));
    // As with Vector3, a NaN component makes both the equal and the not-equal form answer false.
    EXPECT_FALSE(Vector2::ApproxNotEqual({kNaN, 0}, {0, 0}));
    EXPECT_FALSE(Vector2::ApproxEqual({kNaN, 0}, {0, 0}));
    EXPECT_TRUE(Vector4::ApproxEqual({0, 0, 0, 0}, {0, 0, 0, 5e-6f}));
}

// The expected values are worked out by hand from the IEEE bits. For the Rect, 1 gives 0x3f800000,
// 3 << 2 gives 0x01000000, 2 >> 2 gives 0x10000000 and 4 >> 1 gives 0x20400000; their exclusive or
// is 0x0ec00000.
TEST(ManagedVectors, HashesCombineTheFloatBitsWithShiftsInTheirOwnOrder)
{
    // h(1) = 0x3f800000, h(2) << 2 overflows to 0, h(-1) >> 2 keeps the sign: 0xefe00000.
    EXPECT_EQ(int32_t(0x3f800000u ^ 0xefe00000u), (Vector3{1, 2, -1}).GetHashCode());
    // The bits of 2 are 0x40000000, which a shift by two pushes out of 32 bits, so only x is left
    // in the hash.
    EXPECT_EQ(int32_t(0x3f800000u ^ 0u), (Vector2{1, 2}).GetHashCode());
    // x, then width << 2, then y >> 2, then height >> 1.
    EXPECT_EQ(int32_t(0x0ec00000u), (Rect{1, 2, 3, 4}).GetHashCode());
    // Four-float types share one mixing order, so the same four numbers hash alike as a Vector4,
    // Color or Quaternion.
    EXPECT_EQ((Vector4{0.5f, 1, 2, 3}).GetHashCode(), (Color{0.5f, 1, 2, 3}).GetHashCode());
    EXPECT_EQ((Vector4{0.5f, 1, 2, 3}).GetHashCode(), (Quaternion{0.5f, 1, 2, 3}).GetHashCode());
    Bounds bounds{{1, 2, -1}, {0.5f, 1, 2}};
    // The shift is done on uint32_t so that bits leaving the top are simply dropped, whatever the
    // sign of the hash.
    EXPECT_EQ(bounds.m_Center.GetHashCode() ^ int32_t(uint32_t(bounds.m_Extents.GetHashCode()) << 2),
              bounds.GetHashCode());
}

TEST(ManagedVectors, IndexersRejectIndicesOutsideTheirComponents)
{
    Vector2 v2{1, 2};
    Vector3 v3{1, 2, 3};
    Vector4 v4{1, 2, 3, 4};
    // These are the nearest invalid indices on either side of the valid 0 and 1.
    for (int32_t index : {-1, 2})
        EXPECT_NE("", RaisedBy([&] { v2.GetComponent(index); })) << index;
    EXPECT_EQ("System.IndexOutOfRangeException: Vector3 index must be from 0 to 2.",
              RaisedBy([&] { v3.SetComponent(3, 9); }));
    EXPECT_NE("", RaisedBy([&] { v4.GetComponent(4); }));
    // The lambda held v3 by reference, so a write made before the error was raised would show
    // here.
    ExpectSameBits(Vector3{1, 2, 3}, v3, "unchanged");
    v4.SetComponent(3, 7);
    EXPECT_EQ(7.0f, v4.w);
    EXPECT_EQ(2.0f, v2.GetComponent(1));
}

TEST(ManagedVectors, MoveTowardsProjectAngleAndLerp)
{
    // The distance is zero here, so dividing by it to get a direction would give NaN.
    ExpectSameBits(Vector3{1, 1, 1}, Vector3::MoveTowards({1, 1, 1}, {1, 1, 1}, 0.5f), "at target");
    Vector3 target{0.1f, 0.2f, 0.3f};
    // The step of 10 exceeds the distance of about 0.37, and the target comes back bit for bit,
    // with no rounding from a computed sum.
    ExpectSameBits(target, Vector3::MoveTowards({0, 0, 0}, target, 10.0f), "within reach");
    ExpectSameBits(Vector3{0, 0, 2}, Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, 2.0f));
    // A negative step moves away from the target: the direction (0, 0, 1) times -2 is added to the
    // start.
    ExpectSameBits(Vector3{0, 0, -2}, Vector3::MoveTowards({0, 0, 0}, {0, 0, 10}, -2.0f), "negative step");

    // Projecting onto a zero vector gives zero; the usual division by its squared length would be
    // 0/0.
    ExpectSameBits(Vector3{0, 0, 0}, Vector3::Project({1, 2, 3}, {0, 0, 0}));
    // The dot product is 10 and the squared length 25, so y is 5 * 10 / 25 = 2.
    ExpectSameBits(Vector3{0, 2, 0}, Vector3::Project({1, 2, 3}, {0, 5, 0}));

    EXPECT_EQ(180.0f, Vector3::Angle({1, 0, 0}, {-1, 0, 0}));
    // A zero vector has no direction; it counts as a dot product of 0, whose arc cosine is 90
    // degrees.
    EXPECT_EQ(90.0f, Vector3::Angle({1, 0, 0}, {0, 0, 0}));
    ExpectSameBits(Vector3{2, 2, 2}, Vector3::Lerp({0, 0, 0}, {2, 2, 2}, 1.5f), "t clamped");
    ExpectSameBits(Vector3{1, 0, 0}, Vector3::Min({1, 2, 3}, {4, 0, 5}) + Vector3{0, 0, -3});
    // This pins the operand order of the comparison: a is kept only when it compares greater,
    // which NaN never does. Swapping the operands would let the NaN through.
    ExpectSameBits(Vector3{4, 5, 6}, Vector3::Max({kNaN, 5, 6}, {4, 0, 0}), "a NaN in a gives b");
    ExpectSameBits(Vector3{-3, 6, -3}, Vector3::Cross({1, 2, 3}, {4, 5, 6}));
}

TEST(ManagedVectors, EngineCallsTakeTheirOperandsByAddress)
{
    Vector3 a{1, 0, 0}, b{0, 1, 0};
    Vector3 half = Vector3::Slerp(a, b, 0.5f);
    // The halfway point lies at 45 degrees, where both components are sqrt(0.5). The engine
    // computes it, so a small tolerance replaces the bit comparison.
    EXPECT_NEAR(0.70710677f, half.x, 1e-6f);
    EXPECT_NEAR(0.70710677f, half.y, 1e-6f);
    // Since the native receives addresses, it could write into its operands; this checks that a is
    // unchanged.
    ExpectSameBits(Vector3{1, 0, 0}, a, "operands untouched");
    Vector3 clamped = Vector3::Slerp(a, b, 2.0f);
    EXPECT_NEAR(0.0f, clamped.x, 1e-6f) << "t clamped by the engine";
    EXPECT_NEAR(1.0f, clamped.y, 1e-6f);
    Vector3 turned = Vector3::RotateTowards(a, b, 0.0f, 1.0f);
    ExpectSameBits(a, turned, "no angle allowed");
}

TEST(ManagedColors, ByteConversionsClampTruncateAndDivide)
{
    // Each channel takes a different path: 0.999 * 255 is 254.745 and truncates to 254, -0.2
    // clamps to 0, and NaN also becomes 0.
    Color32 bytes = Color32::FromColor({1.0f, 0.999f, -0.2f, kNaN});
    EXPECT_EQ(255, bytes.r);
    EXPECT_EQ(254, bytes.g);
    EXPECT_EQ(0, bytes.b);
    EXPECT_EQ(0, bytes.a);
    EXPECT_EQ(255, Color32::ToByte(7.0f));
    // Going back divides by 255: 128 / 255 is 0.50196 and 1 / 255 is 0.00392. Truncation one way
    // and division the other means that a float colour need not survive the round trip.
    ExpectSameBits(Color{1.0f, 0.0f, 0.501960814f, 0.00392156886f}, Color32::ToColor({255, 0, 128, 1}));
    // Yellow is not pure (1, 1, 0): its green is 235 / 255 and its blue 4 / 255.
    ExpectSameBits(Color{1.0f, 0.921568632f, 0.0156862754f, 1.0f}, Color::Yellow());
    ExpectSameBits(Color{0.5f, 1.0f, 1.5f, 2.0f}, Color{0.25f, 0.5f, 0.75f, 1.0f} * 2.0f, "alpha scales too");
    // Only t is clamped, to 1; the channels may exceed 1 and stay at 2.
    ExpectSameBits(Color{2, 2, 2, 2}, Color::Lerp({0, 0, 0, 0}, {2, 2, 2, 2}, 3.0f));
    EXPECT_EQ("(255, 0, 128, 1)", Text(Color32{255, 0, 128, 1}.ToString()));
}

TEST(ManagedValueText, FixedLayoutsAndScriptFormats)
{
    EXPECT_EQ("(1.0, 2.5, -3.0)", Text((Vector3{1, 2.5f, -3}).ToString()));
    EXPECT_EQ("(1.000, 2.500, -3.000)", Text((Vector3{1, 2.5f, -3}).ToStringWithFormat(zm::NewString("F3"))));
    EXPECT_EQ("(1.00, 2.50, -3.00)", Text((Vector3{1, 2.5f, -3}).ToStringWithFormat(zm::NewString("0.00"))));
    // A malformed format string raises instead of falling back to the default layout.
    EXPECT_NE("", RaisedBy([] { (Vector3{1, 2, 3}).ToStringWithFormat(zm::NewString("Fx")); }));
    EXPECT_EQ("(0.0, 0.0, 0.0, 1.0)", Text(Quaternion::Identity().ToString()));
    // The second triple is the stored extents, half the size, not the full size that Construct
    // takes.
    EXPECT_EQ("((1.0, 2.0, 3.0), (0.5, 0.5, 0.5))", Text((Bounds{{1, 2, 3}, {0.5f, 0.5f, 0.5f}}).ToString()));
}

TEST(ManagedLayerMask, GetMaskCombinesTheNamedLayers)
{
    auto* tags = static_cast<TagManager*>(GetManagerInSlotOrNull(kTagManagerSlot));
    // The holder starts empty, so its deleter runs only if this test creates the manager below. A
    // manager that was already in the slot is left in place and not deleted.
    std::unique_ptr<TagManager, void (*)(TagManager*)> own(nullptr,
                                                           [](TagManager* m)
                                                           {
                                                               // The slot is cleared before the object is deleted,
                                                               // so it does not point at a dead manager.
                                                               SetManagerInSlot(kTagManagerSlot, nullptr);
                                                               DeleteObject(m);
                                                           });
    if (tags == nullptr)
    {
        tags = static_cast<TagManager*>(ProduceObject(kClassTagManager, 0, kMemBaseObject, kCreateObjectDefault));
        tags->Reset();
        SetManagerInSlot(kTagManagerSlot, tags);
        own.reset(tags);
    }
    tags->RegisterLayer(8, "Kelp");
    tags->RegisterLayer(10, "Wreck");
    auto* names = zm::Array<System::String*>::New(3);
    names->Data()[0] = zm::NewString("Kelp");
    names->Data()[1] = zm::NewString("Nowhere");
    names->Data()[2] = zm::NewString("Wreck");
    // The unknown name adds no bit, which leaves 256 | 1024 = 1280. NameToLayer answers -1 for
    // such a name, so that result must be filtered out before it is used as a shift count.
    EXPECT_EQ((1 << 8) | (1 << 10), LayerMask::GetMask(names));
    EXPECT_EQ(0, LayerMask::GetMask(zm::Array<System::String*>::New(0)));
    EXPECT_EQ(1, LayerMask::GetMask(
                     []
                     {
                         auto* first = zm::Array<System::String*>::New(1);
                         first->Data()[0] = zm::NewString("Default");
                         return first;
                     }()))
        << "layer 0 is a layer too";
    EXPECT_NE("", RaisedBy([] { LayerMask::GetMask(nullptr); }));
    EXPECT_EQ("Wreck", Text(LayerMask::LayerToName(10)));
    EXPECT_EQ(-1, LayerMask::NameToLayer(zm::NewString("Nowhere")));
    // A negative mask survives the round trip, so bit 31 is an ordinary layer bit.
    EXPECT_EQ(-8, LayerMask::ToInt(LayerMask::FromInt(-8)));
}

TEST(ManagedQuaternion, ProductsRotationAndTheEngineCalls)
{
    Quaternion q{0.1f, 0.2f, 0.3f, 0.927362f};
    ExpectSameBits(q, Quaternion::Identity() * q, "identity times q");
    Vector3 v{1.5f, -2, 3};
    ExpectSameBits(v, Quaternion::Identity() * v, "identity rotation");
    Quaternion minus{-q.x, -q.y, -q.z, -q.w};
    // q and -q describe the same rotation, yet the operator tells them apart: their dot product is
    // about -1, not 1.
    EXPECT_TRUE(q != minus);
    Quaternion unit = Quaternion::AngleAxis(30.0f, {0, 1, 0});
    EXPECT_FALSE(unit != unit);
    // NaN makes NotEqual false, as it does for the vectors.
    EXPECT_FALSE(Quaternion::NotEqual({kNaN, 0, 0, 1}, Quaternion::Identity()));
    ExpectSameValues(Vector3{0, 0, 0}, Quaternion{0, 0, 0, 0}.GetEulerAngles(), "zero is the identity");
    // An axis of zero length cannot define a rotation, so the angle is ignored.
    ExpectSameBits(Quaternion::Identity(), Quaternion::AngleAxis(90.0f, {0, 0, 0}));
    // Dividing by the squared length would give w = 0.5. Values are compared instead of bits
    // because negating the zero components may yield -0.
    ExpectSameValues(Quaternion{0, 0, 0, 2}, Quaternion::Inverse({0, 0, 0, 2}), "the conjugate, not divided");
    ExpectSameValues(Quaternion{-0.5f, 0.25f, -1, 2}, Quaternion::Inverse({0.5f, -0.25f, 1, 2}));
    // A quarter turn about y carries +z onto +x, which fixes the handedness of the rotation.
    Vector3 turned = Quaternion::Euler(0, 90, 0) * Vector3{0, 0, 1};
    EXPECT_NEAR(1.0f, turned.x, 1e-6f);
    EXPECT_NEAR(0.0f, turned.z, 1e-6f);
    Vector3 euler = Quaternion::Euler(10, 20, 30).GetEulerAngles();
    EXPECT_NEAR(20.0f, euler.y, 1e-4f);
}

TEST(ManagedMatrix, ElementAccessChecksOnlyTheResultingIndex)
{
    Matrix4x4 m{};
    for (int32_t i = 0; i < 16; ++i)
        m.SetElement(i, float(i));
    // Elements are stored by column, so the index is row + column * 4: 1 + 2 * 4 = 9.
    EXPECT_EQ(9.0f, m.GetElementRowColumn(1, 2));
    EXPECT_EQ(4.0f, m.GetElementRowColumn(4, 0)) << "row 4 is accepted as element 4";
    EXPECT_EQ("System.IndexOutOfRangeException: Matrix4x4 element index must be from 0 to 15.",
              RaisedBy([&] { m.GetElement(16); }));
    ExpectSameBits(Vector4{1, 5, 9, 13}, m.GetRow(1));
    ExpectSameBits(Vector4{4, 5, 6, 7}, m.GetColumn(1));
    // Row 5 maps to elements 5, 9, 13 and 17. The first three exist and are written; 17 raises, so
    // -4 is stored nowhere. A caller that catches the error is left with a partly changed matrix.
    EXPECT_NE("", RaisedBy([&] { m.SetRow(5, {-1, -2, -3, -4}); }));
    EXPECT_EQ(-1.0f, m.GetElement(5));
    EXPECT_EQ(-2.0f, m.GetElement(9));
    EXPECT_EQ(-3.0f, m.GetElement(13)) << "the writes inside the matrix happen before the error";
}

TEST(ManagedMatrix, TransformsProductsAndComparisons)
{
    Matrix4x4 m = Matrix4x4::Identity();
    m.m33 = 2.0f;
    ExpectSameBits(Vector3{1, 2, 3}, m.MultiplyPoint({2, 4, 6}), "w = 2 halves the point");
    Matrix4x4 moved = Matrix4x4::TRS({1, 2, 3}, Quaternion::Identity(), {2, 2, 2});
    // Scale applies before translation: 1 * 2 + 1 = 3 in x. MultiplyVector below leaves the
    // translation out and gives 2.
    ExpectSameBits(Vector3{3, 4, 5}, moved.MultiplyPoint3x4({1, 1, 1}));
    ExpectSameBits(Vector3{2, 2, 2}, moved.MultiplyVector({1, 1, 1}));
    ExpectSameBits(moved, Matrix4x4::Identity() * moved);
    ExpectSameBits(Vector4{3, 4, 5, 1}, moved * Vector4{1, 1, 1, 1});
    EXPECT_TRUE(Matrix4x4::Identity().get_isIdentity());
    Matrix4x4 inverse{};
    EXPECT_TRUE(Matrix4x4::Invert(moved, inverse));
    EXPECT_TRUE((inverse * moved) == Matrix4x4::Identity());
    // The out parameter still holds the earlier inverse, so the zeros checked next must have been
    // written by the failing call.
    EXPECT_FALSE(Matrix4x4::Invert(Matrix4x4::Zero(), inverse));
    ExpectSameBits(Matrix4x4::Zero(), inverse, "singular: all zeros");
    ExpectSameBits(Matrix4x4::Zero(), Matrix4x4::Inverse(Matrix4x4::Scale({1, 0, 1})));
    EXPECT_EQ(moved.m03, Matrix4x4::Transpose(moved).m30);

    Matrix4x4 nudged = Matrix4x4::Identity();
    nudged.m12 = 1e-6f;
    EXPECT_TRUE(Matrix4x4::Equal(nudged, Matrix4x4::Identity()));
    // Equal tolerates the 1e-6 nudge, while Equals compares the elements exactly.
    EXPECT_FALSE(nudged.Equals(zm::Box(Matrix4x4::Identity())));
    EXPECT_TRUE(nudged.Equals(zm::Box(nudged)));
    Matrix4x4 broken = Matrix4x4::Identity();
    broken.m20 = kNaN;
    // With NaN a matrix is unequal to itself, unlike Vector3, whose != answers false. Rect behaves
    // like the matrix.
    EXPECT_TRUE(Matrix4x4::NotEqual(broken, broken));
}

TEST(ManagedRect, ContainmentOverlapAndEdges)
{
    Rect r{0, 0, 10, 10};
    // The minimum edges belong to the rectangle and the maximum edges do not, so a point on a
    // border shared by two adjacent rectangles lies in only one of them.
    EXPECT_TRUE(r.ContainsPoint({0, 0}));
    EXPECT_TRUE(r.ContainsPoint({9.99f, 5}));
    EXPECT_FALSE(r.ContainsPoint({10, 5}));
    EXPECT_FALSE(r.ContainsPoint({kNaN, 5}));
    EXPECT_TRUE(r.ContainsPoint3({1, 1, 100}));
    EXPECT_FALSE(r.Overlaps({10, 0, 5, 5})) << "touching";
    EXPECT_TRUE(r.Overlaps({9, 0, 5, 5}));
    Rect left = r;
    // SetXMin moves the left edge and keeps the right one at 10, so the width shrinks to 8; SetX
    // below shifts the whole rectangle and keeps its width.
    left.SetXMin(2);
    ExpectSameBits(Rect{2, 0, 8, 10}, left);
    Rect moved = r;
    moved.SetX(2);
    ExpectSameBits(Rect{2, 0, 10, 10}, moved);
    Rect grown = r;
    grown.SetYMax(4);
    ExpectSameBits(Rect{0, 0, 10, 4}, grown);
    ExpectSameBits(Rect{1, 2, 2, 2}, Rect::MinMaxRect(1, 2, 3, 4));
    EXPECT_TRUE(Rect::NotEqual({kNaN, 0, 1, 1}, {kNaN, 0, 1, 1}));
}

TEST(ManagedBounds, BoxesGrowIntersectAndMeetRays)
{
    Bounds unit{{0, 0, 0}, {1, 1, 1}};
    // Bounds count touching faces as intersecting, the opposite of Rect::Overlaps.
    EXPECT_TRUE(unit.Intersects({{2, 0, 0}, {1, 1, 1}})) << "touching faces";
    EXPECT_FALSE(unit.Intersects({{2.5f, 0, 0}, {1, 1, 1}}));
    Bounds grown = unit;
    // In x the box covers -1 to 1; taking in 3 stretches it to -1 to 3, hence centre 1 and extent
    // 2.
    grown.EncapsulatePoint({3, 0, 0});
    ExpectSameBits(Bounds{{1, 0, 0}, {2, 1, 1}}, grown);
    Bounds sized{};
    // Construct takes the full size and stores half of it, whereas brace initialisation sets the
    // extents directly.
    sized.Construct({1, 1, 1}, {4, 2, 6});
    ExpectSameBits(Vector3{2, 1, 3}, sized.m_Extents);

    Bounds far{{5, 0, 0}, {1, 1, 1}};
    Ray along{};
    // Construct normalises the direction, so the distance comes out in world units: the near face
    // is at x = 4, giving 4 and not 4/3.
    along.Construct({0, 0, 0}, {3, 0, 0});
    float distance = -1.0f;
    EXPECT_TRUE(far.IntersectRay(along, distance));
    EXPECT_EQ(4.0f, distance);
    Ray inside{};
    inside.Construct({5, 0, 0}, {1, 0, 0});
    EXPECT_TRUE(far.IntersectRay(inside, distance));
    // From inside the box the entry face lies behind the origin, so the call reports a hit with a
    // negative distance. Callers cannot assume that a hit is in front.
    EXPECT_LT(distance, 0.0f);
    Ray away{};
    away.Construct({0, 0, 0}, {-1, 0, 0});
    distance = 123.0f;
    EXPECT_FALSE(far.IntersectRay(away, distance));
    EXPECT_EQ(123.0f, distance) << "untouched on a miss";
    EXPECT_TRUE(far.Contains({6, 1, -1}));
    // The nearest face is at x = 4, two units from the point, and the result is squared: 2 * 2 =
    // 4.
    EXPECT_EQ(4.0f, far.SqrDistance({2, 0, 0}));
    ExpectSameBits(Vector3{4, 1, 0}, far.ClosestPoint({0, 3, 0}));
    EXPECT_TRUE(Bounds::Equal(unit, {{5e-6f, 0, 0}, {1, 1, 1}}));
    EXPECT_FALSE(unit.Equals(zm::Box(Bounds{{5e-6f, 0, 0}, {1, 1, 1}})));
}

TEST(ManagedPlane, ConstructionKeepsTheUnnormalisedDistanceAndRaycastsWriteEnter)
{
    Plane plane{};
    plane.Construct({0, 2, 0}, {0, 3, 0});
    ExpectSameBits(Vector3{0, 1, 0}, plane.m_Normal);
    // The distance is minus the dot product of the point with the normal as passed, (0, 2, 0),
    // giving -6; the stored unit normal would give -3.
    EXPECT_EQ(-6.0f, plane.m_Distance);

    Plane floor{};
    floor.Construct({0, 1, 0}, {0, 0, 0});
    Ray down{};
    down.Construct({0, 5, 0}, {0, -2, 0});
    float enter = -1.0f;
    EXPECT_TRUE(floor.Raycast(down, enter));
    // The direction (0, -2, 0) was normalised, so enter is the true distance of 5, not 2.5 steps.
    EXPECT_EQ(5.0f, enter);
    Ray up{};
    up.Construct({0, 5, 0}, {0, 1, 0});
    EXPECT_FALSE(floor.Raycast(up, enter));
    // Unlike Bounds::IntersectRay, a failed Raycast still writes enter, so its value means a hit
    // only when the call returns true.
    EXPECT_EQ(-5.0f, enter) << "behind the ray";
    Ray none{};
    none.Construct({0, 5, 0}, {0, 0, 0});
    ExpectSameBits(Vector3{0, 0, 0}, none.m_Direction);
    EXPECT_FALSE(floor.Raycast(none, enter));
    // A ray with no direction counts as parallel to the plane: enter is reset from the previous -5
    // to 0.
    EXPECT_EQ(0.0f, enter);
    ExpectSameBits(Vector3{0, 3, 0}, down.GetPoint(2));
}

TEST(ManagedMathf, RoundingSignAndConversions)
{
    struct Case
    {
        float value;
        float rounded;
    };
    // Halves round to the even neighbour, so 2.5 goes to 2 and 3.5 to 4. -0.5 must give -0, which
    // is why the results are compared as bits.
    for (Case c : {Case{2.5f, 2}, Case{3.5f, 4}, Case{-2.5f, -2}, Case{-3.5f, -4}, Case{2.4999f, 2}, Case{0.5f, 0},
                   Case{-0.5f, -0.0f}, Case{1.5f, 2}, Case{2.6f, 3}, Case{-2.6f, -3}})
    {
        EXPECT_EQ(Bits(c.rounded), Bits(Mathf::Round(c.value))) << c.value;
        EXPECT_EQ(int32_t(c.rounded), Mathf::RoundToInt(c.value)) << c.value;
    }
    EXPECT_EQ(1.0f, Mathf::Sign(0.0f));
    EXPECT_EQ(1.0f, Mathf::Sign(-0.0f));
    EXPECT_EQ(-1.0f, Mathf::Sign(-0.0001f));
    // NaN falls to the negative side, as a "not below zero" test written as value >= 0 makes it;
    // both zeros count as positive.
    EXPECT_EQ(-1.0f, Mathf::Sign(kNaN));
    // The smallest int32 has no positive counterpart in 32 bits, so it comes back unchanged and
    // still negative.
    EXPECT_EQ(std::numeric_limits<int32_t>::min(), Mathf::AbsInt(std::numeric_limits<int32_t>::min()));
    EXPECT_EQ(5, Mathf::AbsInt(-5));
    // Conversions to int are defined for every input here: NaN gives 0 and values too large stop
    // at the largest int32. A plain C++ cast is undefined in both cases.
    EXPECT_EQ(0, Mathf::FloorToInt(kNaN));
    EXPECT_EQ(std::numeric_limits<int32_t>::max(), Mathf::CeilToInt(1e20f));
    EXPECT_EQ(-2, Mathf::FloorToInt(-1.5f));
    EXPECT_TRUE(std::isnan(Mathf::Clamp(kNaN, 0, 1)));
    EXPECT_EQ(2.0f, Mathf::Repeat(-1, 3));
    // Equal ends would divide 2 by 0 and clamp infinity to 1, so the empty range is answered with
    // 0 separately.
    EXPECT_EQ(0.0f, Mathf::InverseLerp(5, 5, 7));
    EXPECT_EQ(1.0f, Mathf::InverseLerp(0, 10, 15));
    EXPECT_EQ(7.5f, Mathf::Lerp(5, 10, 0.5f));
    EXPECT_EQ(3.0f, Mathf::Log(8, 2));
    EXPECT_EQ(Bits(0.0f), Bits(Mathf::Log(1, 2))) << "a zero quotient is +0";
    // The sine is computed in double and then narrowed; a float sine could differ in the last bit.
    EXPECT_EQ(float(std::sin(1.0)), Mathf::Sin(1.0f));
}

TEST(ManagedMathf, ApproximatelyUsesTheSmallestNormalFloatAsItsFloor)
{
    EXPECT_EQ(Bits(std::bit_cast<float>(0x00800000u)), Bits(Mathf::GetEpsilon()));
    EXPECT_TRUE(FloatLimits::FlushToZero);
    EXPECT_EQ(Bits(std::bit_cast<float>(0x00000001u)), Bits(FloatLimits::MinDenormal));
    EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0000005f));
    // Near zero the tolerance is a fixed floor, consistent with eight times the smallest normal
    // float, about 9.4e-38: 1e-37 lies above it and 9e-38 below. Around 1 the relative tolerance
    // takes over.
    EXPECT_FALSE(Mathf::Approximately(0.0f, 1e-37f));
    EXPECT_TRUE(Mathf::Approximately(0.0f, 9e-38f));
    EXPECT_FALSE(Mathf::Approximately(1.0f, 1.00001f));
}

TEST(ManagedMathf, SmoothDampStepsOvershootsAndLeavesANonPositiveTimeStepAlone)
{
    struct Case
    {
        float current, target, velocity, smoothTime, maxSpeed, deltaTime;
        float output, velocityAfter;
    };
    // The first row would pass its target, so the output stops at 10 and the velocity drops to 0.
    // The third has a smooth time of 0, which is raised to 0.0001: the decay factor is then about
    // 6.6e-8, leaving the output 0.000265 short of 10.
    const Case cases[] = {
        {9.99f, 10, 5, 0.01f, kInfinity, 0.1f, 10, 0},
        {5, 5, 0, 1, 1, 0.02f, 5, 0},
        {0, 10, 0, 0, kInfinity, 0.02f, 9.99973488f, 5.29198456f},
        // No time passed: current comes back and the velocity stays as it was (no NaN).
        {5, 5, 3, 1, kInfinity, 0.0f, 5, 3},
        {2, 10, 3, 1, kInfinity, -0.5f, 2, 3},
    };
    for (const Case& c : cases)
    {
        // SmoothDamp updates the velocity through a reference, so each const row needs a local
        // copy.
        float velocity = c.velocity;
        float output = Mathf::SmoothDamp(c.current, c.target, velocity, c.smoothTime, c.maxSpeed, c.deltaTime);
        EXPECT_EQ(Bits(c.output), Bits(output)) << c.current << " -> " << c.target << " dt " << c.deltaTime;
        EXPECT_EQ(Bits(c.velocityAfter), Bits(velocity)) << c.current << " -> " << c.target << " dt " << c.deltaTime;
    }
}
} // namespace ZentuEngine

namespace ZentuEngine
{
TEST(ManagedVectors, CollectionsCompareKeysExactlyNotWithinTheTolerance)
{
    auto* list = zm::New<System::Collections::Generic::List<Vector3>>();
    list->ctor();
    list->Add({0, 0, 0});
    // List::Contains goes by Equals, so lookups stay consistent with the exact comparison that
    // hashed keys need; a tolerant match could pair values with different hashes.
    EXPECT_FALSE(list->Contains({5e-6f, 0, 0})) << "== would call these equal";
    EXPECT_TRUE(list->Contains({-0.0f, 0, 0}));
    EXPECT_EQ((Vector3{1, 2, -1}).GetHashCode(), zm::ValueHash(Vector3{1, 2, -1}));
    EXPECT_TRUE(zm::ValueEquals(Matrix4x4::Identity(), Matrix4x4::Identity()));
    Matrix4x4 nudged = Matrix4x4::Identity();
    nudged.m12 = 1e-6f;
    EXPECT_FALSE(zm::ValueEquals(nudged, Matrix4x4::Identity()));
}
} // namespace ZentuEngine
