// OpenGL and GLU entry points, bound at run time.
//
// The engine never links libGL or libGLU: `BindGLLibraries` opens them by
// name and `BindGLEntryPoints` fills one pointer per function once a context
// is current. Every call in the engine goes through these pointers; the
// macros below make `glClear(...)` mean the bound pointer, so rendering code
// reads like ordinary OpenGL. A function the driver lacks stays null:
// optional ones (extensions) must be tested with `GLHas` before use.
#pragma once

#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <string>

// Core OpenGL 1.1 functions the engine needs; a context lacking one of these
// is refused.
#define VX_GL_CORE_FUNCTIONS(X) \
  X(glAlphaFunc) \
  X(glBegin) X(glBindTexture) X(glBlendFunc) X(glCallLists) X(glClear) X(glClearColor) X( \
      glClearDepth) X(glClearStencil) X(glColor3f) X(glColor4f) X(glColor4ub) X(glColorMask) \
      X(glColorPointer) X(glCopyTexImage2D) X(glCullFace) X(glDeleteLists) X(glDeleteTextures) X( \
          glDepthFunc) X(glDepthMask) X(glDisable) X(glDisableClientState) X(glDrawArrays) \
          X(glDrawElements) X(glEnable) X(glEnableClientState) X(glEnd) X(glEndList) X( \
              glFinish) X(glFlush) X(glFogf) X(glFogfv) X(glFogi) X(glFrontFace) X(glGenLists) \
              X(glGenTextures) X(glGetError) X(glGetFloatv) X(glGetIntegerv) X(glGetString) X( \
                  glGetTexEnviv) X(glGetTexImage) X(glHint) X(glIsTexture) X(glLineWidth) \
                  X(glListBase) X(glLoadIdentity) X(glLoadMatrixf) X(glMatrixMode) X( \
                      glMultMatrixf) X(glNewList) X(glNormal3f) X(glNormalPointer) X(glOrtho) \
                      X(glPixelStorei) X(glPolygonMode) X(glPolygonOffset) X(glPopAttrib) X( \
                          glPopClientAttrib) X(glPopMatrix) X(glPushAttrib) X(glPushClientAttrib) \
                          X(glPushMatrix) X(glRasterPos2f) X(glRasterPos2i) X(glReadPixels) X( \
                              glRotatef) X(glScalef) X(glScissor) X(glShadeModel) X(glTexCoord2f) \
                              X(glTexCoordPointer) X(glTexEnvf) X(glTexEnvfv) X(glTexEnvi) \
                                  X(glTexImage2D) X(glTexParameteri) X(glTexSubImage2D) \
                                      X(glTranslatef) X(glVertex2f) X(glVertex2i) X(glVertex3f) \
                                          X(glVertex3fv) X(glVertexPointer) X(glViewport) \
                                              X(glBitmap) X(glPixelZoom) X(glDrawPixels) \
                                                  X(glRasterPos3f) X(glLineStipple) X(glPointSize) \
                                                      X(glTexCoord2fv) X(glColor3fv) X(glColor4fv) \
                                                          X(glIsEnabled) \
                                                              X(glGetTexLevelParameteriv) \
                                                                  X(glMaterialf) X(glMaterialfv)

