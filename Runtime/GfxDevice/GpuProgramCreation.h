#pragma once
// Building a backend's GpuProgram from a program's source text: the type header at the start of the
// text decides whether the current renderer can run it and which backend builds it. The backends
// register their builders at start-up (the GLSL builder with the OpenGL ES device, the Metal builder
// with the Metal device); the graphics device cannot reach them otherwise.
//
// Main thread; reads the real device's renderer and level and the capability record.
#include <string>

class GpuProgram;
struct GpuProgramCreateOutput;

// The backend's program from the text after the type header (GLSL) or the whole source (Metal);
// null when it cannot be built.
typedef GpuProgram* (*GpuProgramBuilder)(const char* text, GpuProgramCreateOutput& output);
void SetGLSLProgramBuilder(GpuProgramBuilder builder);
void SetMetalProgramBuilder(GpuProgramBuilder builder);

// The new program, or null for a source the current renderer cannot run, an unknown header, an
// "!!error" source or an empty one (the last three are reported).
GpuProgram* CreateGpuProgramFromSource(const char* source, GpuProgramCreateOutput& output);
// True when the current renderer cannot run a program of the source's type.
bool IsGpuProgramTypeUnsupported(const char* source);

// The text of every block opened by "#ifdef " and the keyword (followed by white space) up to its
// matching "#endif", nested "#if" blocks included. When remainder is given it receives the source
// without those blocks (the whole source when there is none).
std::string ExtractIfdefBlocks(const char* keyword, const char* source, std::string* remainder);
