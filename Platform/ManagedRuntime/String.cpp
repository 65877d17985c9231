/*
 * Makes UTF-16 string objects and converts them to and from UTF-8. Every string made here comes
 * from NewStringOfLength, which sets up the header and the length; its caller then fills the units
 * before handing the string out. UTF-8 text with non-ASCII bytes passes through DecodeUTF8 twice,
 * first to count units and then to write them, so both passes must treat malformed bytes alike or
 * the writes would not match the allocation. The way back goes through ConvertUTF16ToUTF8 into a
 * buffer that ToUTF8 sizes for the worst case.
 */
#include "Platform/ManagedRuntime/String.h"

#include <climits>
#include <cstring>
#include <vector>

#include "Platform/ManagedRuntime/CoreLibrary.h"
#include "Platform/ManagedRuntime/Exception.h"
#include "Platform/ManagedRuntime/ObjectAccess.h"

namespace System
{
char16_t String::get_Chars(int32_t index)
{
    // One unsigned comparison covers both ends: an index of -1 turns into 4294967295 and fails
    // like any index that is too large. An index equal to the length fails as well, although the
    // terminator sits there.
    if (static_cast<uint32_t>(index) >= static_cast<uint32_t>(m_Length))
        zm::RaiseIndexOutOfRange();
    return Chars()[index];
}

bool String::Equals(Object* other)
{
    // The exact class match is what makes the cast below valid.
    if (other == nullptr || other->GetClass() != GetClass())
        return false;
    return op_Equality(this, static_cast<String*>(other));
}

int32_t String::GetHashCode()
{
    // The hash depends on nothing but the units, so strings that op_Equality calls equal hash
    // alike. It is computed unsigned because the product overflows by design, which would be
    // undefined for int32_t.
    uint32_t hash = 2166136261u;
    const char16_t* units = Chars();
    for (int32_t i = 0; i < m_Length; ++i)
        hash = (hash ^ units[i]) * 16777619u;
    return static_cast<int32_t>(hash);
}

bool String::op_Equality(String* a, String* b)
{
    // Also settles two nulls as equal, so the next test can treat a single null as a difference.
    if (a == b)
        return true;
    if (a == nullptr || b == nullptr || a->m_Length != b->m_Length)
        return false;
    // Compares units by count rather than up to a zero, so embedded zeros take part. There is no
    // case folding or Unicode normalisation.
    return std::memcmp(a->Chars(), b->Chars(), sizeof(char16_t) * static_cast<size_t>(a->m_Length)) == 0;
}

String* String::Concat(String* a, String* b)
{
    int32_t lengthA = a ? a->m_Length : 0;
    int32_t lengthB = b ? b->m_Length : 0;
    // Subtracting keeps the test itself from overflowing, as lengthA + lengthB could.
    if (lengthA > INT32_MAX - lengthB)
        zm::RaiseOutOfMemory();
    // A new string is made even when one operand is empty or null; an operand is never returned as
    // the result.
    String* result = zm::NewStringOfLength(lengthA + lengthB);
    if (lengthA)
        std::memcpy(result->Chars(), a->Chars(), sizeof(char16_t) * static_cast<size_t>(lengthA));
    if (lengthB)
        std::memcpy(result->Chars() + lengthA, b->Chars(), sizeof(char16_t) * static_cast<size_t>(lengthB));
    return result;
}

ZM_BEGIN_CLASS(String, CoreLibraryImage, "System", "String")
    ZM_TYPE_CODE(zm::TypeCode::String)
    ZM_TYPE_ATTRIBUTES(zm::TypeAttr::Sealed | zm::TypeAttr::Serializable)
    ZM_PROPERTY_GET(Length, zm::MethodAttr::Public)
    ZM_PROPERTY_GET(Chars, zm::MethodAttr::Public)
    ZM_METHOD(Equals, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(GetHashCode, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(ToString, zm::MethodAttr::Public | zm::MethodAttr::Virtual)
    ZM_METHOD(op_Equality, zm::MethodAttr::Public | zm::MethodAttr::SpecialName)
    ZM_METHOD(IsNullOrEmpty, zm::MethodAttr::Public)
    ZM_METHOD(Concat, zm::MethodAttr::Public)
ZM_END_CLASS()
} // namespace System

namespace zm
{
namespace
{
constexpr char32_t kReplacement = 0xFFFD;

// One code point from UTF-8 at bytes[*position], advancing the position; malformed input (stray
// continuation bytes, truncated or overlong sequences, surrogates, values past U+10FFFF) gives
// U+FFFD for one byte.
char32_t DecodeUTF8(const unsigned char* bytes, size_t length, size_t* position)
{
    size_t at = *position;
    unsigned char lead = bytes[at];
    *position = at + 1;
    if (lead < 0x80)
        return lead;
    int extra;
    char32_t value;
    char32_t minimum;
    // The top bits of the lead byte tell the sequence length, the mask keeps its payload bits, and
    // minimum is the smallest value that needs that length. Continuation bytes (80 to BF) and F8
    // to FF match none of the three patterns.
    if ((lead & 0xE0) == 0xC0)
    {
        extra = 1;
        value = lead & 0x1F;
        minimum = 0x80;
    }
    else if ((lead & 0xF0) == 0xE0)
    {
        extra = 2;
        value = lead & 0x0F;
        minimum = 0x800;
    }
    else if ((lead & 0xF8) == 0xF0)
    {
        extra = 3;
        value = lead & 0x07;
        minimum = 0x10000;
    }
    else
        return kReplacement;
    // With E2 82 at the end of the text, at + 2 reaches the length, so E2 alone is replaced; 82 is
    // then met as a stray byte and gives a second U+FFFD.
    if (at + extra >= length) // truncated
        return kReplacement;
    for (int i = 1; i <= extra; ++i)
    {
        unsigned char next = bytes[at + i];
        if ((next & 0xC0) != 0x80)
            return kReplacement;
        // For C3 A9 the value starts at 3 and becomes (3 << 6) | 0x29 = 0xE9.
        value = (value << 6) | (next & 0x3F);
    }
    // C0 80 decodes to 0, below the minimum of 0x80, and is refused as overlong. The position
    // still stands one byte past the lead here; it moves past the whole sequence once the value is
    // accepted.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return kReplacement;
    *position = at + 1 + extra;
    return value;
}

// Units the text needs, or -1 past the 32-bit length.
int64_t CountUnits(const unsigned char* bytes, size_t length)
{
    int64_t units = 0;
    for (size_t position = 0; position < length;)
    {
        // Code points from U+10000 up take a surrogate pair, hence two units.
        units += DecodeUTF8(bytes, length, &position) >= 0x10000 ? 2 : 1;
        if (units > INT32_MAX)
            return -1;
    }
    return units;
}
} // namespace

System::String* NewStringOfLength(int32_t length)
{
    if (length < 0)
        RaiseException("System", "OverflowException", "Negative string length.");
    // The extra unit is the terminator: length 3 takes 20 + 2 * 4 = 28 bytes. Widening before
    // adding 1 keeps INT32_MAX from overflowing.
    size_t bytes = kStringCharsOffset + sizeof(char16_t) * (static_cast<size_t>(length) + 1);
    void* memory = AllocateAtomic(bytes);
    if (memory == nullptr)
        RaiseOutOfMemory();
    System::String* string = static_cast<System::String*>(memory);
    InitializeObjectHeader(string, System::String::StaticClass());
    ObjectAccess::SetLength(string, length);
    return string;
}

System::String* NewString(const char* utf8)
{
    return utf8 ? NewString(utf8, std::strlen(utf8)) : nullptr;
}

System::String* NewString(const char* utf8, size_t byteLength)
{
    if (utf8 == nullptr)
        return nullptr;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(utf8);
    // Plain ASCII, by far the most common text, widens unit by unit.
    size_t ascii = 0;
    while (ascii < byteLength && bytes[ascii] < 0x80)
        ++ascii;
    // An empty buffer ends here too and gives a new empty string, not null.
    if (ascii == byteLength)
    {
        if (byteLength > INT32_MAX)
            RaiseOutOfMemory();
        System::String* string = NewStringOfLength(static_cast<int32_t>(byteLength));
        char16_t* units = string->Chars();
        for (size_t i = 0; i < byteLength; ++i)
            units[i] = bytes[i];
        return string;
    }
    int64_t count = CountUnits(bytes, byteLength);
    if (count < 0)
        RaiseOutOfMemory();
    System::String* string = NewStringOfLength(static_cast<int32_t>(count));
    char16_t* units = string->Chars();
    for (size_t position = 0; position < byteLength;)
    {
        char32_t value = DecodeUTF8(bytes, byteLength, &position);
        if (value >= 0x10000)
        {
            // U+1F600 leaves 0xF600: the upper ten bits, 0x3D, give D83D and the lower ten, 0x200,
            // give DE00.
            value -= 0x10000;
            *units++ = static_cast<char16_t>(0xD800 + (value >> 10));
            *units++ = static_cast<char16_t>(0xDC00 + (value & 0x3FF));
        }
        else
            *units++ = static_cast<char16_t>(value);
    }
    return string;
}

System::String* NewString(const char16_t* units, int32_t length)
{
    System::String* string = NewStringOfLength(length);
    // With a length of 0 units is never read, so it may be null then.
    if (length > 0)
        std::memcpy(string->Chars(), units, sizeof(char16_t) * static_cast<size_t>(length));
    return string;
}

size_t ConvertUTF16ToUTF8(const char16_t* units, int32_t length, char* out, size_t capacity)
{
    size_t written = 0;
    auto put = [&](char32_t value) {
        char buffer[4];
        size_t count;
        if (value < 0x80)
        {
            buffer[0] = static_cast<char>(value);
            count = 1;
        }
        else if (value < 0x800)
        {
            buffer[0] = static_cast<char>(0xC0 | (value >> 6));
            buffer[1] = static_cast<char>(0x80 | (value & 0x3F));
            count = 2;
        }
        else if (value < 0x10000)
        {
            buffer[0] = static_cast<char>(0xE0 | (value >> 12));
            buffer[1] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            buffer[2] = static_cast<char>(0x80 | (value & 0x3F));
            count = 3;
        }
        else
        {
            buffer[0] = static_cast<char>(0xF0 | (value >> 18));
            buffer[1] = static_cast<char>(0x80 | ((value >> 12) & 0x3F));
            buffer[2] = static_cast<char>(0x80 | ((value >> 6) & 0x3F));
            buffer[3] = static_cast<char>(0x80 | (value & 0x3F));
            count = 4;
        }
        // A sequence is written whole or not at all, so a full buffer never ends in the middle of
        // a character.
        if (written + count > capacity)
            return false;
        std::memcpy(out + written, buffer, count);
        written += count;
        return true;
    };
    for (int32_t i = 0; i < length; ++i)
    {
        char32_t unit = units[i];
        char32_t value = unit;
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600. The bound is tested before the
        // next unit is read, so a high surrogate at the end counts as unpaired.
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF)
        {
            value = 0x10000 + ((unit - 0xD800) << 10) + (units[i + 1] - 0xDC00);
            ++i;
        }
        else if (unit >= 0xD800 && unit <= 0xDFFF)
            value = kReplacement;
        // Stops at the first character that does not fit, even if a later, shorter one would, so
        // the output is always a prefix of the full text.
        if (!put(value))
            break;
    }
    return written;
}

std::string ToUTF8(const System::String* string)
{
    if (string == nullptr)
        return std::string();
    // Three bytes per unit are enough: a single unit needs at most three, and a surrogate pair
    // needs four for its two units.
    std::string text(static_cast<size_t>(string->Length()) * 3, '\0');
    size_t written = ConvertUTF16ToUTF8(string->Chars(), string->Length(), text.data(), text.size());
    text.resize(written);
    return text;
}
} // namespace zm
