#pragma once
// The root domain and the settings the runtime takes before it starts: the configuration and data
// folders, the command line and the unhandled-exception policy. The runtime only remembers them (it
// reads no files of its own); they are there for managed code that asks.
//
// Main thread: the setters before CreateRootDomain, the getters at any time after.
namespace zm
{
struct DomainRecord
{
    const char* name;
};

// Each copies its text; null is taken as empty.
void SetConfigurationFolder(const char* folder);
void SetDataFolder(const char* folder);
void SetCommandLine(int argumentCount, const char* const* arguments, const char* baseFolder);
void SetUnhandledExceptionPolicy(int policy);

const char* ConfigurationFolder();
const char* DataFolder();
int CommandLineArgumentCount();
// Null past the last argument.
const char* CommandLineArgument(int index);
int UnhandledExceptionPolicy();

// Starts the runtime (InitializeRuntime) and makes the root domain under the name; a second call
// gives the same domain, keeping its first name.
DomainRecord* CreateRootDomain(const char* name);
// The root domain, null before CreateRootDomain.
DomainRecord* CurrentDomain();
} // namespace zm
