#pragma once
// The GL names of the backend: the desktop core header declares every core entry point (so that a
// slot's call type is decltype of its prototype) and most enums; what only OpenGL ES extensions
// define follows. The prototypes are never linked against: every call goes through the GL API
// object's entry-point table.
#define GL_GLEXT_PROTOTYPES 1
#include <GL/glcorearb.h>

// Extension enums the desktop header lacks.
#define GL_ALPHA8_EXT 0x803C
#define GL_BGRA_EXT 0x80E1
#define GL_HALF_FLOAT_OES 0x8D61
#define GL_SRGB_EXT 0x8C40
#define GL_SRGB_ALPHA_EXT 0x8C42
#define GL_DEPTH_COMPONENT16_NONLINEAR_NV 0x8E2C
#define GL_ETC1_RGB8_OES 0x8D64
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#define GL_COMPRESSED_SRGB_PVRTC_2BPPV1_EXT 0x8A54
#define GL_COMPRESSED_SRGB_PVRTC_4BPPV1_EXT 0x8A55
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_2BPPV1_EXT 0x8A56
#define GL_COMPRESSED_SRGB_ALPHA_PVRTC_4BPPV1_EXT 0x8A57
#define GL_ATC_RGB_AMD 0x8C92
#define GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD 0x87EE
#define GL_COMPRESSED_SRGB_S3TC_DXT1_EXT 0x8C4C
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT 0x8C4E
#define GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT 0x8C4F
#define GL_SCALED_RESOLVE_NICEST_EXT 0x90BB
#define GL_BUFFER_OBJECT_EXT 0x9151
#define GL_SHADER_OBJECT_EXT 0x8B48
#define GL_PROGRAM_OBJECT_EXT 0x8B40
#define GL_VERTEX_ARRAY_OBJECT_EXT 0x9154
#define GL_QUERY_OBJECT_EXT 0x9153
#define GL_PROGRAM_PIPELINE_OBJECT_EXT 0x8A4F
#define GL_COVERAGE_BUFFERS_NV 0x8ED3
#define GL_COVERAGE_SAMPLES_NV 0x8ED4
#define GL_FRAMEBUFFER_INCOMPLETE_DIMENSIONS 0x8CD9
#define GL_FRAMEBUFFER_INCOMPLETE_FORMATS 0x8CDA
#define GL_RED_BITS 0x0D52
#define GL_GREEN_BITS 0x0D53
#define GL_BLUE_BITS 0x0D54
#define GL_ALPHA_BITS 0x0D55
#define GL_DEPTH_BITS 0x0D56
#define GL_STENCIL_BITS 0x0D57
#ifndef GL_TEXTURE_MAX_ANISOTROPY_EXT
#define GL_TEXTURE_MAX_ANISOTROPY_EXT 0x84FE
#endif

// Entry points of OpenGL ES extensions that have their own slots (no core name to borrow a type from).
void glLabelObjectEXT(GLenum type, GLuint object, GLsizei length, const GLchar* label);
void glGetObjectLabelEXT(GLenum type, GLuint object, GLsizei bufferSize, GLsizei* length, GLchar* label);
void glResolveMultisampleFramebufferAPPLE();

// A typed call through the GL API object's slot of that name (inside GLApi members).
#define GL_CALL(name) (reinterpret_cast<decltype(&::name)>(Slot(kGL_##name)))
// The same through a given GLApi, outside its members.
#define GL_CALL_ON(api, name) (reinterpret_cast<decltype(&::name)>((api).Slot(kGL_##name)))
