#pragma once
// The lookup of GL entry points by name, which fills the GL API object's table. The table's fallbacks
// ("a failed lookup leaves the slot null, the next name is tried") need a lookup that answers null
// for what the driver lacks. EGL's loader does not: glvnd hands out a dispatch stub for any name. So
// the default resolver asks the host's loader only for names the current context really offers: a
// core name of its OpenGL ES version, or an extension name whose extension the context lists; every
// other name answers null. Tests install a resolver of their own (a fake GL).
//
// Main thread (the thread that owns the GL context), while the device initialises.
#include <string>
#include <vector>

typedef void* (*GLSymbolLookup)(const char* name, void* userData);

struct GLSymbolResolver
{
    GLSymbolLookup lookup = nullptr;
    void* userData = nullptr;
};

// The resolver the GL API object uses; an empty one restores the default (the current context's).
void SetGLSymbolResolver(const GLSymbolResolver& resolver);
// An entry point by exact name through the installed resolver; null when the context lacks it.
void* LookUpGLSymbol(const char* name);
// Makes the default resolver read the current context again at its next lookup (a new context may
// reuse the address of one destroyed before it). FillGLEntryPointTable calls it first.
void RefreshGLSymbolFilter();

// What the current context offers, read once from the context itself through a raw lookup
// (GetGLProcAddress of the host by default): its OpenGL ES version and extension list.
class GLContextSymbolFilter
{
public:
    // Reads the version ("OpenGL ES 3.2 ...") and the extensions; false when the raw lookup has no
    // glGetString or the context is not OpenGL ES (everything then answers null).
    bool Read(void* (*rawLookup)(const char* name));
    // The raw lookup's answer when the context offers name, else null.
    void* Resolve(const char* name) const;
    // The version as 10 x major + minor (32 for OpenGL ES 3.2); 0 before Read.
    int Version() const { return m_Version; }
    bool HasExtension(const char* name) const;

    // The OpenGL ES version that made name core (20, 30, 31, 32), or 0 when it never was.
    static int CoreVersionOf(const char* name);
    // The extensions that provide a suffixed entry point, "|"-separated; null when none does.
    static const char* ExtensionsOf(const char* name);

private:
    void* (*m_Raw)(const char*) = nullptr;
    int m_Version = 0;
    std::vector<std::string> m_Extensions; // sorted
};
