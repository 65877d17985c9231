#pragma once
// PlatformDictionary: the platform's property-list dictionary, one type for everything the shell
// receives as a dictionary (the bundle's information dictionary, remote settings, notification and
// push payloads, open-URL options, launch options, the device profile). Values are strings,
// integers, reals, booleans, data and nested dictionaries; property-list files in the XML and the
// binary form both load.
//
// Built on libplist. Text that comes from outside (files, downloads, payloads) is untrusted: a parse
// failure or a root that is not a dictionary gives an empty result and a reason, never a crash.
// Getters of a missing key or of a value of another type answer the fallback.
//
// Not thread-safe; the shell uses dictionaries on the main thread. Copying deep-copies the tree.
#include <cstdint>
#include <string>
#include <vector>

namespace host
{
class PlatformDictionary
{
public:
    PlatformDictionary();
    ~PlatformDictionary();
    PlatformDictionary(const PlatformDictionary& other);
    PlatformDictionary& operator=(const PlatformDictionary& other);
    PlatformDictionary(PlatformDictionary&& other) noexcept;
    PlatformDictionary& operator=(PlatformDictionary&& other) noexcept;

    // Parses XML or binary property-list bytes. False, with the dictionary left empty and a reason in
    // error, when the bytes are no property list or its root is not a dictionary.
    bool Parse(const char* bytes, size_t length, std::string& error);
    bool Load(const std::string& path, std::string& error);
    std::string ToXML() const;

    size_t Count() const;
    bool Contains(const std::string& key) const;
    std::vector<std::string> Keys() const;

    std::string GetString(const std::string& key, const std::string& fallback = "") const;
    // Integers and reals both read as numbers; booleans read as 0 or 1.
    int64_t GetInteger(const std::string& key, int64_t fallback = 0) const;
    double GetReal(const std::string& key, double fallback = 0.0) const;
    bool GetBool(const std::string& key, bool fallback = false) const;
    bool GetDictionary(const std::string& key, PlatformDictionary& out) const;

    void SetString(const std::string& key, const std::string& value);
    void SetInteger(const std::string& key, int64_t value);
    void SetReal(const std::string& key, double value);
    void SetBool(const std::string& key, bool value);
    void SetData(const std::string& key, const std::vector<uint8_t>& value);
    void SetDictionary(const std::string& key, const PlatformDictionary& value);
    void Remove(const std::string& key);

private:
    void* m_Root; // a libplist dictionary node, owned
};
} // namespace host
