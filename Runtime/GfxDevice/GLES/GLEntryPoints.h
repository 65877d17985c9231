/*
 * Defines the entry-point slots as X-macro lists: each list takes a macro X and applies it to its
 * names. The combined list expands here into the GLEntryPoint enum and in the table's source into
 * the name strings, so a slot's index and name come from one place. FillGLEntryPointTable also
 * expands the ES 2.0, 3.0, 3.1 and direct-state-access lists into lookups. The patch, desktop and
 * extension-only lists only create slots, so a name added to one of those also needs a lookup
 * written by hand. The EXT fallback list is the reverse: it supplies search names and creates no
 * slots.
 */
#pragma once
// GLEntryPoints: the names of the GL API object's entry-point slots, one list per group of the
// table. Each slot is named after the core entry point it serves; a suffixed variant found by a
// fallback lookup (glDrawBuffersEXT, glBlitFramebufferNV, ...) is stored in the slot of its core
// name, so callers never care which name the driver answered to. The lists also drive the lookup
// order of FillGLEntryPointTable and the version filter of the context's symbol resolver.
//
// Names the driver cannot have on OpenGL ES (the desktop and direct-state-access groups) keep their
// slots: the same table serves a desktop context, and a slot that is never filled costs 8 bytes.

// OpenGL ES 2.0, in lookup order.
#define GL_ES20_ENTRY_POINTS(X) \
    X(glActiveTexture) \
    X(glAttachShader) \
    X(glBindAttribLocation) \
    X(glBindBuffer) \
    X(glBindFramebuffer) \
    X(glBindRenderbuffer) \
    X(glBindTexture) \
    X(glBlendEquation) \
    X(glBlendEquationSeparate) \
    X(glBlendFuncSeparate) \
    X(glBufferData) \
    X(glBufferSubData) \
    X(glCheckFramebufferStatus) \
    X(glClear) \
    X(glClearColor) \
    X(glClearDepthf) \
    X(glClearStencil) \
    X(glColorMask) \
    X(glCompileShader) \
    X(glCompressedTexImage2D) \
    X(glCompressedTexSubImage2D) \
    X(glCopyTexImage2D) \
    X(glCopyTexSubImage2D) \
    X(glCreateProgram) \
    X(glCreateShader) \
    X(glCullFace) \
    X(glDeleteBuffers) \
    X(glDeleteFramebuffers) \
    X(glDeleteProgram) \
    X(glDeleteRenderbuffers) \
    X(glDeleteShader) \
    X(glDeleteTextures) \
    X(glDepthFunc) \
    X(glDepthMask) \
    X(glDisable) \
    X(glDisableVertexAttribArray) \
    X(glDrawArrays) \
    X(glDrawElements) \
    X(glIsEnabled) \
    X(glEnable) \
    X(glEnableVertexAttribArray) \
    X(glFinish) \
    X(glFlush) \
    X(glFramebufferRenderbuffer) \
    X(glFramebufferTexture2D) \
    X(glFrontFace) \
    X(glGenBuffers) \
    X(glGenerateMipmap) \
    X(glGenFramebuffers) \
    X(glGenRenderbuffers) \
    X(glGenTextures) \
    X(glGetActiveAttrib) \
    X(glGetActiveUniform) \
    X(glGetAttribLocation) \
    X(glGetError) \
    X(glGetFramebufferAttachmentParameteriv) \
    X(glGetIntegerv) \
    X(glGetProgramiv) \
    X(glGetProgramInfoLog) \
    X(glValidateProgram) \
    X(glGetShaderiv) \
    X(glGetShaderSource) \
    X(glGetShaderInfoLog) \
    X(glGetString) \
    X(glGetTexParameteriv) \
    X(glGetUniformiv) \
    X(glGetUniformLocation) \
    X(glGetVertexAttribfv) \
    X(glGetVertexAttribiv) \
    X(glGetVertexAttribPointerv) \
    X(glLinkProgram) \
    X(glPixelStorei) \
    X(glPolygonOffset) \
    X(glReadPixels) \
    X(glRenderbufferStorage) \
    X(glScissor) \
    X(glShaderSource) \
    X(glStencilFunc) \
    X(glStencilFuncSeparate) \
    X(glStencilMask) \
    X(glStencilOp) \
    X(glStencilOpSeparate) \
    X(glTexImage2D) \
    X(glTexParameterf) \
    X(glTexParameteri) \
    X(glTexParameteriv) \
    X(glTexSubImage2D) \
    X(glUniform1fv) \
    X(glUniform1i) \
    X(glUniform1iv) \
    X(glUniform2fv) \
    X(glUniform2iv) \
    X(glUniform3fv) \
    X(glUniform3iv) \
    X(glUniform4fv) \
    X(glUniform4iv) \
    X(glUniformMatrix3fv) \
    X(glUniformMatrix4fv) \
    X(glUseProgram) \
    X(glVertexAttrib4f) \
    X(glVertexAttribPointer) \
    X(glViewport)

