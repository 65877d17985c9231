/*
 * Keeps the start-up settings and the root domain in one process-wide Settings object, which the
 * setters fill and the getters read without any locking. Text getters return pointers into its
 * strings, so a later call of the matching setter can invalidate them.
 */
#include "Platform/ManagedRuntime/Domain.h"

#include <string>
#include <vector>

#include "Platform/ManagedRuntime/ManagedRuntime.h"

namespace zm
{
namespace
{
struct Settings
{
    std::string configurationFolder;
    std::string dataFolder;
    std::vector<std::string> arguments;
    int unhandledExceptionPolicy = 0;
    std::string domainName;
    // Its name points into domainName, which must not change once set. A null name means the
    // domain has not been made.
    DomainRecord domain{nullptr};
};

// Lives to the end of the process: managed code may ask late.
Settings& GetSettings()
{
    static Settings* settings = new Settings();
    return *settings;
}
} // namespace

void SetConfigurationFolder(const char* folder)
{
    GetSettings().configurationFolder = folder ? folder : "";
}

void SetDataFolder(const char* folder)
{
    GetSettings().dataFolder = folder ? folder : "";
}

void SetCommandLine(int argumentCount, const char* const* arguments, const char* /*baseFolder*/)
{
    // A null entry becomes an empty string instead of being dropped, so later arguments keep their
    // index. A null array gives an empty list.
    std::vector<std::string>& list = GetSettings().arguments;
    list.clear();
    for (int i = 0; arguments && i < argumentCount; ++i)
        list.push_back(arguments[i] ? arguments[i] : "");
}

void SetUnhandledExceptionPolicy(int policy)
{
    GetSettings().unhandledExceptionPolicy = policy;
}

const char* ConfigurationFolder()
{
    return GetSettings().configurationFolder.c_str();
}

const char* DataFolder()
{
    return GetSettings().dataFolder.c_str();
}

int CommandLineArgumentCount()
{
    return static_cast<int>(GetSettings().arguments.size());
}

const char* CommandLineArgument(int index)
{
    const std::vector<std::string>& list = GetSettings().arguments;
    return index >= 0 && index < static_cast<int>(list.size()) ? list[static_cast<size_t>(index)].c_str() : nullptr;
}

int UnhandledExceptionPolicy()
{
    return GetSettings().unhandledExceptionPolicy;
}

DomainRecord* CreateRootDomain(const char* name)
{
    InitializeRuntime();
    Settings& settings = GetSettings();
    if (settings.domain.name == nullptr)
    {
        // A null name is stored as empty text, whose pointer is not null, so the domain still
        // counts as made.
        settings.domainName = name ? name : "";
        settings.domain.name = settings.domainName.c_str();
    }
    return &settings.domain;
}

DomainRecord* CurrentDomain()
{
    Settings& settings = GetSettings();
    return settings.domain.name ? &settings.domain : nullptr;
}
} // namespace zm
