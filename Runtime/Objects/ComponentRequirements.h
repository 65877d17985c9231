#pragma once
// The three fixed tables of the add- and remove-component rules: which components must be on a game
// object before another can be added, which exclude each other, and which may be there more than once.
// A requirement or conflict declared for a class holds for every registered class derived from it.
//
// Built once, on the first query, which must come after CallClassRegisterFunctions (the derivation
// needs the complete registry); a query before that answers empty and builds nothing. Main thread.
#include <cstdint>

#include "Runtime/Core/Memory/dynamic_array.h"

// Ascending, without duplicates; empty for classes without entries and for IDs outside 0..320.
const dynamic_array<int32_t>& GetRequiredComponentClasses(int classID);
const dynamic_array<int32_t>& GetConflictingComponentClasses(int classID);
// True when classID itself (not a base of it) may occur several times on one game object.
bool IsMultipleComponentAllowed(int classID);

// Frees the tables (object-model clean-up); the next query builds them again.
void DestroyComponentRequirementTables();
