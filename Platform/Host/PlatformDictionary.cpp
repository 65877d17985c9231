/*
 * Wraps a libplist tree behind typed getters and setters. The object owns one root dictionary node
 * from construction to destruction, and replacing it frees the old one, so methods use it without
 * a null check. Nodes looked up by key are borrowed from the tree and must not be freed, while the
 * strings and iterators libplist hands out are allocated for the caller and freed here. Parsing
 * and loading replace the whole content, even when they fail.
 */
#include "Platform/Host/PlatformDictionary.h"

#include <plist/plist.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <utility>

namespace host
{
namespace
{
plist_t Node(void* root)
{
    return static_cast<plist_t>(root);
}

// libplist reads up to 32-bit lengths; larger input is refused before it is handed over.
constexpr size_t kMaximumPropertyListBytes = 64u * 1024u * 1024u;
} // namespace

PlatformDictionary::PlatformDictionary() : m_Root(plist_new_dict()) {}

PlatformDictionary::~PlatformDictionary()
{
    plist_free(Node(m_Root));
}

PlatformDictionary::PlatformDictionary(const PlatformDictionary& other) : m_Root(plist_copy(Node(other.m_Root))) {}

PlatformDictionary& PlatformDictionary::operator=(const PlatformDictionary& other)
{
    // Without this test, self-assignment would free the tree and then copy from it.
    if (this != &other)
    {
        plist_free(Node(m_Root));
        m_Root = plist_copy(Node(other.m_Root));
    }
    return *this;
}

// Starts with an empty dictionary and swaps, so the moved-from object still owns a valid root and
// can be used or destroyed.
PlatformDictionary::PlatformDictionary(PlatformDictionary&& other) noexcept : m_Root(plist_new_dict())
{
    std::swap(m_Root, other.m_Root);
}

PlatformDictionary& PlatformDictionary::operator=(PlatformDictionary&& other) noexcept
{
    // The old tree goes to the other object, which frees it later; moving an object onto itself
    // changes nothing.
    std::swap(m_Root, other.m_Root);
    return *this;
}

bool PlatformDictionary::Parse(const char* bytes, size_t length, std::string& error)
{
    // The old content is dropped before any check, so each failing return below leaves an empty
    // dictionary.
    plist_free(Node(m_Root));
    m_Root = plist_new_dict();
    if (length < 8 || length > kMaximumPropertyListBytes)
    {
        error = length < 8 ? "too short to be a property list" : "larger than any property list this reads";
        return false;
    }
    plist_t parsed = nullptr;
    plist_from_memory(bytes, uint32_t(length), &parsed);
    if (parsed == nullptr)
    {
        error = "not a property list";
        return false;
    }
    if (plist_get_node_type(parsed) != PLIST_DICT)
    {
        // The parsed tree is not yet owned by this object, so it has to be freed on this path.
        plist_free(parsed);
        error = "the property list's root is not a dictionary";
        return false;
    }
    // Frees the empty dictionary made at the top, then takes over the parsed tree without copying
    // it.
    plist_free(Node(m_Root));
    m_Root = parsed;
    return true;
}

bool PlatformDictionary::Load(const std::string& path, std::string& error)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
    {
        error = "cannot be opened";
        // Matches Parse: a file that cannot be opened also clears what was held before.
        plist_free(Node(m_Root));
        m_Root = plist_new_dict();
        return false;
    }
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return Parse(bytes.data(), bytes.size(), error);
}

std::string PlatformDictionary::ToXML() const
{
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(Node(m_Root), &xml, &length);
    // The text is copied by its reported length, and the buffer is then freed; freeing null does
    // nothing if no text was produced.
    std::string text = xml ? std::string(xml, length) : std::string();
    std::free(xml);
    return text;
}

size_t PlatformDictionary::Count() const
{
    return plist_dict_get_size(Node(m_Root));
}

bool PlatformDictionary::Contains(const std::string& key) const
{
    return plist_dict_get_item(Node(m_Root), key.c_str()) != nullptr;
}

std::vector<std::string> PlatformDictionary::Keys() const
{
    std::vector<std::string> keys;
    plist_dict_iter iterator = nullptr;
    plist_dict_new_iter(Node(m_Root), &iterator);
    for (;;)
    {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(Node(m_Root), iterator, &key, &value);
        // A null value marks the end of the iteration, so an empty dictionary leaves the loop on
        // its first pass.
        if (value == nullptr)
        {
            std::free(key);
            break;
        }
        keys.push_back(key ? key : "");
        std::free(key);
    }
    // The iterator is a plain allocation owned by the caller, like the keys.
    std::free(iterator);
    return keys;
}

