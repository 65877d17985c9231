/*
 * Checks the tables that say which components a class needs, which it can't share a game object
 * with, and which may be added more than once. Queries take any class ID and return a reference to
 * a set, which AsVector copies so that a whole set is compared at once, order included.
 */
#include <algorithm>
#include <vector>

#include <gtest/gtest.h>

#include "Runtime/Objects/ClassID.h"
#include "Runtime/Objects/ComponentRequirements.h"

namespace
{
std::vector<int32_t> AsVector(const dynamic_array<int32_t>& set)
{
    return std::vector<int32_t>(set.begin(), set.end());
}

TEST(ComponentRequirements, RequirementsHoldForDerivedClasses)
{
    for (int classID : {kClassMeshRenderer, kClassSkinnedMeshRenderer, kClassLineRenderer, kClassTrailRenderer,
                        kClassSpriteRenderer, kClassParticleSystemRenderer, kClassBoxCollider,
                        kClassCharacterController, kClassGUIText, kClassAudioSource})
    {
        // Each of these classes must report exactly Transform, whether its own entry or one of its
        // base classes supplies it.
        EXPECT_EQ(std::vector<int32_t>{kClassTransform}, AsVector(GetRequiredComponentClasses(classID))) << classID;
    }
    EXPECT_TRUE(GetRequiredComponentClasses(kClassTransform).empty());
    EXPECT_EQ(std::vector<int32_t>{kClassCamera}, AsVector(GetRequiredComponentClasses(kClassFlareLayer)));
    // Canvas asks for the derived RectTransform, and that entry alone is reported, without a
    // separate Transform.
    EXPECT_EQ(std::vector<int32_t>{kClassRectTransform}, AsVector(GetRequiredComponentClasses(kClassCanvas)));
    // IDs outside the class space get an empty set, so callers need no range check of their own.
    EXPECT_TRUE(GetRequiredComponentClasses(-1).empty());
    EXPECT_TRUE(GetRequiredComponentClasses(9999).empty());
}

TEST(ComponentRequirements, ConflictsAreSortedAndDerived)
{
    EXPECT_EQ(std::vector<int32_t>{kClassCollider2D}, AsVector(GetConflictingComponentClasses(kClassBoxCollider)));
    EXPECT_EQ((std::vector<int32_t>{kClassMeshRenderer, kClassMeshFilter}),
              AsVector(GetConflictingComponentClasses(kClassSpriteRenderer)));
    // The conflict runs both ways: BoxCollider above reports Collider2D, and here Collider2D
    // reports Collider.
    EXPECT_EQ((std::vector<int32_t>{kClassRigidbody, kClassCollider}),
              AsVector(GetConflictingComponentClasses(kClassCollider2D)));
    EXPECT_TRUE(GetConflictingComponentClasses(kClassTransform).empty());
}

TEST(ComponentRequirements, MultipleAllowedOnlyForTheListedClasses)
{
    EXPECT_TRUE(IsMultipleComponentAllowed(kClassMonoBehaviour));
    EXPECT_TRUE(IsMultipleComponentAllowed(kClassBoxCollider));
    // Permission is not shared along the hierarchy: BoxCollider has it, while Collider does not.
    EXPECT_FALSE(IsMultipleComponentAllowed(kClassCollider));
    EXPECT_FALSE(IsMultipleComponentAllowed(kClassCharacterController));
    EXPECT_FALSE(IsMultipleComponentAllowed(kClassTransform));
}

TEST(ComponentRequirements, BuiltOnce)
{
    const dynamic_array<int32_t>* first = &GetRequiredComponentClasses(kClassMeshRenderer);
    // Compares addresses, not contents: a set rebuilt on each call could move and leave earlier
    // references dangling.
    EXPECT_EQ(first, &GetRequiredComponentClasses(kClassMeshRenderer));
}
} // namespace
