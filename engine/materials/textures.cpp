// Texture upload and the game-relative texture lookup.
//
// The GL half of texture loading: reads files through vx::fs, hands the
// bytes to the pure readers of image_readers.cpp and uploads the result.
// Uploads set the unpack state they need (tight rows) and restore it after,
// so an RGB image whose rows are not a multiple of four bytes long comes out
// straight.
//
// Index: size table / upload / loading by file name / game-relative lookup.
#include "engine/materials/textures.h"

#include "engine/common/text.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>

namespace vx {

namespace {

TTextureState gTextures;

}  // namespace

const TTextureState& TextureState() { return gTextures; }

namespace {

// ---- size table --------------------------------------------------------------

void RegisterTextureSize(uint32_t id, uint32_t width, uint32_t height) {
  if (gTextures.sizes.size() <= id) gTextures.sizes.resize(static_cast<size_t>(id) + 1);
  gTextures.sizes[id] = {id, width, height};
  ++gTextures.loadCount;
}

// ---- upload ------------------------------------------------------------------

// Tight pixel rows for the uploads of this file; the caller's unpack state
// comes back when the guard goes.
class TightUnpack {
 public:
  TightUnpack() {
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment_);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &rowLength_);
    glGetIntegerv(GL_UNPACK_SWAP_BYTES, &swapBytes_);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  }
  ~TightUnpack() {
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment_);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, rowLength_);
    glPixelStorei(GL_UNPACK_SWAP_BYTES, swapBytes_);
  }
  TightUnpack(const TightUnpack&) = delete;
  TightUnpack& operator=(const TightUnpack&) = delete;

 private:
  GLint alignment_ = 4;
  GLint rowLength_ = 0;
  GLint swapBytes_ = GL_FALSE;
};

bool CompressedTexturesAvailable() {
  return glCompressedTexImage2D != nullptr && gl::GLHas("GL_EXT_texture_compression_s3tc");
}

// DDS textures are sampled from the base level only, unfiltered; the other
// levels are uploaded all the same (and made the valid range) so that the
// texture stays complete should a stage ask for mipmapped filtering.
uint32_t UploadDDS(const DecodedImage& image) {
  const DDSFormatInfo& row = *image.ddsFormat;
  DecodedImage decoded;
  const DecodedImage* source = &image;
  if (row.compressed && !image.ddsDecompressed && !CompressedTexturesAvailable()) {
    decoded = image;
    DecompressDDS(decoded);
    source = &decoded;
  }

  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(GL_TEXTURE_2D, id);
  glEnable(GL_TEXTURE_2D);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL,
                  static_cast<GLint>(source->levels.size()) - 1);

  const TightUnpack unpack;
  for (size_t i = 0; i < source->levels.size(); ++i) {
    const ImageLevel& level = source->levels[i];
    const uint8_t* data = source->pixels.data() + level.offset;
    const GLint index = static_cast<GLint>(i);
    const GLsizei w = static_cast<GLsizei>(level.width);
    const GLsizei h = static_cast<GLsizei>(level.height);
    if (source->ddsDecompressed)
      glTexImage2D(GL_TEXTURE_2D, index, GL_RGBA8, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, data);
    else if (row.compressed)
      glCompressedTexImage2D(GL_TEXTURE_2D, index, row.internalFormat, w, h, 0,
                             static_cast<GLsizei>(level.size), data);
    else
      glTexImage2D(GL_TEXTURE_2D, index, static_cast<GLint>(row.internalFormat), w, h, 0,
                   row.externalFormat, row.type, data);
  }
  RegisterTextureSize(id, image.width, image.height);
  return id;
}

// ---- names -------------------------------------------------------------------

// Cuts `name` at the first image extension it holds, ignoring letter case
// (resolved paths carry the file's real case). Cutting at each extension's
// first place in turn gives that whatever the order: no two of them overlap.
std::string CutImageExtensions(std::string name) {
  for (const char* extension : kImageExtensions) {
    const size_t at = Lower(name).find(extension);
    if (at != std::string::npos) name.resize(at);
  }
  return name;
}

void ShowImageError(const ImageError& error) {
  if (!error.caption.empty() || !error.text.empty())
    platform::ShowMessageBox(error.caption, error.text);
}

// The largest side the driver takes (GL_MAX_TEXTURE_SIZE), never above the
// readers' own limit: larger images are refused before they are decoded.
uint32_t TextureSideLimit() {
  GLint driverMax = 0;
  if (glGetIntegerv) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &driverMax);
  return driverMax > 0 ? std::min(kMaxImageSide, static_cast<uint32_t>(driverMax)) : kMaxImageSide;
}

}  // namespace