// OpenGL ES 3.0, then the 3.1 additions (looked up right after, in this order).
#define GL_ES30_ENTRY_POINTS(X) \
    X(glGenQueries) \
    X(glDeleteQueries) \
    X(glBeginQuery) \
    X(glEndQuery) \
    X(glGetQueryObjectuiv) \
    X(glBindVertexArray) \
    X(glDeleteVertexArrays) \
    X(glGenVertexArrays) \
    X(glBeginTransformFeedback) \
    X(glEndTransformFeedback) \
    X(glTransformFeedbackVaryings) \
    X(glBindTransformFeedback) \
    X(glDeleteTransformFeedbacks) \
    X(glGenTransformFeedbacks) \
    X(glTexImage3D) \
    X(glTexSubImage3D) \
    X(glTexStorage2D) \
    X(glTexStorage3D) \
    X(glBlitFramebuffer) \
    X(glRenderbufferStorageMultisample) \
    X(glGetStringi) \
    X(glGetIntegeri_v) \
    X(glMapBufferRange) \
    X(glUnmapBuffer) \
    X(glFlushMappedBufferRange) \
    X(glInvalidateFramebuffer) \
    X(glDrawArraysInstanced) \
    X(glDrawElementsInstanced) \
    X(glCopyBufferSubData) \
    X(glDrawBuffers) \
    X(glReadBuffer) \
    X(glBindBufferBase) \
    X(glGetActiveUniformsiv) \
    X(glGetUniformBlockIndex) \
    X(glGetActiveUniformBlockiv) \
    X(glGetActiveUniformBlockName) \
    X(glUniformBlockBinding) \
    X(glVertexAttribIPointer) \
    X(glGetProgramBinary) \
    X(glProgramBinary) \
    X(glProgramParameteri) \
    X(glGenSamplers) \
    X(glDeleteSamplers) \
    X(glBindSampler) \
    X(glSamplerParameteri) \
    X(glGetInternalformativ)

