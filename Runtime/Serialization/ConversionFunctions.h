#pragma once
// Conversions of basic values stored with another type than the current code reads: a function per
// (stored type name, wanted type name) that reads the stored value at the type-tree-driven reader's
// current field and stores it, converted, at the destination. The persistent manager registers the
// standard set when it is created and clears the table when it is destroyed; reads only look it up.
class SafeReader;

typedef bool (*ConversionFunction)(void* destination, SafeReader& reader);

void RegisterConversionFunction(const char* storedType, const char* wantedType, ConversionFunction function);
// The function for the pair, or null. Costs a binary search.
ConversionFunction FindConversionFunction(const char* storedType, const char* wantedType);
void ClearConversionFunctions();

// The standard 75 conversions: "float" to "double", "double" to "float", "int" to "float", and every
// pair of stored "UInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool" and
// wanted "UInt64", "SInt64", "int", "unsigned int", "UInt16", "SInt16", "UInt8", "SInt8", "bool".
// Signed stored values are sign-extended, unsigned ones zero-extended, then cut to the wanted width; a
// "bool" receives 1 for any nonzero value.
void RegisterStandardConversionFunctions();
