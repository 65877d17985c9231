#pragma once
// A pair of 2D colliders in the order the contact map and the ignored-pair set use: the collider with
// the smaller instance ID first (equal IDs keep the given order). Hashed by the pointers, never by
// reading the colliders, so a key may outlive its colliders until the next contact report erases it.
#include <cstddef>
#include <cstdint>

class Collider2D;

struct ColliderPair2D
{
    Collider2D* first;
    Collider2D* second;
    bool operator==(const ColliderPair2D& other) const { return first == other.first && second == other.second; }
    bool Contains(const Collider2D* collider) const { return first == collider || second == collider; }
};

struct ColliderPair2DHash
{
    size_t operator()(const ColliderPair2D& pair) const
    {
        uint64_t a = uint64_t(reinterpret_cast<uintptr_t>(pair.first));
        uint64_t b = uint64_t(reinterpret_cast<uintptr_t>(pair.second));
        uint64_t h = (a ^ (b * 0x9E3779B97F4A7C15ull)) * 0xBF58476D1CE4E5B9ull;
        return size_t(h ^ (h >> 31));
    }
};

// Reads both colliders' instance IDs: call with live colliders only.
ColliderPair2D MakeColliderPair2D(Collider2D* a, Collider2D* b);