// No fallback in FillGLEntryPointTable targets a slot of this group, unlike glDrawBuffers or
// glTexStorage2D in the 3.0 list, so a name that is not found under its core spelling leaves its
// slot null. The glProgramUniform calls take the program as an argument and therefore need no
// glUseProgram first. In the matrix names the first digit counts columns and the second rows, so
// glProgramUniformMatrix2x3fv reads 6 floats per matrix. A name added at the end needs a backslash
// on the line before it, and a // comment inside the list would swallow the lines continued after
// it.
#define GL_ES31_ENTRY_POINTS(X) \
    X(glProgramUniform1fv) \
    X(glProgramUniform1iv) \
    X(glProgramUniform2fv) \
    X(glProgramUniform2iv) \
    X(glProgramUniform3fv) \
    X(glProgramUniform3iv) \
    X(glProgramUniform4fv) \
    X(glProgramUniform4iv) \
    X(glProgramUniformMatrix2fv) \
    X(glProgramUniformMatrix3fv) \
    X(glProgramUniformMatrix4fv) \
    X(glProgramUniformMatrix2x3fv) \
    X(glProgramUniformMatrix3x2fv) \
    X(glProgramUniformMatrix2x4fv) \
    X(glProgramUniformMatrix4x2fv) \
    X(glProgramUniformMatrix3x4fv) \
    X(glProgramUniformMatrix4x3fv) \
    X(glProgramUniform1uiv) \
    X(glProgramUniform2uiv) \
    X(glProgramUniform3uiv) \
    X(glProgramUniform4uiv) \
    X(glBindImageTexture) \
    X(glDispatchCompute) \
    X(glGetProgramInterfaceiv) \
    X(glGetProgramResourceName) \
    X(glGetProgramResourceiv) \
    X(glDrawArraysIndirect) \
    X(glMemoryBarrier) \
    X(glTexStorage2DMultisample)

// Tessellation patch parameters (core in OpenGL ES 3.2 for glPatchParameteri).
#define GL_PATCH_ENTRY_POINTS(X) \
    X(glPatchParameteri) \
    X(glPatchParameterfv)

// Desktop 4.5 direct state access.
#define GL_DSA_ENTRY_POINTS(X) \
    X(glCreateTextures) \
    X(glBindTextureUnit) \
    X(glTextureStorage1D) \
    X(glTextureStorage2D) \
    X(glTextureStorage2DMultisample) \
    X(glTextureStorage3D) \
    X(glTextureStorage3DMultisample) \
    X(glTextureSubImage1D) \
    X(glTextureSubImage2D) \
    X(glTextureSubImage3D) \
    X(glTextureBuffer) \
    X(glTextureBufferRange) \
    X(glTextureParameteri) \
    X(glTextureParameteriv) \
    X(glTextureParameteriiv) \
    X(glTextureParameteriuiv) \
    X(glTextureParameterf) \
    X(glTextureParameterfv) \
    X(glCompressedTextureSubImage1D) \
    X(glCompressedTextureSubImage2D) \
    X(glCompressedTextureSubImage3D) \
    X(glCopyTextureSubImage1D) \
    X(glCopyTextureSubImage2D) \
    X(glCopyTextureSubImage3D) \
    X(glGenerateTextureMipmap) \
    X(glGetCompressedTextureImage) \
    X(glGetTextureImage) \
    X(glGetTextureLevelParameterfv) \
    X(glGetTextureLevelParameteriv) \
    X(glGetTextureLevelParameteriiv) \
    X(glGetTextureLevelParameteriuiv) \
    X(glGetTextureParameterfv) \
    X(glGetTextureParameteriv) \
    X(glBlitNamedFramebuffer) \
    X(glClearNamedFramebufferi) \
    X(glClearNamedFramebufferfv) \
    X(glClearNamedFramebufferiv) \
    X(glClearNamedFramebufferuiv) \
    X(glCheckNamedFramebufferStatus) \
    X(glGetNamedFramebufferParameteriv) \
    X(glGetNamedFramebufferAttachmentParameteriv) \
    X(glInvalidateNamedFramebufferData) \
    X(glInvalidateNamedFramebufferSubData) \
    X(glNamedFramebufferDrawBuffer) \
    X(glNamedFramebufferDrawBuffers) \
    X(glNamedFramebufferParameteri) \
    X(glNamedFramebufferReadBuffer) \
    X(glNamedFramebufferRenderbuffer) \
    X(glNamedFramebufferTexture) \
    X(glNamedFramebufferTextureLayer) \
    X(glCreateBuffers) \
    X(glClearNamedBufferData) \
    X(glClearNamedBufferSubData) \
    X(glNamedBufferStorage) \
    X(glNamedBufferData) \
    X(glNamedBufferSubData) \
    X(glCopyNamedBufferSubData) \
    X(glFlushMappedNamedBufferRange) \
    X(glMapNamedBuffer) \
    X(glMapNamedBufferRange) \
    X(glUnmapNamedBuffer) \
    X(glGetNamedBufferSubData) \
    X(glGetNamedBufferParameteri64v) \
    X(glGetNamedBufferParameteriv) \
    X(glGetNamedBufferPointerv) \
    X(glCreateRenderbuffers) \
    X(glNamedRenderbufferStorage) \
    X(glNamedRenderbufferStorageMultisample) \
    X(glGetNamedRenderbufferParameteriv) \
    X(glCreateProgramPipelines) \
    X(glCreateQueries) \
    X(glCreateSamplers) \
    X(glCreateTransformFeedbacks) \
    X(glTransformFeedbackBufferBase) \
    X(glTransformFeedbackBufferRange) \
    X(glGetTransformFeedbacki64_v) \
    X(glGetTransformFeedbacki_v) \
    X(glGetTransformFeedbackiv) \
    X(glCreateVertexArrays) \
    X(glDisableVertexArrayAttrib) \
    X(glEnableVertexArrayAttrib) \
    X(glGetVertexArrayIndexed64iv) \
    X(glGetVertexArrayIndexediv) \
    X(glGetVertexArrayiv) \
    X(glVertexArrayAttribBinding) \
    X(glVertexArrayAttribFormat) \
    X(glVertexArrayAttribIFormat) \
    X(glVertexArrayAttribLFormat) \
    X(glVertexArrayBindingDivisor) \
    X(glVertexArrayElementBuffer) \
    X(glVertexArrayVertexBuffer) \
    X(glVertexArrayVertexBuffers)

