/*
 * Places a collider's shapes on the right Box2D body and rebuilds them when that placement
 * changes. Recreate is the central path: it destroys the old fixtures, then has CreateShapes make
 * new ones if the collider is enabled and its game object active. ComputeRelativeTransform picks
 * the nearest simulated body, or the ground body, and gives the matrix from collider to body
 * space. That matrix is cached with the body's scale, so TransformChanged can tell a real change
 * from the whole body moving.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include <cmath>

#include <box2d/box2d.h>

#include "Runtime/Objects/ClassRegistry.h"
#include "Runtime/Objects/ClassTable.h"
#include "Runtime/Objects/GameObject.h"
#include "Runtime/Objects/Messages.h"
#include "Runtime/Objects/Transform/Transform.h"
#include "Runtime/Physics2D/Body2D.h"
#include "Runtime/Physics2D/Body2DMass.h"
#include "Runtime/Physics2D/CollisionListener2D.h"
#include "Runtime/Physics2D/ContactModifier2D.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
constexpr uint32_t kPositionChanged = 1;
constexpr uint32_t kRotationChanged = 2;
constexpr uint32_t kScaleChanged = 8;
constexpr uint32_t kParentChanged = 0x20;
constexpr float kMatrixEpsilon = 1e-5f;

// The angle about Z in radians, by the same formula Body2D uses for its Box2D angle; the two must
// agree or shapes would sit rotated against their body.
float Twist(const Quaternionf& q)
{
    return 2.0f * std::atan2(q.z, q.w);
}

Quaternionf AboutZ(float angle)
{
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// The Body2D of the game object itself when it can carry shapes.
Body2D* SimulatedBodyOf(GameObject& gameObject, Body2D* disregarded)
{
    Body2D* body = static_cast<Body2D*>(gameObject.FindComponentByClassID(kClassBody2D));
    // A Body2D whose Box2D body does not exist yet counts as none here, whereas FindAttachedBody2D
    // accepts it.
    if (body == nullptr || body == disregarded || !gameObject.IsActiveInHierarchy() || body->GetBox2DBody() == nullptr)
        return nullptr;
    return body;
}

// Written as a negated "less or equal" so that a NaN element counts as different.
bool MatricesClose(const Matrix4x4f& a, const Matrix4x4f& b)
{
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(a[i] - b[i]) <= kMatrixEpsilon))
            return false;
    return true;
}

void HandleTransformChanged(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->TransformChanged(uint32_t(data.GetInt()));
}
void HandleLayersChanged(void* receiver, int, MessageData&)
{
    static_cast<Collider2D*>(receiver)->RefilterShapes();
}
void HandleDidAddComponent(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnAddComponent(data.GetObject());
}
void HandleDidRemoveComponent(void* receiver, int, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnRemoveComponent(data.GetObject());
}
} // namespace

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_IsTrigger(0), m_UsedByModifier(0), m_ShapeValue(0), m_Shapes(label),
      m_CachedRelativeMatrix(Matrix4x4f::identity), m_CachedBodyScale(1.0f, 1.0f, 1.0f), m_ContactModifier(nullptr)
{
}

// The shapes and the ignored pairs go first, as both refer to this collider by pointer.
void Collider2D::CleanupBeforeDelete()
{
    DestroyShapes(false);
    if (Physics2DManager* manager = GetPhysics2DManager())
        manager->ForgetIgnoredPairs(this);
    Behaviour::CleanupBeforeDelete();
}

void Collider2D::RegisterWithUpdateManager()
{
    Recreate(false, nullptr);
}

void Collider2D::UnregisterFromUpdateManager()
{
    DestroyShapes(false);
}

// Returns null for a static body, whether it is the ground or a static Body2D, so callers see such
// a collider as unattached.
Body2D* Collider2D::GetAttachedBody() const
{
    if (m_Shapes.empty())
        return nullptr;
    b2Body* body = m_Shapes[0]->GetBody();
    if (body->GetType() == b2_staticBody)
        return nullptr;
    return reinterpret_cast<Body2D*>(body->GetUserData().pointer);
}

b2Body* Collider2D::GetShapeBody() const
{
    return m_Shapes.empty() ? nullptr : m_Shapes[0]->GetBody();
}

// The point is in world space; each shape is tested under its body's current transform.
bool Collider2D::OverlapPoint(const Vector2f& point)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy() || m_Shapes.empty())
        return false;
    const b2Vec2 p(point.x, point.y);
    for (b2Fixture* fixture : m_Shapes)
        if (fixture->GetShape()->TestPoint(fixture->GetBody()->GetTransform(), p))
            return true;
    return false;
}

// Contacts are kept only if shapes will be made again. A disabled collider or an inactive game
// object drops them, whatever the caller asked for.
void Collider2D::Recreate(bool keepContacts, Body2D* disregarded)
{
    if (GetGameObjectPtr() == nullptr || !GetGameObject().IsActiveInHierarchy())
    {
        DestroyShapes(false);
        return;
    }
    DestroyShapes(keepContacts && GetEnabled());
    if (GetEnabled())
        CreateShapes(disregarded);
}

void Collider2D::DestroyShapes(bool keepContacts)
{
    if (!m_Shapes.empty())
    {
        // The contacts must be marked while the fixtures still exist, because destroying a fixture
        // destroys its contacts too.
        MarkColliderContacts2D(*this, keepContacts ? ContactRecord2D::kSuspended : ContactRecord2D::kNone);
        // Copied first: each destruction resets the body's mass, which reads the fixture list only.
        for (b2Fixture* fixture : m_Shapes)
            DestroyBox2DFixture(*fixture->GetBody(), fixture);
        m_Shapes.ClearAndDeallocate();
    }
    // Back to the state of a collider without shapes, even if there were none to destroy.
    m_ShapeValue = 0;
    m_CachedRelativeMatrix = Matrix4x4f::identity;
}

// Keeps the fixtures; Box2D filters their contacts again at the next step.
void Collider2D::RefilterShapes()
{
    for (b2Fixture* fixture : m_Shapes)
        fixture->Refilter();
}

void Collider2D::TransformChanged(uint32_t changeMask)
{
    Physics2DManager* manager = GetPhysics2DManager();
    if (!IsAddedToManager() || manager == nullptr || !manager->GetTransformMessageEnabled())
        return;
    if (changeMask & kParentChanged)
    {
        // A new parent that leads to another body means new fixtures, since a Box2D fixture cannot
        // change its body.
        if (GetAttachedBody() != FindAttachedBody2D(GetGameObject(), nullptr))
        {
            Recreate(true, nullptr);
            return;
        }
    }
    // Compares the placement relative to the body, not in the world. With the body at x = 5 and
    // the collider at 7 the offset is 2; if both move by 4 it is still 2 and the shapes stay.
    Matrix4x4f relative;
    b2Body* body = ComputeRelativeTransform(nullptr, relative);
    if (body == nullptr)
        return;
    const Vector3f scale = GetBodyReferenceScale(*body);
    const Vector3f d = scale - m_CachedBodyScale;
    // The squared length is compared with the squared epsilon, so a scale change up to 1e-5 long
    // is ignored.
    if (Dot(d, d) <= kMatrixEpsilon * kMatrixEpsilon && MatricesClose(relative, m_CachedRelativeMatrix))
        return;
    if (changeMask & (kScaleChanged | kPositionChanged | kRotationChanged))
        Recreate(true, nullptr);
}

// Returns the body to build on and fills the collider-to-body matrix. The collider's own game
// object is tried first, then its parents upwards, then the ground body, which can be null.
b2Body* Collider2D::ComputeRelativeTransform(Body2D* disregarded, Matrix4x4f& relative)
{
    Transform& transform = GetGameObject().GetTransform();
    Matrix4x4f localToWorld;
    transform.GetLocalToWorldMatrix(localToWorld);

    if (Body2D* own = SimulatedBodyOf(GetGameObject(), disregarded))
    {
        // On the body's own game object the body carries position and twist; the shapes keep the rest
        // (tilt out of the plane, scale).
        Matrix4x4f linear = localToWorld;
        linear.SetPosition(Vector3f(0.0f, 0.0f, 0.0f));
        Matrix4x4f untwist;
        // Turning back by the twist leaves what Box2D cannot hold: an object turned 30 degrees
        // about Z with scale 2 keeps only the scale of 2.
        untwist.SetTR(Vector3f(0.0f, 0.0f, 0.0f), AboutZ(-Twist(transform.GetRotation())));
        relative = untwist;
        relative.MultiplyInPlace(linear);
        return own->GetBox2DBody();
    }
    for (Transform* parent = transform.GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        if (Body2D* body = SimulatedBodyOf(parent->GetGameObject(), disregarded))
        {
            Vector3f position;
            Quaternionf rotation;
            parent->GetPositionAndRotation(position, rotation);
            Matrix4x4f toBody;
            // Only the parent's position and twist are undone, as the Box2D body carries nothing
            // more. The parent's scale and tilt stay in the matrix and so reach the shapes.
            toBody.SetTRInverse(position, AboutZ(Twist(rotation)));
            relative = toBody;
            relative.MultiplyInPlace(localToWorld);
            return body->GetBox2DBody();
        }
    }
    // On the ground body the shapes take the world matrix as it is, so moving such a collider does
    // change its relative matrix.
    relative = localToWorld;
    return GetBox2DGroundBody();
}

b2Fixture* Collider2D::AddShape(b2Body& body, b2FixtureDef& def)
{
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    // Pushed before the mass reset, which asks this collider whether it is a trigger.
    m_Shapes.push_back(nullptr);
    // While this runs the new slot holds null. For a first shape, GetAttachedBody and GetShapeBody
    // would dereference it, so nothing called from here may use them.
    b2Fixture* fixture = CreateBox2DFixture(body, def);
    m_Shapes.back() = fixture;
    return fixture;
}

// Must be given the matrix the shapes were built with, or TransformChanged would compare against a
// placement they do not have.
void Collider2D::StoreShapeTransform(const Matrix4x4f& relative, b2Body& body)
{
    m_CachedRelativeMatrix = relative;
    m_CachedBodyScale = GetBodyReferenceScale(body);
}

// With several modifiers the last one added is used.
void Collider2D::OnAddComponent(Object* component)
{
    if (ContactModifier2D* modifier = IsContactModifier2D(component))
        m_ContactModifier = modifier;
}

void Collider2D::OnRemoveComponent(Object* component)
{
    if (m_ContactModifier != nullptr && IsContactModifier2D(component) != nullptr)
        m_ContactModifier = nullptr;
}

void Collider2D::InitializeClass()
{
    // Registered with an int parameter because the handler reads the change mask from the message.
    RegisterMessageHandler(kClassCollider2D, kOnTransformChanged, &HandleTransformChanged,
                           MessageIdentifier::kParameterInt);
    RegisterMessageHandler(kClassCollider2D, kOnLayersChanged, &HandleLayersChanged, 0);
    RegisterMessageHandler(kClassCollider2D, kOnDidAddComponent, &HandleDidAddComponent, 0);
    RegisterMessageHandler(kClassCollider2D, kOnDidRemoveComponent, &HandleDidRemoveComponent, 0);
}

// Starts at the game object itself and walks up to the nearest active Body2D other than the
// disregarded one. Null means that the collider belongs on the ground body.
Body2D* FindAttachedBody2D(GameObject& gameObject, Body2D* disregarded)
{
    for (Transform* transform = &gameObject.GetTransform(); transform != nullptr; transform = transform->GetParent())
    {
        GameObject& owner = transform->GetGameObject();
        Body2D* body = static_cast<Body2D*>(owner.FindComponentByClassID(kClassBody2D));
        if (body != nullptr && body != disregarded && owner.IsActiveInHierarchy())
            return body;
    }
    return nullptr;
}

ContactModifier2D* IsContactModifier2D(Object* object)
{
    if (object == nullptr || !IsDerivedFromClassID(object->GetClassID(), kClassContactModifier2D))
        return nullptr;
    return static_cast<ContactModifier2D*>(object);
}

// Appends without clearing the output, each object before its children. Disabled and inactive
// colliders are included, so callers must filter them.
void CollectColliders2DInHierarchy(Transform& root, dynamic_array<Collider2D*>& out)
{
    GameObject& gameObject = root.GetGameObject();
    for (int i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component& component = gameObject.GetComponentAtIndex(i);
        if (IsDerivedFromClassID(component.GetClassID(), kClassCollider2D))
            out.push_back(static_cast<Collider2D*>(&component));
    }
    for (int i = 0; i < root.GetChildCount(); ++i)
        CollectColliders2DInHierarchy(root.GetChild(i), out);
}

// The body's own local scale, without that of its parents. A body without a record, such as the
// ground, counts as scale 1.
Vector3f GetBodyReferenceScale(b2Body& body)
{
    const Body2D* record = reinterpret_cast<const Body2D*>(body.GetUserData().pointer);
    if (record == nullptr || record->GetGameObjectPtr() == nullptr)
        return Vector3f(1.0f, 1.0f, 1.0f);
    return record->GetGameObject().GetTransform().GetLocalScale();
}

void AttachCollider2DClass()
{
    AttachClassImplementation(kClassCollider2D,
                              {nullptr, int(sizeof(Collider2D)), &Collider2D::InitializeClass, nullptr, nullptr});
}
