#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

ZM_DEFINE_IMAGE(SampleScriptsImage, "SampleScripts");
