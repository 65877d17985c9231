#pragma once
// Every transfer kind, for the source files that instantiate class transfer routines.
#include "Runtime/Serialization/PPtrRemapper.h"
#include "Runtime/Serialization/SafeReader.h"
#include "Runtime/Serialization/StreamedReader.h"
#include "Runtime/Serialization/StreamedWriter.h"
#include "Runtime/Serialization/TransferKinds.h"
#include "Runtime/Serialization/TypeTreeBuilder.h"
