/*
 * Lookups and removals reduce the key's hash to a non-negative number and walk one bucket's chain.
 * Insert serves both Add and the indexer: it looks the key up, makes or doubles the arrays when no
 * entry is left, and lets Place link the new entry. Remove hands entries to the free list, which
 * Place draws from first. The arrays appear with the first insert, so FindEntry and Remove test
 * _buckets for null before reading them.
 */
#pragma once
// System.Collections.Generic.Dictionary`2: a hash map from keys to values, chained through index
// arrays so that it holds no C++ pointer the collector could miss. Entry i keeps its hash, its next
// entry, its key and its value in four parallel managed arrays; buckets hold entry index + 1 (0 ends
// a chain). Removed entries form a free list.
//
// Null keys raise ArgumentNullException, a duplicate Add ArgumentException, reading a missing key
// KeyNotFoundException. One thread at a time, like any managed collection.
#include <cstdint>

#include "Platform/ManagedRuntime/Array.h"
#include "Platform/ManagedRuntime/Equality.h"
#include "Platform/ManagedRuntime/Interfaces.h"
#include "Platform/ManagedRuntime/Registration.h"

namespace System::Collections::Generic
{
extern zm::ClassRecord DictionaryDefinition; // "Dictionary`2" of the core library

// All five arrays have the same length, so an entry index fits each of them and the table is full
// when _count reaches that length with no free entry.
template <class K, class V>
class Dictionary : public Object
{
    ZM_GENERIC_CLASS(Dictionary, Object, DictionaryDefinition, K, V)
public:
    zm::Array<int32_t>* _buckets;
    // Masked hash of each entry, 0 or more; -1 marks a removed one.
    zm::Array<int32_t>* _hashes;
    // Plain entry indices, unlike the buckets: -1 ends a chain. In a removed entry this links to
    // the next free one.
    zm::Array<int32_t>* _next;
    zm::Array<K>* _keys;
    zm::Array<V>* _values;
    int32_t _count; // entries used, free ones included
    int32_t _freeList; // first free entry, -1 for none
    int32_t _freeCount;
    int32_t _version;

    // Entry 0 is a real entry, so an empty free list cannot be left at zero.
    void ctor() { _freeList = -1; }

    int32_t get_Count() { return _count - _freeCount; }
    V get_Item(K key)
    {
        int32_t entry = FindEntry(key);
        if (entry < 0)
            zm::RaiseException("System.Collections.Generic", "KeyNotFoundException",
                               "The given key was not present in the dictionary.");
        return _values->Data()[entry];
    }
    void set_Item(K key, V value) { Insert(key, value, false); }
    void Add(K key, V value) { Insert(key, value, true); }
    bool ContainsKey(K key) { return FindEntry(key) >= 0; }
    bool TryGetValue(K key, V& value)
    {
        int32_t entry = FindEntry(key);
        if (entry < 0)
        {
            // The out value is written on a miss too, so the caller never reads an old one.
            value = V{};
            return false;
        }
        value = _values->Data()[entry];
        return true;
    }
    bool Remove(K key)
    {
        CheckKey(key);
        if (_buckets == nullptr)
            return false;
        int32_t hash = zm::ValueHash(key) & 0x7FFFFFFF;
        int32_t bucket = hash % _buckets->Length();
        int32_t previous = -1;
        for (int32_t entry = _buckets->Data()[bucket] - 1; entry >= 0; previous = entry, entry = _next->Data()[entry])
        {
            if (_hashes->Data()[entry] != hash || !zm::ValueEquals(_keys->Data()[entry], key))
                continue;
            // Unlink before _next is reused for the free list below, or the rest of the chain
            // would be lost. The first entry of a chain hangs off the bucket, which stores index +
            // 1.
            if (previous < 0)
                _buckets->Data()[bucket] = _next->Data()[entry] + 1;
            else
                _next->Data()[previous] = _next->Data()[entry];
            _hashes->Data()[entry] = -1;
            _next->Data()[entry] = _freeList;
            // Cleared so that a removed entry does not keep its key and value objects alive.
            _keys->Data()[entry] = K{};
            _values->Data()[entry] = V{};
            _freeList = entry;
            ++_freeCount;
            ++_version;
            return true;
        }
        return false;
    }
    void Clear()
    {
        // Also covers a dictionary without arrays, as _count rises above 0 only after Allocate.
        // Once entries have been used it stays above 0 even if all were removed.
        if (_count == 0)
            return;
        int32_t capacity = _buckets->Length();
        Allocate(capacity);
        ++_version;
    }