std::string PlatformDictionary::GetString(const std::string& key, const std::string& fallback) const
{
    plist_t node = plist_dict_get_item(Node(m_Root), key.c_str());
    if (node == nullptr || plist_get_node_type(node) != PLIST_STRING)
        return fallback;
    // libplist returns an allocated copy of the string, so it is freed once the text has been
    // taken.
    char* value = nullptr;
    plist_get_string_val(node, &value);
    std::string text = value ? value : "";
    std::free(value);
    return text;
}

// The node's own type decides the conversion. An integer stored as 64 one bits reads as -1, and a
// real is cut towards zero, so 2.9 gives 2 and -2.9 gives -2. Strings are not parsed as numbers;
// they give the fallback.
int64_t PlatformDictionary::GetInteger(const std::string& key, int64_t fallback) const
{
    plist_t node = plist_dict_get_item(Node(m_Root), key.c_str());
    if (node == nullptr)
        return fallback;
    switch (plist_get_node_type(node))
    {
    case PLIST_UINT:
    {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return int64_t(value); // property lists store signed integers in the same 64 bits
    }
    case PLIST_REAL:
    {
        double value = 0.0;
        plist_get_real_val(node, &value);
        // Out of range (or NaN) a conversion would be undefined: such a value is no integer.
        if (!(value >= -9.2e18 && value <= 9.2e18))
            return fallback;
        return int64_t(value);
    }
    case PLIST_BOOLEAN:
        return plist_bool_val_is_true(node) ? 1 : 0;
    default:
        return fallback;
    }
}

double PlatformDictionary::GetReal(const std::string& key, double fallback) const
{
    plist_t node = plist_dict_get_item(Node(m_Root), key.c_str());
    if (node == nullptr)
        return fallback;
    if (plist_get_node_type(node) == PLIST_REAL)
    {
        double value = 0.0;
        plist_get_real_val(node, &value);
        return value;
    }
    // Going through GetInteger keeps the sign: a stored -1 reads as -1.0, not as a huge unsigned
    // number. A boolean gives the fallback here, though GetInteger reads it as 0 or 1.
    if (plist_get_node_type(node) == PLIST_UINT)
        return double(GetInteger(key, 0));
    return fallback;
}

bool PlatformDictionary::GetBool(const std::string& key, bool fallback) const
{
    plist_t node = plist_dict_get_item(Node(m_Root), key.c_str());
    if (node == nullptr)
        return fallback;
    if (plist_get_node_type(node) == PLIST_BOOLEAN)
        return plist_bool_val_is_true(node) != 0;
    // Any non-zero integer is true, negative ones included; a real gives the fallback.
    if (plist_get_node_type(node) == PLIST_UINT)
        return GetInteger(key, 0) != 0;
    return fallback;
}

// Gives out a deep copy, so later changes to it do not reach this dictionary. When the answer is
// false, out keeps its content.
bool PlatformDictionary::GetDictionary(const std::string& key, PlatformDictionary& out) const
{
    plist_t node = plist_dict_get_item(Node(m_Root), key.c_str());
    if (node == nullptr || plist_get_node_type(node) != PLIST_DICT)
        return false;
    plist_free(Node(out.m_Root));
    out.m_Root = plist_copy(node);
    return true;
}

void PlatformDictionary::SetString(const std::string& key, const std::string& value)
{
    // The tree takes ownership of the new node and replaces any value already under the key, so
    // the node is not freed here. The other setters rely on the same rule.
    plist_dict_set_item(Node(m_Root), key.c_str(), plist_new_string(value.c_str()));
}

void PlatformDictionary::SetInteger(const std::string& key, int64_t value)
{
    // The cast keeps the bit pattern, so a negative number comes back unchanged through the
    // opposite cast in GetInteger.
    plist_dict_set_item(Node(m_Root), key.c_str(), plist_new_uint(uint64_t(value)));
}

void PlatformDictionary::SetReal(const std::string& key, double value)
{
    plist_dict_set_item(Node(m_Root), key.c_str(), plist_new_real(value));
}

void PlatformDictionary::SetBool(const std::string& key, bool value)
{
    plist_dict_set_item(Node(m_Root), key.c_str(), plist_new_bool(value ? 1 : 0));
}

void PlatformDictionary::SetData(const std::string& key, const std::vector<uint8_t>& value)
{
    plist_dict_set_item(Node(m_Root), key.c_str(),
                        plist_new_data(reinterpret_cast<const char*>(value.data()), value.size()));
}

void PlatformDictionary::SetDictionary(const std::string& key, const PlatformDictionary& value)
{
    // A copy is inserted because the tree will own it, while value goes on owning and freeing its
    // own root.
    plist_dict_set_item(Node(m_Root), key.c_str(), plist_copy(Node(value.m_Root)));
}

void PlatformDictionary::Remove(const std::string& key)
{
    if (Contains(key))
        plist_dict_remove_item(Node(m_Root), key.c_str());
}
} // namespace host