// Desktop entry points looked up unconditionally; the last two are also core in OpenGL ES 3.2.
#define GL_DESKTOP_ENTRY_POINTS(X) \
    X(glQueryCounter) \
    X(glGetQueryObjectui64v) \
    X(glDrawBuffer) \
    X(glPolygonMode) \
    X(glClearDepth) \
    X(glDrawElementsBaseVertex) \
    X(glDrawElementsInstancedBaseVertex)

// Slots no core lookup fills: multisampling, debug output and markers, buffer mapping, blend barriers.
#define GL_EXTENSION_ONLY_ENTRY_POINTS(X) \
    X(glFramebufferTexture2DMultisample) \
    X(glResolveMultisampleFramebufferAPPLE) \
    X(glAlphaFuncQCOM) \
    X(glDebugMessageControl) \
    X(glDebugMessageCallback) \
    X(glDebugMessageInsert) \
    X(glObjectLabel) \
    X(glGetObjectLabel) \
    X(glPushDebugGroup) \
    X(glPopDebugGroup) \
    X(glPushGroupMarkerEXT) \
    X(glPopGroupMarkerEXT) \
    X(glLabelObjectEXT) \
    X(glGetObjectLabelEXT) \
    X(glMapBufferOES) \
    X(glBlendBarrier)

