#pragma once
// Helpers of the transform tests: a game object with a recording MeshFilter (so its Transform
// announces changes) and float comparisons.
#include <gtest/gtest.h>

#include "Tests/Runtime/Objects/GameObjectTestSupport.h"

inline void ExpectNear(const Vector3f& expected, const Vector3f& actual, float epsilon = 1e-5f)
{
    EXPECT_NEAR(expected.x, actual.x, epsilon);
    EXPECT_NEAR(expected.y, actual.y, epsilon);
    EXPECT_NEAR(expected.z, actual.z, epsilon);
}

inline void ExpectNear(const Matrix4x4f& expected, const Matrix4x4f& actual, float epsilon = 1e-4f)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(expected[i], actual[i], epsilon) << "element " << i;
}

// Rotations that are the same up to sign.
inline void ExpectSameRotation(const Quaternionf& expected, const Quaternionf& actual, float epsilon = 1e-5f)
{
    float sign = Dot(expected, actual) < 0.0f ? -1.0f : 1.0f;
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(expected[i], actual[i] * sign, epsilon) << "component " << i;
}

inline Quaternionf AxisAngle(const Vector3f& axis, float radians)
{
    float s = std::sin(radians * 0.5f);
    return Quaternionf(axis.x * s, axis.y * s, axis.z * s, std::cos(radians * 0.5f));
}

class TransformTest : public GameObjectTest
{
protected:
    // A game object whose MeshFilter records every transform message.
    GameObject& NewListened(const char* name, GameObject* parent = nullptr)
    {
        GameObject& gameObject = NewGameObject(name);
        TestComponent& listener = AddComponent(gameObject, kClassMeshFilter);
        if (parent != nullptr)
        {
            EXPECT_TRUE(TransformOf(gameObject).SetParent(&TransformOf(*parent), Transform::kLocalPositionStays));
        }
        listener.m_Received.clear();
        return gameObject;
    }
    static TestComponent& Listener(GameObject& gameObject)
    {
        return static_cast<TestComponent&>(*gameObject.FindComponentByClassID(kClassMeshFilter));
    }
    // The values of the OnTransformChanged messages received since the last call.
    static std::vector<int> TakeChanges(GameObject& gameObject)
    {
        std::vector<int> values;
        for (const ReceivedMessage& message : Listener(gameObject).m_Received)
        {
            if (message.name == "OnTransformChanged")
                values.push_back(message.value);
        }
        Listener(gameObject).m_Received.clear();
        return values;
    }
};
