/*
 * Defines the script image the sample classes register in, and the logging helper they share.
 */
#include "Tools/DataBuilder/SampleScripts/SampleScripts.h"

#include "Managed/ZentuEngine/Debug.h"

ZM_DEFINE_IMAGE(SampleScriptsImage, "SampleScripts");

namespace Samples
{
void LogSampleLine(const std::string& message)
{
    ZentuEngine::Debug::Log(zm::NewString(message.c_str()));
}
} // namespace Samples