// The "EXT" names of the direct-state-access group (lookup names, not slots): each goes into the
// slot of its name without "EXT", except glTextureParameteriiEXT and glTextureParameteriuiEXT.
#define GL_DSA_EXT_FALLBACKS(X) \
    X(glTextureStorage1DEXT) \
    X(glTextureStorage2DEXT) \
    X(glTextureStorage2DMultisampleEXT) \
    X(glTextureStorage3DEXT) \
    X(glTextureStorage3DMultisampleEXT) \
    X(glTextureSubImage1DEXT) \
    X(glTextureSubImage2DEXT) \
    X(glTextureSubImage3DEXT) \
    X(glTextureBufferEXT) \
    X(glTextureBufferRangeEXT) \
    X(glTextureParameteriEXT) \
    X(glTextureParameteriiEXT) \
    X(glTextureParameteriuiEXT) \
    X(glTextureParameterfEXT) \
    X(glTextureParameterfvEXT) \
    X(glTextureParameterivEXT) \
    X(glCompressedTextureSubImage1DEXT) \
    X(glCompressedTextureSubImage2DEXT) \
    X(glCompressedTextureSubImage3DEXT) \
    X(glCopyTextureSubImage1DEXT) \
    X(glCopyTextureSubImage2DEXT) \
    X(glCopyTextureSubImage3DEXT) \
    X(glGenerateTextureMipmapEXT) \
    X(glGetCompressedTextureImageEXT) \
    X(glGetTextureImageEXT) \
    X(glGetTextureLevelParameterfvEXT) \
    X(glGetTextureLevelParameterivEXT) \
    X(glGetTextureLevelParameteriivEXT) \
    X(glGetTextureLevelParameteriuivEXT) \
    X(glGetTextureParameterfvEXT) \
    X(glGetTextureParameterivEXT) \
    X(glNamedBufferDataEXT) \
    X(glNamedBufferSubDataEXT) \
    X(glFlushMappedNamedBufferRangeEXT) \
    X(glMapNamedBufferRangeEXT) \
    X(glUnmapNamedBufferEXT) \
    X(glCheckNamedFramebufferStatusEXT) \
    X(glGetNamedFramebufferParameterivEXT) \
    X(glGetNamedFramebufferAttachmentParameterivEXT) \
    X(glNamedRenderbufferStorageEXT) \
    X(glNamedRenderbufferStorageMultisampleEXT)

// The order here fixes the slot numbers: the ES 2.0 names start at 0 and each later group
// continues where the previous one stopped. A name may appear in only one group, since a second
// appearance would declare the same enumerator twice and fail to compile; that is why
// glDrawElementsBaseVertex, though also core in ES 3.2, is listed only with the desktop names.
// Adding or moving a name renumbers the slots after it, so code should refer to slots by
// enumerator and not by number. GL_DSA_EXT_FALLBACKS stays out because its names are stored in
// existing slots.
#define GL_ALL_ENTRY_POINT_SLOTS(X) \
    GL_ES20_ENTRY_POINTS(X) \
    GL_ES30_ENTRY_POINTS(X) \
    GL_ES31_ENTRY_POINTS(X) \
    GL_PATCH_ENTRY_POINTS(X) \
    GL_DSA_ENTRY_POINTS(X) \
    GL_DESKTOP_ENTRY_POINTS(X) \
    GL_EXTENSION_ONLY_ENTRY_POINTS(X)

// Indexes both the table of function pointers and the array of slot names. No enumerator has an
// initialiser, so the values run from 0 without gaps and the last one, kGLEntryPointCount, equals
// the number of slots; it must stay last and is not itself a slot. The enum is unscoped, so a
// value can be used directly as an array index, and its fixed int type lets FillGLEntryPointTable
// cast a loop counter back to a slot.
enum GLEntryPoint : int
{
// The kGL_ prefix keeps the enumerators apart from the GL functions, which GL headers may declare
// under the bare names. The comma belongs to the macro, so the expansion ends with one and
// kGLEntryPointCount can follow directly. The argument is pasted with ## and so is not
// macro-expanded first; passing it through another macro layer would lose that if a header defined
// a GL name as a macro.
#define GL_ENTRY_POINT_ENUM(name) kGL_##name,
    // Expands to kGL_glActiveTexture (0), kGL_glAttachShader (1), kGL_glBindAttribLocation (2),
    // kGL_glBindBuffer (3) and so on through the last group. The name array is built from the same
    // expansion, so GetGLEntryPointName(3) returns "glBindBuffer".
    GL_ALL_ENTRY_POINT_SLOTS(GL_ENTRY_POINT_ENUM)
#undef GL_ENTRY_POINT_ENUM
        kGLEntryPointCount
};

// The slot's name ("glBindBuffer"); "" for an index out of range.
const char* GetGLEntryPointName(int slot);
