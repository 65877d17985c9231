/*
 * Keeps a sorted array of conversion functions, searched by stored type name and then wanted type
 * name. Registration and lookup share one binary search, so both depend on the array staying in
 * the order CompareTypes defines. A conversion function reads the stored value from the reader in
 * its stored width, converts it and copies the result to the destination. The standard set is
 * built from three floating-point conversions and one row of integer conversions per stored type.
 */
#include "Runtime/Serialization/ConversionFunctions.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "Runtime/Core/Memory/dynamic_array.h"
#include "Runtime/Serialization/SafeReader.h"

namespace
{
// The names are kept as pointers, so they must outlive the table. Entries are moved with memmove
// and must stay plain data.
struct ConversionEntry
{
    const char* storedType;
    const char* wantedType;
    ConversionFunction function;
};

int CompareTypes(const ConversionEntry& entry, const char* storedType, const char* wantedType)
{
    int byStored = std::strcmp(entry.storedType, storedType);
    return byStored != 0 ? byStored : std::strcmp(entry.wantedType, wantedType);
}

dynamic_array<ConversionEntry>& Table()
{
    // Created on first use, so registration doesn't depend on the order of static initialisation.
    static dynamic_array<ConversionEntry> table(kMemSerialization);
    return table;
}

// The entry of the pair, or where it would go.
ConversionEntry* LowerBound(const char* storedType, const char* wantedType)
{
    dynamic_array<ConversionEntry>& table = Table();
    // The 0 is a dummy: lower_bound needs a value, but the lambda ignores it and compares with the
    // captured names.
    return std::lower_bound(table.begin(), table.end(), 0, [&](const ConversionEntry& entry, int) {
        return CompareTypes(entry, storedType, wantedType) < 0;
    });
}

template <class Wanted>
void StoreConverted(void* destination, Wanted value)
{
    // Copying bytes puts no alignment demand on the destination.
    std::memcpy(destination, &value, sizeof(Wanted));
}

// Widens to 64 bits by the stored type's signedness, then cuts to the wanted width. A stored SInt8
// of -1 becomes 4294967295 as "unsigned int", while a stored UInt8 of 255 stays 255; a stored int
// of 300 becomes 44 as "UInt8".
template <class Stored, class Wanted>
bool ConvertInteger(void* destination, SafeReader& reader)
{
    Stored stored;
    reader.ReadStoredValue(stored);
    // Tests the whole value, so a stored 256 gives true although its low byte is 0.
    if constexpr (std::is_same_v<Wanted, bool>)
        StoreConverted<bool>(destination, stored != 0);
    else if constexpr (std::is_signed_v<Stored>)
        StoreConverted(destination, Wanted(int64_t(stored)));
    else
        StoreConverted(destination, Wanted(uint64_t(stored)));
    return true;
}

bool FloatToDouble(void* destination, SafeReader& reader)
{
    float stored;
    reader.ReadStoredValue(stored);
    StoreConverted(destination, double(stored));
    return true;
}

bool DoubleToFloat(void* destination, SafeReader& reader)
{
    double stored;
    reader.ReadStoredValue(stored);
    // Rounded to the nearest float: past FLT_MAX plus half its last unit that is an infinity, below it
    // FLT_MAX. The cast alone is undefined outside the float range.
    const double limit = double(FLT_MAX) + std::ldexp(1.0, 103);
    // For example 3.5e38 becomes infinity, while 3.4028235e38, just above FLT_MAX, becomes
    // FLT_MAX. A NaN fails all three comparisons and reaches the plain cast, which keeps it a NaN.
    float converted;
    if (stored >= limit)
        converted = std::numeric_limits<float>::infinity();
    else if (stored <= -limit)
        converted = -std::numeric_limits<float>::infinity();
    else if (std::fabs(stored) > double(FLT_MAX))
        converted = stored > 0 ? FLT_MAX : -FLT_MAX;
    else
        converted = float(stored);
    StoreConverted(destination, converted);
    return true;
}

bool IntToFloat(void* destination, SafeReader& reader)
{
    int32_t stored;
    reader.ReadStoredValue(stored);
    // Integers beyond 2^24 may lose their low bits: 16777217 becomes 16777216.
    StoreConverted(destination, float(stored));
    return true;
}

// Stored must have the width and signedness of the data that storedType names, because it decides
// how many bytes are read and how they are extended.
template <class Stored>
void RegisterIntegerRow(const char* storedType)
{
    RegisterConversionFunction(storedType, "UInt64", &ConvertInteger<Stored, uint64_t>);
    RegisterConversionFunction(storedType, "SInt64", &ConvertInteger<Stored, int64_t>);
    RegisterConversionFunction(storedType, "int", &ConvertInteger<Stored, int32_t>);
    RegisterConversionFunction(storedType, "unsigned int", &ConvertInteger<Stored, uint32_t>);
    RegisterConversionFunction(storedType, "UInt16", &ConvertInteger<Stored, uint16_t>);
    RegisterConversionFunction(storedType, "SInt16", &ConvertInteger<Stored, int16_t>);
    RegisterConversionFunction(storedType, "UInt8", &ConvertInteger<Stored, uint8_t>);
    RegisterConversionFunction(storedType, "SInt8", &ConvertInteger<Stored, int8_t>);
    RegisterConversionFunction(storedType, "bool", &ConvertInteger<Stored, bool>);
}
} // namespace

void RegisterConversionFunction(const char* storedType, const char* wantedType, ConversionFunction function)
{
    dynamic_array<ConversionEntry>& table = Table();
    ConversionEntry* at = LowerBound(storedType, wantedType);
    // Registering a pair again replaces its function, so running the standard registration twice
    // doesn't grow the table.
    if (at != table.end() && CompareTypes(*at, storedType, wantedType) == 0)
    {
        at->function = function;
        return;
    }
    // The index is taken before the table grows, since growth may move the storage and leave the
    // pointer dangling.
    size_t index = size_t(at - table.begin());
    table.EmplaceBackSlot();
    // The size already counts the new slot: inserting at index 2 of 5 entries gives size 6 and
    // moves 6 - 2 - 1 = 3 entries.
    std::memmove(table.begin() + index + 1, table.begin() + index, (table.size() - index - 1) * sizeof(ConversionEntry));
    table[index] = ConversionEntry{storedType, wantedType, function};
}

ConversionFunction FindConversionFunction(const char* storedType, const char* wantedType)
{
    ConversionEntry* at = LowerBound(storedType, wantedType);
    // The search returns the first pair not below the key, which may be the end or a different
    // pair, so both are ruled out.
    if (at != Table().end() && CompareTypes(*at, storedType, wantedType) == 0)
        return at->function;
    return nullptr;
}

void ClearConversionFunctions()
{
    Table().ClearAndDeallocate();
}

void RegisterStandardConversionFunctions()
{
    RegisterConversionFunction("float", "double", &FloatToDouble);
    RegisterConversionFunction("double", "float", &DoubleToFloat);
    RegisterConversionFunction("int", "float", &IntToFloat);
    // Eight rows of nine wanted types make 72 entries, which with the three above give 75.
    RegisterIntegerRow<uint64_t>("UInt64");
    RegisterIntegerRow<int32_t>("int");
    RegisterIntegerRow<uint32_t>("unsigned int");
    RegisterIntegerRow<uint16_t>("UInt16");
    RegisterIntegerRow<int16_t>("SInt16");
    RegisterIntegerRow<uint8_t>("UInt8");
    RegisterIntegerRow<int8_t>("SInt8");
    // A stored bool is its byte, zero-extended like any unsigned value.
    RegisterIntegerRow<uint8_t>("bool");
}