// Functions from later versions and extensions; null when absent.
#define VX_GL_OPTIONAL_FUNCTIONS(X) \
  X(glActiveTexture, PFNGLACTIVETEXTUREPROC) \
  X(glClientActiveTexture, decltype(&::glClientActiveTexture)) \
  X(glMultiTexCoord2f, decltype(&::glMultiTexCoord2f)) \
  X(glClipPlane, decltype(&::glClipPlane)) \
  X(glTexCoord4f, decltype(&::glTexCoord4f)) \
  X(glCopyTexSubImage2D, decltype(&::glCopyTexSubImage2D)) \
  X(glLockArraysEXT, PFNGLLOCKARRAYSEXTPROC) \
  X(glUnlockArraysEXT, PFNGLUNLOCKARRAYSEXTPROC) \
  X(glCompressedTexImage2D, PFNGLCOMPRESSEDTEXIMAGE2DPROC) \
  X(glGenBuffers, PFNGLGENBUFFERSPROC) \
  X(glBindBuffer, PFNGLBINDBUFFERPROC) \
  X(glBufferData, PFNGLBUFFERDATAPROC) \
  X(glBufferSubData, PFNGLBUFFERSUBDATAPROC) \
  X(glDeleteBuffers, PFNGLDELETEBUFFERSPROC) \
  X(glDrawRangeElements, PFNGLDRAWRANGEELEMENTSPROC) \
  X(glMultiDrawElements, PFNGLMULTIDRAWELEMENTSPROC) \
  X(glGenerateMipmap, PFNGLGENERATEMIPMAPPROC) \
  X(glCreateShader, PFNGLCREATESHADERPROC) \
  X(glShaderSource, PFNGLSHADERSOURCEPROC) \
  X(glCompileShader, PFNGLCOMPILESHADERPROC) \
  X(glGetShaderiv, PFNGLGETSHADERIVPROC) \
  X(glGetShaderInfoLog, PFNGLGETSHADERINFOLOGPROC) \
  X(glDeleteShader, PFNGLDELETESHADERPROC) \
  X(glCreateProgram, PFNGLCREATEPROGRAMPROC) \
  X(glAttachShader, PFNGLATTACHSHADERPROC) \
  X(glLinkProgram, PFNGLLINKPROGRAMPROC) \
  X(glGetProgramiv, PFNGLGETPROGRAMIVPROC) \
  X(glGetProgramInfoLog, PFNGLGETPROGRAMINFOLOGPROC) \
  X(glDeleteProgram, PFNGLDELETEPROGRAMPROC) \
  X(glUseProgram, PFNGLUSEPROGRAMPROC) \
  X(glGetUniformLocation, PFNGLGETUNIFORMLOCATIONPROC) \
  X(glUniform1i, PFNGLUNIFORM1IPROC)

// GLU, from libGLU.
#define VX_GLU_FUNCTIONS(X) \
  X(gluPerspective) \
  X(gluBuild2DMipmaps) X(gluErrorString) X(gluLookAt) X(gluOrtho2D) X(gluScaleImage)

namespace vx::gl {

#define VX_DECLARE_CORE(name) extern decltype(&::name) name;
#define VX_DECLARE_OPTIONAL(name, type) extern type name;
VX_GL_CORE_FUNCTIONS(VX_DECLARE_CORE)
VX_GL_OPTIONAL_FUNCTIONS(VX_DECLARE_OPTIONAL)
VX_GLU_FUNCTIONS(VX_DECLARE_CORE)
#undef VX_DECLARE_CORE
#undef VX_DECLARE_OPTIONAL

// Versions and extensions of the current context, filled by BindGLEntryPoints.
struct GLInfo {
  int major = 0, minor = 0;  // around the first "." of GL_VERSION
  int gluMajor = 0, gluMinor = 0;
  std::string vendor, renderer, version;
  std::string extensions;  // GL_EXTENSIONS, blank separated
};
const GLInfo& Info();

// True when `name` occurs in the extension string and is not followed by a
// letter or "_" (so "GL_ARB_multitexture" does not match a longer name).
bool GLHas(const std::string& name);

// Opens the GL and GLU libraries (closing earlier handles). False with `error`
// set when one cannot be opened.
bool BindGLLibraries(std::string& error);

// Reads every entry point and the context's properties; the context must be
// current. False with `error` naming the first missing core function.
bool BindGLEntryPoints(std::string& error);

}  // namespace vx::gl

// Inside namespace vx, gl*/glu* names mean the bound pointers: unqualified
// lookup finds these using-declarations before the prototypes of <GL/gl.h>,
// which are never linked.
namespace vx {
#define VX_USING_CORE(name) using gl::name;
#define VX_USING_OPTIONAL(name, type) using gl::name;
VX_GL_CORE_FUNCTIONS(VX_USING_CORE)
VX_GL_OPTIONAL_FUNCTIONS(VX_USING_OPTIONAL)
VX_GLU_FUNCTIONS(VX_USING_CORE)
#undef VX_USING_CORE
#undef VX_USING_OPTIONAL

// gluErrorString's text, or "unknown error " + the number without GLU.
std::string GLErrorText(GLenum error);

// A new texture name, bound to GL_TEXTURE_2D on the active unit, with its
// filters and its wrap mode (both directions) set; the caller uploads the
// pixels.
GLuint NewBoundTexture(GLint minFilter, GLint magFilter, GLint wrap);
}  // namespace vx