    ZM_DESCRIBE
        ZM_IMPLEMENTS(System::Collections::IDictionary)
        ZM_FIELD(_buckets, zm::FieldAttr::Private)
        ZM_FIELD(_hashes, zm::FieldAttr::Private)
        ZM_FIELD(_next, zm::FieldAttr::Private)
        ZM_FIELD(_keys, zm::FieldAttr::Private)
        ZM_FIELD(_values, zm::FieldAttr::Private)
        ZM_FIELD(_count, zm::FieldAttr::Private)
        ZM_FIELD(_freeList, zm::FieldAttr::Private)
        ZM_FIELD(_freeCount, zm::FieldAttr::Private)
        ZM_FIELD(_version, zm::FieldAttr::Private)
        ZM_CTOR(ctor)
        ZM_PROPERTY_GET(Count, zm::MethodAttr::Public)
        ZM_PROPERTY(Item, zm::MethodAttr::Public)
        ZM_METHOD(Add, zm::MethodAttr::Public)
        ZM_METHOD(ContainsKey, zm::MethodAttr::Public)
        ZM_METHOD(TryGetValue, zm::MethodAttr::Public)
        ZM_METHOD(Remove, zm::MethodAttr::Public)
        ZM_METHOD(Clear, zm::MethodAttr::Public)
    ZM_END_DESCRIBE

private:
    static void CheckKey(const K& key)
    {
        if constexpr (std::is_pointer_v<K>)
        {
            if (key == nullptr)
                zm::RaiseException("System", "ArgumentNullException", "key");
        }
        (void)key;
    }
    int32_t FindEntry(K key)
    {
        // Checked before the empty test, so a null key raises even when nothing was ever added.
        CheckKey(key);
        if (_buckets == nullptr)
            return -1;
        // Dropping the sign bit keeps the remainder a valid bucket: a hash of -1 becomes
        // 2147483647, which is bucket 3 of 4. It also keeps -1 free as the mark of removed
        // entries.
        int32_t hash = zm::ValueHash(key) & 0x7FFFFFFF;
        for (int32_t entry = _buckets->Data()[hash % _buckets->Length()] - 1; entry >= 0; entry = _next->Data()[entry])
        {
            if (_hashes->Data()[entry] == hash && zm::ValueEquals(_keys->Data()[entry], key))
                return entry;
        }
        return -1;
    }
    void Allocate(int32_t capacity)
    {
        // Nothing fills the buckets here: the code counts on new arrays being zeroed, 0 meaning an
        // empty chain.
        _buckets = zm::Array<int32_t>::New(capacity);
        _hashes = zm::Array<int32_t>::New(capacity);
        _next = zm::Array<int32_t>::New(capacity);
        _keys = zm::Array<K>::New(capacity);
        _values = zm::Array<V>::New(capacity);
        _count = 0;
        _freeList = -1;
        _freeCount = 0;
    }
    void Resize()
    {
        int32_t capacity = _buckets->Length() * 2;
        // Allocate replaces the fields, so the old arrays are held in locals until their entries
        // are copied.
        zm::Array<int32_t>* hashes = _hashes;
        zm::Array<K>* keys = _keys;
        zm::Array<V>* values = _values;
        int32_t count = _count;
        Allocate(capacity);
        for (int32_t entry = 0; entry < count; ++entry)
        {
            // Stored hashes are reused, so growing calls no GetHashCode. With 4 buckets hashes 6
            // and 10 share bucket 2; with 8 they go to buckets 6 and 2.
            if (hashes->Data()[entry] >= 0)
                Place(hashes->Data()[entry], keys->Data()[entry], values->Data()[entry]);
        }
    }
    // Needs a free or unused entry and a key that is not present; Insert sees to both.
    void Place(int32_t hash, const K& key, const V& value)
    {
        int32_t entry;
        if (_freeCount > 0)
        {
            entry = _freeList;
            _freeList = _next->Data()[entry];
            --_freeCount;
        }
        else
        {
            entry = _count++;
        }
        int32_t bucket = hash % _buckets->Length();
        _hashes->Data()[entry] = hash;
        // The new entry goes to the front of its chain. If the bucket held 1 (entry 0), entry 1
        // gets next 0 and the bucket becomes 2; an empty bucket gives next -1.
        _next->Data()[entry] = _buckets->Data()[bucket] - 1;
        _keys->Data()[entry] = key;
        _values->Data()[entry] = value;
        _buckets->Data()[bucket] = entry + 1;
    }
    void Insert(K key, V value, bool add)
    {
        int32_t entry = FindEntry(key);
        if (entry >= 0)
        {
            if (add)
                zm::RaiseException("System", "ArgumentException", "An item with the same key has already been added.");
            // Only the value changes; the key first stored stays, even if the new one is a
            // different but equal object.
            _values->Data()[entry] = value;
            ++_version;
            return;
        }
        if (_buckets == nullptr)
            Allocate(4);
        else if (_freeCount == 0 && _count == _buckets->Length())
            Resize();
        // The bucket is worked out inside Place, after any Resize, because it depends on the
        // current length.
        Place(zm::ValueHash(key) & 0x7FFFFFFF, key, value);
        ++_version;
    }
};
} // namespace System::Collections::Generic
