#pragma once
// The request headers a caller hands to WWW::Create: names compare byte-wise, so each name occurs once
// and a later assignment replaces the earlier value.
#include <map>

#include "Runtime/Core/Memory/EngineString.h"

typedef std::map<EngineString, EngineString> HeaderMap;
