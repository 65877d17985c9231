#pragma once
// Collider2D (class ID 53, abstract): the base of the 2D colliders. A collider owns the Box2D fixtures
// that stand for it, on the Box2D body of the Body2D on its game object or nearest ancestor, or on the
// world's ground body. Concrete classes make the fixtures (CreateShapes, through AddShape); the base
// decides when: shapes exist while the collider is enabled and its game object active, and are rebuilt
// when the collider's pose relative to its body, the body's scale or the body itself changed. A rebuild
// keeps the collider's touching pairs suspended, so they go on staying instead of exiting and entering.
//
// Main thread only. Never rebuilt while physics writes poses (the manager switches the transform
// message off meanwhile).
#include <cstdint>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Objects/Behaviour.h"
#include "Runtime/Objects/Transform/Vector2.h"

class b2Body;
class b2Fixture;
struct b2FixtureDef;
class Body2D;
class ContactModifier2D;
class GameObject;
class Transform;

class Collider2D : public Behaviour
{
public:
    Collider2D(MemoryLabel label, ObjectCreationMode mode);

    int GetClassIDVirtual() const override { return kClassCollider2D; }
    void CleanupBeforeDelete() override;

    // Makes the shapes, on the body FindAttachedBody2D gives without the disregarded one.
    virtual void CreateShapes(Body2D* disregarded) = 0;

    // Null without shapes or when they sit on a static body (the ground body).
    Body2D* GetAttachedBody() const;
    // The first fixture's Box2D body, null without shapes.
    b2Body* GetShapeBody() const;
    // Whether any fixture contains the world point; false when inactive or without shapes.
    bool OverlapPoint(const Vector2f& point);

    void Recreate(bool keepContacts, Body2D* disregarded);
    void DestroyShapes(bool keepContacts);
    void RefilterShapes();

    // Message handlers.
    void TransformChanged(uint32_t changeMask);
    void OnAddComponent(Object* component);
    void OnRemoveComponent(Object* component);

    // The Box2D body the shapes belong on and the collider's matrix relative to it.
    b2Body* ComputeRelativeTransform(Body2D* disregarded, Matrix4x4f& relative);

    const dynamic_array<b2Fixture*>& GetShapes() const { return m_Shapes; }
    const Matrix4x4f& GetCachedRelativeMatrix() const { return m_CachedRelativeMatrix; }
    bool IsTrigger() const { return m_IsTrigger != 0; }
    ContactModifier2D* GetContactModifier() const { return m_ContactModifier; }

    static void InitializeClass();

    // Fields the listener, the filter and the mass reset read, in record order.
    uint8_t m_IsTrigger;
    uint8_t m_UsedByModifier;
    uint32_t m_ShapeValue;

protected:
    void RegisterWithUpdateManager() override;
    void UnregisterFromUpdateManager() override;

    // For CreateShapes: a fixture on body with this collider as its user data (mass reset after).
    b2Fixture* AddShape(b2Body& body, b2FixtureDef& def);
    // For CreateShapes: what the rebuild test compares against next time.
    void StoreShapeTransform(const Matrix4x4f& relative, b2Body& body);

private:
    dynamic_array<b2Fixture*> m_Shapes;
    Matrix4x4f m_CachedRelativeMatrix;
    Vector3f m_CachedBodyScale;
    ContactModifier2D* m_ContactModifier;
};

ZENTU_OBJECT_CLASS_TRAITS(Collider2D)

// The Body2D of the game object, else of the nearest ancestor, that is not the disregarded one and
// whose game object is active in the hierarchy.
Body2D* FindAttachedBody2D(GameObject& gameObject, Body2D* disregarded);
// The object when its class derives from ContactModifier2D, else null.
ContactModifier2D* IsContactModifier2D(Object* object);
// The colliders of the transform and all its descendants.
void CollectColliders2DInHierarchy(Transform& root, dynamic_array<Collider2D*>& out);
// The local scale a collider's shapes depend on: the body transform's, (1, 1, 1) for the ground body.
Vector3f GetBodyReferenceScale(b2Body& body);

void AttachCollider2DClass();
