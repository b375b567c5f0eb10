// Image file readers: TGA, JPEG, BMP and DDS decoded from bytes in memory.
//
// This is the pure half of texture loading: no OpenGL calls, no file access,
// so every reader can be tested and fuzzed on its own. Each reader takes the
// whole file as a byte span plus the file name (used only in messages) and
// fills a `DecodedImage` whose first pixel row is the image's BOTTOM row, the
// order OpenGL expects; files stored top row first are turned round here.
//
// Every size, offset, count and index read from a file is checked against the
// data before use, and images larger than `kMaxImageSide` on a side are
// refused, so a broken or hostile file gives an `ImageError` (the caption and
// text a message box shows) and never a read outside the buffer or a huge
// allocation. The DDS reader fails silently: its error has empty texts.
//
// Index: types and constants / readers / DDS helpers.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

// ---- types and constants ---------------------------------------------------

// Images wider or taller than this are refused (also keeps width x height x
// 4 bytes far below any integer limit).
inline constexpr uint32_t kMaxImageSide = 16384;
// ... and so are images of more pixels than this (64 MB as RGBA), whatever
// their shape: a small run-length file must not claim a gigabyte.
inline constexpr uint64_t kMaxImagePixels = 4096ull * 4096ull;

// A side of 1..maxSide each and no more than kMaxImagePixels in all.
inline bool ImageSizeAllowed(uint64_t width, uint64_t height, uint32_t maxSide) {
  return width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
         width * height <= kMaxImagePixels;
}

enum class ImageType { Unknown, BMP, JPEG, TGA, DDS };

// The extensions of the image files the readers take, in the order a texture
// name without one is looked up in the game folders (the first found wins).
inline constexpr std::array<const char*, 4> kImageExtensions = {".jpg", ".tga", ".dds", ".bmp"};

enum class ImageFormat {
  RGB,   // 3 bytes per pixel, rows tightly packed
  RGBA,  // 4 bytes per pixel
  DDS,   // mip levels in `levels`, each in the form `ddsFormat` describes
};

enum class DDSFormat { DXT1, DXT3, DXT5, BGRA8, BGR8, BGR5A1, BGR565, INDEX8 };

// One row of the DDS format table. The GL enums are plain numbers here so
// that users of this header need no GL header. The 16-bit formats are read in
// the file's little-endian order as they are (no byte swapping), and 5-6-5
// pixels, red in the high bits, go up as GL_RGB (GL_BGR is not a valid
// format for that packed type).
struct DDSFormatInfo {
  DDSFormat format;
  const char* name;
  bool compressed;
  bool palette;         // 8-bit indexes into a 256-entry table of 4 bytes
  uint32_t blockSize;   // pixels per block side (4 for DXT, else 1)
  uint32_t blockBytes;  // bytes per block (per pixel when blockSize is 1)
  uint32_t internalFormat;
  uint32_t externalFormat;  // 0 for compressed formats
  uint32_t type;            // 0 for compressed formats
};

// One mip level of a DDS image: a slice of `DecodedImage::pixels`.
struct ImageLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  size_t offset = 0;
  size_t size = 0;
};

struct DecodedImage {
  uint32_t width = 0;  // base level
  uint32_t height = 0;
  ImageFormat format = ImageFormat::RGB;
  // RGB/RGBA: width x height pixels, bottom row first. DDS: the levels back
  // to back, each already flipped to bottom row first and ready for upload:
  // compressed blocks as stored (block rows and the rows inside each block
  // reversed), uncompressed pixels as stored, INDEX8 expanded to 4-byte
  // palette entries, or RGBA bytes when `ddsDecompressed` is set.
  std::vector<uint8_t> pixels;
  const DDSFormatInfo* ddsFormat = nullptr;  // the file's row of the table
  std::vector<ImageLevel> levels;            // DDS only
  // A DXT image turned into 8-bit RGBA by `DecompressDDS`: upload the levels
  // as GL_RGBA / GL_UNSIGNED_BYTE.
  bool ddsDecompressed = false;
};

// What the message box shows. Both empty for a silent failure.
struct ImageError {
  std::string caption;
  std::string text;
};

// ---- readers ---------------------------------------------------------------

// The reader for a file name, chosen by its last four characters without
// regard to case (".bmp", ".jpg", ".tga", ".dds"); Unknown for anything else.
ImageType ImageTypeFromName(const std::string& fileName);

// The message for a file that cannot be opened or does not exist.
ImageError MissingFileError(ImageType type, const std::string& fileName);

// Each reader returns false with `error` filled for a file it cannot decode;
// `image` is then left empty. `maxSide` lowers the size limit (the fuzzer
// uses it to keep single inputs cheap).

// True-colour TGA, types 2 (raw) and 10 (run-length), 24 or 32 bits. The
// colours come out as RGB(A); rows stored top first (descriptor bit 0x20)
// are flipped.
bool ReadTGA(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
             ImageError& error, uint32_t maxSide = kMaxImageSide);

// Any JPEG libjpeg can turn into RGB (baseline, progressive, greyscale), as RGBA
// with alpha 255.
bool ReadJPEG(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
              ImageError& error, uint32_t maxSide = kMaxImageSide);

// Uncompressed 24-bit Windows bitmap, bottom-up or top-down, as RGB.
bool ReadBMP(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
             ImageError& error, uint32_t maxSide = kMaxImageSide);

// DDS in any format of the table, with its mip levels. Fails silently.
bool ReadDDS(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
             ImageError& error, uint32_t maxSide = kMaxImageSide);

// Dispatches to the reader of `type`; Unknown fails silently.
bool ReadImage(ImageType type, std::span<const uint8_t> data, const std::string& fileName,
               DecodedImage& image, ImageError& error, uint32_t maxSide = kMaxImageSide);

// ---- DDS helpers -----------------------------------------------------------

// The table row of `format`.
const DDSFormatInfo& DDSFormatRow(DDSFormat format);

// Turns every level of a compressed (DXT) image into 8-bit RGBA, keeping the
// bottom-first row order; for drivers without compressed textures and for
// levels whose height cannot be flipped block by block. Does nothing to
// uncompressed images.
void DecompressDDS(DecodedImage& image);

}  // namespace vx