// ---- upload ------------------------------------------------------------------

uint32_t CreateTexture(uint16_t width, uint16_t height, GLenum format, const uint8_t* pixels,
                       bool nearestMag, bool noMipmaps, GLenum target, GLenum wrapMode) {
  GLuint id = 0;
  glGenTextures(1, &id);
  glBindTexture(target, id);
  glEnable(target);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, static_cast<GLint>(wrapMode));
  if (target == GL_TEXTURE_2D)
    glTexParameteri(target, GL_TEXTURE_WRAP_T, static_cast<GLint>(wrapMode));
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, nearestMag ? GL_NEAREST : GL_LINEAR);

  const TightUnpack unpack;
  if (noMipmaps) {
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexImage2D(target, 0, 4, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
  } else {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, kMipmapMinFilter);
    gluBuild2DMipmaps(target, 4, width, height, format, GL_UNSIGNED_BYTE, pixels);
  }
  RegisterTextureSize(id, width, height);
  return id;
}

bool UploadImage(const DecodedImage& image, uint32_t& texture, bool nearestMag, bool noMipmaps) {
  switch (image.format) {
    case ImageFormat::DDS:
      if (image.ddsFormat == nullptr || image.levels.empty()) return false;
      texture = UploadDDS(image);
      return true;
    case ImageFormat::RGB:
    case ImageFormat::RGBA:
      // The readers refuse sides above kMaxImageSide, well inside 16 bits.
      if (image.width == 0 || image.height == 0 || image.width > kMaxImageSide ||
          image.height > kMaxImageSide)
        return false;
      texture =
          CreateTexture(static_cast<uint16_t>(image.width), static_cast<uint16_t>(image.height),
                        image.format == ImageFormat::RGB ? GL_RGB : GL_RGBA, image.pixels.data(),
                        nearestMag, noMipmaps, GL_TEXTURE_2D, GL_REPEAT);
      return true;
  }
  return false;
}

// ---- loading by file name ------------------------------------------------------

bool LoadTexture(const std::string& fileName, uint32_t& texture, bool nearestMag, bool noMipmaps) {
  const ImageType type = ImageTypeFromName(fileName);
  if (type == ImageType::Unknown) return false;
  std::vector<uint8_t> bytes;
  if (!fs::ReadFile(fileName, bytes)) {
    ShowImageError(MissingFileError(type, fileName));
    return false;
  }
  DecodedImage image;
  ImageError error;
  const uint32_t maxSide = TextureSideLimit();
  if (!ReadImage(type, bytes, fileName, image, error, maxSide)) {
    ShowImageError(error);
    return false;
  }
  return UploadImage(image, texture, nearestMag, noMipmaps);
}

bool LoadTextureAnyFormat(const std::string& folder, const std::string& name, uint32_t& texture,
                          bool nearestMag, bool noMipmaps) {
  try {
    std::string stem = name;
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
      const std::string extension = Lower(name.substr(dot));
      if (std::find(kImageExtensions.begin(), kImageExtensions.end(), extension) !=
          kImageExtensions.end())
        stem.resize(dot);
    }
    // Within one folder the reverse of the lookup order: ".bmp" beats ".dds",
    // ".tga" and ".jpg".
    for (auto it = kImageExtensions.rbegin(); it != kImageExtensions.rend(); ++it) {
      const char* extension = *it;
      const std::string path = folder + stem + extension;
      if (fs::Exists(path)) return LoadTexture(path, texture, nearestMag, noMipmaps);
    }
  } catch (const std::exception&) {
    return false;
  }
  texture = 0;
  return false;
}

// ---- game-relative lookup --------------------------------------------------------

uint32_t LoadGameTexture(TextureCacheMap& cache, const std::string& name, bool nearestMag,
                         bool noMipmaps) {
  std::string wanted = name;
  std::replace(wanted.begin(), wanted.end(), '/', '\\');
  wanted = CutImageExtensions(Lower(wanted));

  std::string found;
  for (const char* extension : kImageExtensions) {
    found = FindGameFile(wanted + extension);
    if (!found.empty()) break;
  }
  // A found file named only by its extension leaves no key to cache under.
  const std::string key = CutImageExtensions(found);
  if (found.empty() || key.empty()) {
    if (!wanted.empty()) Log(LogLevel::kError, "textures", "Couldn`t Load: " + wanted);
    return 0;
  }
  if (cache.Exists(key)) return static_cast<uint32_t>(cache.Get(key));

  uint32_t texture = 0;
  if (!LoadTextureAnyFormat("", key, texture, nearestMag, noMipmaps) || texture == 0) return 0;
  cache.Set(key, static_cast<int32_t>(texture));
  return texture;
}

}  // namespace vx
