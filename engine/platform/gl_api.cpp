// Run-time binding of OpenGL and GLU.
//
// Core functions come from the driver's GetProcAddress first, then from the
// library's exports; a core function missing from both refuses the context.
#include "engine/platform/gl_api.h"

#include <cctype>
#include <cstdio>
#include <cstring>

#include "engine/platform/platform.h"

namespace vx::gl {

// Expands the function lists of gl_api.h first into null pointers, then into the code that fills
// them from the platform layer. `BindGLLibraries` comes before `BindGLEntryPoints`, which needs a
// current context because it queries the driver through pointers it has just bound. What it learns
// is kept in `gInfo`, which `Info` returns and `GLHas` searches.
#define VX_DEFINE_CORE(name) decltype(&::name) name = nullptr;
#define VX_DEFINE_OPTIONAL(name, type) type name = nullptr;
// `decltype` does not evaluate its operand, so `&::name` takes only the prototype's type from the
// GL header and creates no link reference.
VX_GL_CORE_FUNCTIONS(VX_DEFINE_CORE)
VX_GL_OPTIONAL_FUNCTIONS(VX_DEFINE_OPTIONAL)
VX_GLU_FUNCTIONS(VX_DEFINE_CORE)
#undef VX_DEFINE_CORE
#undef VX_DEFINE_OPTIONAL

namespace {

GLInfo gInfo;

// "4.5 (Compatibility Profile) Mesa" -> 4, 5: the whole numbers around the
// first '.'; 0, 0 when there is none.
void ParseVersion(const char* text, int& major, int& minor) {
  major = minor = 0;
  if (!text) return;
  const char* dot = std::strchr(text, '.');
  if (!dot) return;
  const char* start = dot;
  while (start > text && std::isdigit(static_cast<unsigned char>(start[-1]))) --start;
  // With no digit before the dot the string is empty and `atoi` gives 0.
  major = std::atoi(std::string(start, dot).c_str());
  // `atoi` stops at the first non-digit, so "4.6.0" gives minor 6.
  minor = std::atoi(dot + 1);
}

}  // namespace

const GLInfo& Info() { return gInfo; }

bool GLHas(const std::string& name) {
  if (name.empty()) return false;
  const std::string& all = gInfo.extensions;
  // A rejected hit does not end the search: for "GL_EXT_texture" in "GL_EXT_texture_object
  // GL_EXT_texture" the first hit is followed by '_', the second ends the string and counts.
  for (size_t pos = all.find(name); pos != std::string::npos; pos = all.find(name, pos + 1)) {
    const size_t end = pos + name.size();
    if (end >= all.size()) return true;
    const char next = all[end];
    if (!std::isalpha(static_cast<unsigned char>(next)) && next != '_') return true;
  }
  return false;
}

bool BindGLLibraries(std::string& error) { return platform::LoadGLLibrary(error); }

bool BindGLEntryPoints(std::string& error) {
#define VX_BIND_CORE(name) \
  name = reinterpret_cast<decltype(name)>(platform::GLProcAddress(#name)); \
  if (!name && error.empty()) error = "Missing OpenGL entry point: " #name;
#define VX_BIND_OPTIONAL(name, type) name = reinterpret_cast<type>(platform::GLProcAddress(#name));
#define VX_BIND_GLU(name) \
  name = reinterpret_cast<decltype(name)>(platform::GLUProcAddress(#name)); \
  if (!name && error.empty()) error = "Missing GLU entry point: " #name;
  // Must come before the lists expand: the macros record a name only while `error` is empty, and
  // any text left in it makes the function fail.
  error.clear();
  VX_GL_CORE_FUNCTIONS(VX_BIND_CORE)
  VX_GL_OPTIONAL_FUNCTIONS(VX_BIND_OPTIONAL)
  VX_GLU_FUNCTIONS(VX_BIND_GLU)
#undef VX_BIND_CORE
#undef VX_BIND_OPTIONAL
#undef VX_BIND_GLU
  if (!error.empty()) return false;

  // `glGetString` may return null, which must not reach the `std::string` constructor.
  auto text = [](GLenum which) {
    const GLubyte* s = glGetString(which);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  gInfo.vendor = text(GL_VENDOR);
  gInfo.renderer = text(GL_RENDERER);
  gInfo.version = text(GL_VERSION);
  gInfo.extensions = text(GL_EXTENSIONS);
  ParseVersion(gInfo.version.c_str(), gInfo.major, gInfo.minor);
  using GetStringFn = const GLubyte* (*)(GLenum);
  // Looked up locally because `gluGetString` is not in the GLU list; without it the GLU version
  // fields keep their values and binding still succeeds.
  if (auto gluGetStringPtr =
          reinterpret_cast<GetStringFn>(platform::GLUProcAddress("gluGetString"))) {
    ParseVersion(reinterpret_cast<const char*>(gluGetStringPtr(GLU_VERSION)), gInfo.gluMajor,
                 gInfo.gluMinor);
  }
  return true;
}

}  // namespace vx::gl

namespace vx {

std::string GLErrorText(GLenum error) {
  const GLubyte* text = gluErrorString ? gluErrorString(error) : nullptr;
  return text ? reinterpret_cast<const char*>(text) : "unknown error " + std::to_string(error);
}

GLuint NewBoundTexture(GLint minFilter, GLint magFilter, GLint wrap) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  // GL's default minification filter expects mipmaps, so a texture with only level 0 needs a
  // non-mipmap `minFilter` to be complete.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, minFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, magFilter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  return id;
}

}  // namespace vx
