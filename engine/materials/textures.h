// Texture upload and the game-relative texture lookup.
//
// Turns image files into OpenGL texture objects: the reader is chosen by the
// file's extension, the file is read through vx::fs (loose files and .pk3
// entries, case-blind names), decoded by image_readers.h and uploaded with
// mipmaps and filters. Every texture made here is registered in
// `TextureState().sizes`; nothing here deletes a texture: whoever keeps the name
// (a shader manager's cache, a level's lightmaps) deletes it. All of it runs
// on the main thread with the context current.
//
// Failures follow the readers' rules: a file that cannot be decoded shows the
// reader's message box (DDS files fail silently) and the load gives false or
// texture 0; loading goes on with the next texture.
#pragma once

#include "engine/materials/hash_table.h"
#include "engine/materials/image_readers.h"

#include <GL/gl.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// The minification filter of mipmapped textures and lightmaps: the nearer
// mip level, sampled bilinearly. Blending two levels (trilinear) doubles the
// texture reads of every minified pixel - on a software rasteriser the
// largest part of a frame - for a difference seen only along the seams
// between mip levels in the distance.
constexpr GLint kMipmapMinFilter = GL_LINEAR_MIPMAP_NEAREST;

// One entry of `TextureState().sizes`: the base level size of texture `Id`.
struct TTextureSize {
  uint32_t Id = 0;
  uint32_t Width = 0;
  uint32_t Height = 0;
};

// What the texture functions keep, one instance private to textures.cpp.
struct TTextureState {
  // Indexed by texture name; grown on demand so that the entry of every
  // texture created here exists. Entries of other names stay zero. Never
  // shrinks.
  std::vector<TTextureSize> sizes;
  // Incremented on every registration in `sizes`.
  int32_t loadCount = 0;
};
// The sizes and the registration count now.
const TTextureState& TextureState();

// The resolved-path-to-texture cache of a shader manager. Keys are file
// paths without their image extension.
using TextureCacheMap = TIntegerHash;

// Uploads `pixels` (format GL_RGB or GL_RGBA, unsigned bytes, rows tightly
// packed, bottom row first) as a new texture bound to `target`. Without
// `noMipmaps` the mip chain is built by gluBuild2DMipmaps, which also scales
// sides that are not powers of two; with it only the base level is uploaded
// and both filters are GL_NEAREST. `nearestMag` makes the magnification
// filter GL_NEAREST. Returns the texture name.
uint32_t CreateTexture(uint16_t width, uint16_t height, GLenum format, const uint8_t* pixels,
                       bool nearestMag, bool noMipmaps, GLenum target, GLenum wrapMode);

// Uploads a decoded image as a GL_TEXTURE_2D with GL_REPEAT wrapping. DDS
// images keep their levels and GL_NEAREST filters; DXT levels go up
// compressed when the driver takes S3TC textures, decoded otherwise.
// True with `texture` set on success; `texture` is untouched otherwise.
bool UploadImage(const DecodedImage& image, uint32_t& texture, bool nearestMag, bool noMipmaps);

// Loads `fileName` with the reader its extension names (".bmp", ".jpg",
// ".tga", ".dds", any case). Any other extension gives false with no
// message. On success `texture` receives the new name; on failure it is
// left as it was.
bool LoadTexture(const std::string& fileName, uint32_t& texture, bool nearestMag, bool noMipmaps);

// Drops an image extension from `name`, then tries folder + name + ".bmp",
// ".dds", ".tga", ".jpg" (plain concatenation) and loads the first that
// exists. None existing: `texture` = 0 and false.
bool LoadTextureAnyFormat(const std::string& folder, const std::string& name, uint32_t& texture,
                          bool nearestMag, bool noMipmaps);

// The texture for a game-relative name ("textures/base/wall.tga" or without
// extension): resolved through the game folders (".jpg", then ".tga",
// ".dds", ".bmp"), answered from `cache` when that file was loaded before,
// else loaded and cached. 0 when nothing could be loaded; a failure is not
// cached, so it is retried on the next request.
uint32_t LoadGameTexture(TextureCacheMap& cache, const std::string& name, bool nearestMag,
                         bool noMipmaps);

}  // namespace vx
