// Image file readers: TGA, JPEG, BMP and DDS decoded from bytes in memory.
//
// All readers work on a byte span and check every size and offset against it
// before use; sizes are computed in 64 bits and bounded by the reader's
// maximum side before anything is allocated. Output rows are bottom first.
//
// Index: byte helpers / messages / TGA / BMP / JPEG / DXT blocks / DDS /
// dispatch.
#include "engine/materials/image_readers.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <csetjmp>
#include <cstring>

#include "engine/common/byte_reader.h"

namespace vx {

namespace {

// ---- byte helpers ----------------------------------------------------------

// Reverses the order of `rows` rows of `rowBytes` bytes, in place.
void FlipRows(uint8_t* pixels, size_t rowBytes, size_t rows) {
  for (size_t top = 0, bottom = rows; top + 1 < bottom; ++top) {
    --bottom;
    std::swap_ranges(pixels + top * rowBytes, pixels + (top + 1) * rowBytes,
                     pixels + bottom * rowBytes);
  }
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// ---- messages ----------------------------------------------------------------

constexpr const char* kBMPCaption = "BMP Unit";  // also the JPEG reader's caption
constexpr const char* kTGAFileCaption = "TGA File Error";

ImageError TGAReadError(const std::string& fileName) {
  return {kTGAFileCaption, "Couldn't read file " + Quoted(fileName) + "."};
}

ImageError JPEGError(const std::string& fileName) {
  return {kBMPCaption, "Couldn't load JPG - " + Quoted(fileName)};
}

// ---- TGA -------------------------------------------------------------------

constexpr size_t kTGAHeaderSize = 18;
constexpr uint8_t kTGATopFirst = 0x20;  // image descriptor: origin at the top

// Writes one file pixel (BGR or BGRA) as RGB(A).
void PutTGAPixel(const uint8_t* in, uint8_t* out, uint32_t bpp) {
  out[0] = in[2];
  out[1] = in[1];
  out[2] = in[0];
  if (bpp == 4) out[3] = in[3];
}

// Run-length packets until `pixelCount` pixels are out or the data ends; a
// packet reaching past the image is cut. Pixels never produced stay zero.
void DecodeTGARunLength(std::span<const uint8_t> body, uint32_t bpp, uint64_t pixelCount,
                        uint8_t* out) {
  const TByteReader bytes(body);
  size_t pos = 0;
  uint64_t produced = 0;
  while (produced < pixelCount && pos < body.size()) {
    const uint8_t header = body[pos++];
    if (header >= 128) {
      if (!bytes.Fits(pos, bpp)) return;
      const uint64_t count = std::min<uint64_t>(header - 127, pixelCount - produced);
      for (uint64_t i = 0; i < count; ++i) PutTGAPixel(&body[pos], out + (produced + i) * bpp, bpp);
      produced += count;
      pos += bpp;
    } else {
      const uint64_t count = std::min<uint64_t>(header + 1, pixelCount - produced);
      for (uint64_t i = 0; i < count; ++i) {
        if (!bytes.Fits(pos, bpp)) return;
        PutTGAPixel(&body[pos], out + produced * bpp, bpp);
        pos += bpp;
        ++produced;
      }
    }
  }
}

// ---- BMP -------------------------------------------------------------------

constexpr size_t kBMPFileHeaderSize = 14;
constexpr size_t kBMPInfoHeaderSize = 40;
constexpr size_t kBMPHeadersSize = kBMPFileHeaderSize + kBMPInfoHeaderSize;

// ---- JPEG ------------------------------------------------------------------

// A file with more scans than this is taken as hostile: real progressive
// files have about ten, and each scan costs a pass over the whole image.
constexpr int kMaxJPEGScans = 256;

struct JPEGErrorManager {
  jpeg_error_mgr pub;  // first, so libjpeg's pointer is also ours
  jmp_buf jump;
};

// libjpeg's default error handler ends the process; come back instead.
[[noreturn]] void OnJPEGError(j_common_ptr info) {
  longjmp(reinterpret_cast<JPEGErrorManager*>(info->err)->jump, 1);
}

// Warnings about corrupt data are not worth a line each: the image is
// still shown with what could be decoded.
void OnJPEGMessage(j_common_ptr) {}

void OnJPEGProgress(j_common_ptr info) {
  const auto* decompress = reinterpret_cast<j_decompress_ptr>(info);
  if (decompress->input_scan_number > kMaxJPEGScans) OnJPEGError(info);
}

// Decodes into `image`. Nothing with a destructor lives in this frame after
// setjmp, so the jump back from libjpeg skips no clean-up; the pixel vector
// belongs to the caller's image.
bool DecodeJPEG(std::span<const uint8_t> data, uint32_t maxSide, DecodedImage& image) {
  jpeg_decompress_struct info;
  JPEGErrorManager errors;
  jpeg_progress_mgr progress;
  info.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = OnJPEGError;
  errors.pub.output_message = OnJPEGMessage;
  progress.progress_monitor = OnJPEGProgress;
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  jpeg_create_decompress(&info);
  info.progress = &progress;
  jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
  if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || info.image_width == 0 ||
      !ImageSizeAllowed(info.image_width, info.image_height, maxSide)) {
    jpeg_destroy_decompress(&info);
    return false;
  }
  info.out_color_space = JCS_RGB;  // greyscale comes out as grey RGB
  jpeg_start_decompress(&info);
  if (info.output_components != 3) OnJPEGError(reinterpret_cast<j_common_ptr>(&info));

  const uint32_t width = info.output_width;
  const uint32_t height = info.output_height;
  image.width = width;
  image.height = height;
  image.format = ImageFormat::RGBA;
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  JSAMPARRAY row =
      (*info.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&info), JPOOL_IMAGE, width * 3, 1);
  while (info.output_scanline < height) {
    const uint32_t fileRow = info.output_scanline;
    if (jpeg_read_scanlines(&info, row, 1) != 1) break;
    uint8_t* out = image.pixels.data() + static_cast<size_t>(height - 1 - fileRow) * width * 4;
    for (uint32_t x = 0; x < width; ++x) {
      out[x * 4 + 0] = row[0][x * 3 + 0];
      out[x * 4 + 1] = row[0][x * 3 + 1];
      out[x * 4 + 2] = row[0][x * 3 + 2];
      out[x * 4 + 3] = 255;
    }
  }
  jpeg_finish_decompress(&info);
  jpeg_destroy_decompress(&info);
  return true;
}

// ---- DXT blocks --------------------------------------------------------------

using Pixel = std::array<uint8_t, 4>;

Pixel From565(uint16_t c) {
  const uint8_t r = static_cast<uint8_t>((c >> 11) & 31);
  const uint8_t g = static_cast<uint8_t>((c >> 5) & 63);
  const uint8_t b = static_cast<uint8_t>(c & 31);
  return {static_cast<uint8_t>((r << 3) | (r >> 2)), static_cast<uint8_t>((g << 2) | (g >> 4)),
          static_cast<uint8_t>((b << 3) | (b >> 2)), 255};
}

// The 8-byte colour part of a block, 16 pixels row by row. DXT1 blocks with
// colour0 <= colour1 have three colours and transparent black; DXT3/5 colour
// parts always have four.
void DecodeColourBlock(const uint8_t* block, bool dxt1, Pixel* out) {
  const uint16_t c0 = static_cast<uint16_t>(block[0] | (block[1] << 8));
  const uint16_t c1 = static_cast<uint16_t>(block[2] | (block[3] << 8));
  Pixel palette[4] = {From565(c0), From565(c1), {}, {}};
  if (!dxt1 || c0 > c1) {
    for (int k = 0; k < 3; ++k) {
      palette[2][k] = static_cast<uint8_t>((2 * palette[0][k] + palette[1][k]) / 3);
      palette[3][k] = static_cast<uint8_t>((palette[0][k] + 2 * palette[1][k]) / 3);
    }
    palette[2][3] = palette[3][3] = 255;
  } else {
    for (int k = 0; k < 3; ++k)
      palette[2][k] = static_cast<uint8_t>((palette[0][k] + palette[1][k]) / 2);
    palette[2][3] = 255;
    palette[3] = {0, 0, 0, 0};
  }
  for (int i = 0; i < 16; ++i) out[i] = palette[(block[4 + i / 4] >> (2 * (i % 4))) & 3];
}

// DXT3: four explicit bits of alpha per pixel.
void DecodeExplicitAlpha(const uint8_t* block, Pixel* out) {
  for (int i = 0; i < 16; ++i) {
    const uint8_t nibble = static_cast<uint8_t>((block[i / 2] >> (4 * (i % 2))) & 15);
    out[i][3] = static_cast<uint8_t>(nibble * 17);
  }
}

uint64_t ReadBits48(const uint8_t* bytes) {
  uint64_t bits = 0;
  for (int i = 0; i < 6; ++i) bits |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return bits;
}

// DXT5: two alpha end points and a 3-bit index per pixel.
void DecodeInterpolatedAlpha(const uint8_t* block, Pixel* out) {
  const int a0 = block[0];
  const int a1 = block[1];
  int alpha[8] = {a0, a1, 0, 0, 0, 0, 0, 255};
  if (a0 > a1) {
    for (int i = 2; i < 8; ++i) alpha[i] = ((8 - i) * a0 + (i - 1) * a1) / 7;
  } else {
    for (int i = 2; i < 6; ++i) alpha[i] = ((6 - i) * a0 + (i - 1) * a1) / 5;
  }
  const uint64_t bits = ReadBits48(block + 2);
  for (int i = 0; i < 16; ++i) out[i][3] = static_cast<uint8_t>(alpha[(bits >> (3 * i)) & 7]);
}

void DecodeDXTBlock(DDSFormat format, const uint8_t* block, Pixel* out) {
  switch (format) {
    case DDSFormat::DXT1:
      DecodeColourBlock(block, true, out);
      break;
    case DDSFormat::DXT3:
      DecodeColourBlock(block + 8, false, out);
      DecodeExplicitAlpha(block, out);
      break;
    default:
      DecodeColourBlock(block + 8, false, out);
      DecodeInterpolatedAlpha(block, out);
      break;
  }
}

// Decodes one level of blocks (`blocks` holds exactly its size) into RGBA,
// pixel rows in the order the blocks are in.
void DecodeDXTLevel(DDSFormat format, uint32_t blockBytes, const uint8_t* blocks, uint32_t width,
                    uint32_t height, uint8_t* out) {
  const uint32_t blocksWide = (width + 3) / 4;
  const uint32_t blocksHigh = (height + 3) / 4;
  Pixel pixels[16];
  for (uint32_t by = 0; by < blocksHigh; ++by) {
    for (uint32_t bx = 0; bx < blocksWide; ++bx) {
      DecodeDXTBlock(format, blocks + (static_cast<size_t>(by) * blocksWide + bx) * blockBytes,
                     pixels);
      for (uint32_t i = 0; i < 16; ++i) {
        const uint32_t x = bx * 4 + i % 4;
        const uint32_t y = by * 4 + i / 4;
        if (x < width && y < height)
          std::memcpy(out + (static_cast<size_t>(y) * width + x) * 4, pixels[i].data(), 4);
      }
    }
  }
}

// Reverses the first `rows` pixel rows inside one block.
void FlipBlockRows(DDSFormat format, uint8_t* block, uint32_t rows) {
  uint8_t* colour = format == DDSFormat::DXT1 ? block : block + 8;
  std::reverse(colour + 4, colour + 4 + rows);  // one byte of indexes per row
  if (format == DDSFormat::DXT3) {
    for (uint32_t top = 0, bottom = rows; top + 1 < bottom; ++top) {
      --bottom;
      std::swap_ranges(block + top * 2, block + top * 2 + 2, block + bottom * 2);
    }
  } else if (format == DDSFormat::DXT5) {
    const uint64_t bits = ReadBits48(block + 2);
    uint64_t flipped = bits;
    for (uint32_t row = 0; row < rows; ++row) {
      const uint64_t mask = 0xfffull << (12 * row);
      flipped = (flipped & ~mask) | (((bits >> (12 * (rows - 1 - row))) & 0xfff) << (12 * row));
    }
    for (int i = 0; i < 6; ++i) block[2 + i] = static_cast<uint8_t>(flipped >> (8 * i));
  }
}

// Turns a level of blocks upside down: block rows in reverse order and the
// pixel rows inside each block reversed. Exact when the height is a multiple
// of four or below four (the only block row then holds all the rows).
void FlipDXTLevel(const DDSFormatInfo& row, uint8_t* blocks, uint32_t width, uint32_t height) {
  const size_t rowBytes = static_cast<size_t>((width + 3) / 4) * row.blockBytes;
  const size_t blockRows = (height + 3) / 4;
  FlipRows(blocks, rowBytes, blockRows);
  const uint32_t rowsPerBlock = std::min<uint32_t>(height, 4);
  for (size_t offset = 0; offset < rowBytes * blockRows; offset += row.blockBytes)
    FlipBlockRows(row.format, blocks + offset, rowsPerBlock);
}

// ---- DDS -------------------------------------------------------------------

constexpr size_t kDDSHeaderSize = 128;
constexpr uint32_t kDDSHeaderStructSize = 124;
constexpr uint32_t kDDSFlagCaps = 0x1;
constexpr uint32_t kDDSFlagPixelFormat = 0x1000;
constexpr uint32_t kDDSFlagMipmapCount = 0x20000;
constexpr uint32_t kDDPFAlphaPixels = 0x1;
constexpr uint32_t kDDPFFourCC = 0x4;
constexpr uint32_t kDDPFPaletteIndexed8 = 0x20;
constexpr uint32_t kDDPFRGB = 0x40;
constexpr size_t kDDSPaletteSize = 256 * 4;

constexpr DDSFormatInfo kDDSFormats[] = {
    {DDSFormat::DXT1, "DXT1", true, false, 4, 8, GL_COMPRESSED_RGBA_S3TC_DXT1_EXT, 0, 0},
    {DDSFormat::DXT3, "DXT3", true, false, 4, 16, GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0},
    {DDSFormat::DXT5, "DXT5", true, false, 4, 16, GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0},
    {DDSFormat::BGRA8, "BGRA8", false, false, 1, 4, GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE},
    {DDSFormat::BGR8, "BGR8", false, false, 1, 3, GL_RGB8, GL_BGR, GL_UNSIGNED_BYTE},
    {DDSFormat::BGR5A1, "BGR5A1", false, false, 1, 2, GL_RGB5_A1, GL_BGRA,
     GL_UNSIGNED_SHORT_1_5_5_5_REV},
    {DDSFormat::BGR565, "BGR565", false, false, 1, 2, GL_RGB5, GL_RGB, GL_UNSIGNED_SHORT_5_6_5},
    {DDSFormat::INDEX8, "INDEX8", false, true, 1, 1, GL_RGB8, GL_BGRA, GL_UNSIGNED_BYTE},
};

// The fields of the 32-byte pixel format at byte 76 of the header.
struct DDSPixelFormat {
  uint32_t flags = 0;
  char fourCC[4] = {};
  uint32_t bits = 0;
  uint32_t masks[4] = {};  // red, green, blue, alpha
};

bool MasksAre(const DDSPixelFormat& pf, uint32_t r, uint32_t g, uint32_t b, uint32_t a) {
  return pf.masks[0] == r && pf.masks[1] == g && pf.masks[2] == b && pf.masks[3] == a;
}

// The first row of the table the pixel format matches, or null.
const DDSFormatInfo* MatchDDSFormat(const DDSPixelFormat& pf) {
  const bool fourCC = (pf.flags & kDDPFFourCC) != 0;
  const bool rgb = (pf.flags & kDDPFRGB) != 0;
  const bool alpha = (pf.flags & kDDPFAlphaPixels) != 0;
  const auto is = [&](const char* code) { return fourCC && std::memcmp(pf.fourCC, code, 4) == 0; };
  if (is("DXT1")) return &DDSFormatRow(DDSFormat::DXT1);
  if (is("DXT3")) return &DDSFormatRow(DDSFormat::DXT3);
  if (is("DXT5")) return &DDSFormatRow(DDSFormat::DXT5);
  if (rgb && alpha && pf.bits == 32 && MasksAre(pf, 0xff0000, 0xff00, 0xff, 0xff000000))
    return &DDSFormatRow(DDSFormat::BGRA8);
  if (rgb && !alpha && pf.bits == 24 && MasksAre(pf, 0xff0000, 0xff00, 0xff, pf.masks[3]))
    return &DDSFormatRow(DDSFormat::BGR8);
  if (rgb && alpha && pf.bits == 16 && MasksAre(pf, 0x7c00, 0x3e0, 0x1f, 0x8000))
    return &DDSFormatRow(DDSFormat::BGR5A1);
  if (rgb && !alpha && pf.bits == 16 && MasksAre(pf, 0xf800, 0x7e0, 0x1f, pf.masks[3]))
    return &DDSFormatRow(DDSFormat::BGR565);
  if ((pf.flags & kDDPFPaletteIndexed8) != 0 && pf.bits == 8)
    return &DDSFormatRow(DDSFormat::INDEX8);
  return nullptr;
}

// Full mip chain length of a width x height image: down to 1 x 1.
uint32_t FullChainLength(uint32_t width, uint32_t height) {
  uint32_t levels = 1;
  for (uint32_t side = std::max(width, height); side > 1; side = (side + 1) / 2) ++levels;
  return levels;
}

// Replaces the DXT blocks of every level by RGBA pixels; `flipRows` turns
// each decoded level upside down (for blocks still in file order).
void DecompressLevels(DecodedImage& image, bool flipRows) {
  const DDSFormatInfo& row = *image.ddsFormat;
  size_t total = 0;
  for (const ImageLevel& level : image.levels)
    total += static_cast<size_t>(level.width) * level.height * 4;
  std::vector<uint8_t> pixels(total);
  size_t offset = 0;
  for (ImageLevel& level : image.levels) {
    uint8_t* out = pixels.data() + offset;
    DecodeDXTLevel(row.format, row.blockBytes, image.pixels.data() + level.offset, level.width,
                   level.height, out);
    if (flipRows) FlipRows(out, static_cast<size_t>(level.width) * 4, level.height);
    level.offset = offset;
    level.size = static_cast<size_t>(level.width) * level.height * 4;
    offset += level.size;
  }
  image.pixels = std::move(pixels);
  image.ddsDecompressed = true;
}

}  // namespace

// ---- dispatch and messages -----------------------------------------------------

ImageType ImageTypeFromName(const std::string& fileName) {
  if (fileName.size() < 4) return ImageType::Unknown;
  std::string ending = fileName.substr(fileName.size() - 4);
  for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (ending == ".bmp") return ImageType::BMP;
  if (ending == ".jpg") return ImageType::JPEG;
  if (ending == ".tga") return ImageType::TGA;
  if (ending == ".dds") return ImageType::DDS;
  return ImageType::Unknown;
}

ImageError MissingFileError(ImageType type, const std::string& fileName) {
  switch (type) {
    case ImageType::BMP:
      return {kBMPCaption, "Error opening " + fileName};
    case ImageType::JPEG:
      return JPEGError(fileName);
    case ImageType::TGA:
      return {"TGA Texture", "File not found  - " + fileName};
    default:
      return {};
  }
}

bool ReadImage(ImageType type, std::span<const uint8_t> data, const std::string& fileName,
               DecodedImage& image, ImageError& error, uint32_t maxSide) {
  switch (type) {
    case ImageType::BMP:
      return ReadBMP(data, fileName, image, error, maxSide);
    case ImageType::JPEG:
      return ReadJPEG(data, fileName, image, error, maxSide);
    case ImageType::TGA:
      return ReadTGA(data, fileName, image, error, maxSide);
    case ImageType::DDS:
      return ReadDDS(data, fileName, image, error, maxSide);
    default:
      image = {};
      error = {};
      return false;
  }
}

// ---- readers -----------------------------------------------------------------

bool ReadTGA(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
             ImageError& error, uint32_t maxSide) {
  image = {};
  error = {};
  const TByteReader bytes(data);
  if (data.size() < kTGAHeaderSize) {
    error = TGAReadError(fileName);
    return false;
  }
  const uint8_t idLength = data[0];
  const uint8_t colourMapType = data[1];
  const uint8_t imageType = data[2];
  const uint32_t width = bytes.U16At(12);
  const uint32_t height = bytes.U16At(14);
  const uint8_t depth = data[16];
  const uint8_t descriptor = data[17];

  if (imageType != 2 && imageType != 10) {
    error = {kTGAFileCaption,
             "Couldn't load " + Quoted(fileName) +
                 ". Only TGA type 2 and 10 supported.\r\rTGA Type: " + std::to_string(imageType)};
    return false;
  }
  if (colourMapType != 0) {
    error = {kTGAFileCaption,
             "Couldn't load " + Quoted(fileName) + ". Colormapped TGA files not supported."};
    return false;
  }
  if (depth != 24 && depth != 32) {
    error = {kTGAFileCaption, "Couldn't load " + Quoted(fileName) +
                                  ". Only 24 and 32 bit TGA files supported.\r\rColour Depth: " +
                                  std::to_string(depth)};
    return false;
  }
  const size_t bodyStart = kTGAHeaderSize + idLength;
  if (!ImageSizeAllowed(width, height, maxSide) || bodyStart > data.size()) {
    error = TGAReadError(fileName);
    return false;
  }
  const uint32_t bpp = depth / 8u;
  const uint64_t pixelCount = static_cast<uint64_t>(width) * height;
  const std::span<const uint8_t> body = data.subspan(bodyStart);

  if (imageType == 2) {
    if (body.size() < pixelCount * bpp) {
      error = TGAReadError(fileName);
      return false;
    }
    image.pixels.resize(pixelCount * bpp);
    for (uint64_t i = 0; i < pixelCount; ++i)
      PutTGAPixel(&body[i * bpp], image.pixels.data() + i * bpp, bpp);
  } else {
    // A run packet (1 + bpp bytes) gives at most 128 pixels: data that cannot
    // possibly cover the image is a truncated or hostile file, refused before
    // a buffer of the claimed size is allocated.
    const uint64_t mostPixels = (body.size() / (1 + bpp)) * 128;
    if (pixelCount > mostPixels) {
      error = TGAReadError(fileName);
      return false;
    }
    image.pixels.resize(pixelCount * bpp);
    DecodeTGARunLength(body, bpp, pixelCount, image.pixels.data());
  }
  if (descriptor & kTGATopFirst)
    FlipRows(image.pixels.data(), static_cast<size_t>(width) * bpp, height);
  image.width = width;
  image.height = height;
  image.format = bpp == 3 ? ImageFormat::RGB : ImageFormat::RGBA;
  return true;
}

bool ReadBMP(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
             ImageError& error, uint32_t maxSide) {
  image = {};
  error = {};
  const TByteReader bytes(data);
  const ImageError dataError{kBMPCaption, "Error reading bitmap data"};
  if (data.size() < kBMPHeadersSize || data[0] != 'B' || data[1] != 'M') {
    error = dataError;
    return false;
  }
  const uint32_t pixelOffset = bytes.U32At(10);
  const int32_t width = static_cast<int32_t>(bytes.U32At(18));
  const int32_t storedHeight = static_cast<int32_t>(bytes.U32At(22));
  const uint16_t bitCount = bytes.U16At(28);
  const uint32_t compression = bytes.U32At(30);
  const uint32_t coloursUsed = bytes.U32At(46);

  const uint64_t paletteEnd = kBMPHeadersSize + static_cast<uint64_t>(coloursUsed);
  if (paletteEnd > data.size()) {
    error = {kBMPCaption, "Error reading palette"};
    return false;
  }
  // Only uncompressed 24-bit pixels are understood; a negative height means
  // the rows are stored top first.
  const int64_t height = storedHeight < 0 ? -static_cast<int64_t>(storedHeight) : storedHeight;
  if (bitCount != 24 || compression != 0 || width <= 0 ||
      !ImageSizeAllowed(static_cast<uint64_t>(width), static_cast<uint64_t>(height), maxSide)) {
    error = dataError;
    return false;
  }
  // Rows are padded to four bytes; the last row's padding may be missing.
  const uint64_t rowBytes = static_cast<uint64_t>(width) * 3;
  const uint64_t stride = (rowBytes + 3) & ~uint64_t{3};
  const uint64_t needed = stride * static_cast<uint64_t>(height - 1) + rowBytes;
  const uint64_t offset =
      pixelOffset >= kBMPHeadersSize && pixelOffset <= data.size() ? pixelOffset : paletteEnd;
  if (!bytes.Fits(offset, needed)) {
    error = dataError;
    return false;
  }
  image.pixels.resize(rowBytes * static_cast<uint64_t>(height));
  for (int64_t y = 0; y < height; ++y) {
    const uint8_t* in = data.data() + offset + stride * y;
    uint8_t* out = image.pixels.data() + rowBytes * y;
    for (int32_t x = 0; x < width; ++x) {
      out[x * 3 + 0] = in[x * 3 + 2];
      out[x * 3 + 1] = in[x * 3 + 1];
      out[x * 3 + 2] = in[x * 3 + 0];
    }
  }
  if (storedHeight < 0) FlipRows(image.pixels.data(), rowBytes, static_cast<size_t>(height));
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.format = ImageFormat::RGB;
  return true;
}

bool ReadJPEG(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
              ImageError& error, uint32_t maxSide) {
  image = {};
  error = {};
  if (data.empty() || !DecodeJPEG(data, maxSide, image)) {
    image = {};
    error = JPEGError(fileName);
    return false;
  }
  return true;
}

bool ReadDDS(std::span<const uint8_t> data, const std::string& fileName, DecodedImage& image,
             ImageError& error, uint32_t maxSide) {
  image = {};
  error = {};
  const TByteReader bytes(data);
  if (data.size() < kDDSHeaderSize || std::memcmp(data.data(), "DDS ", 4) != 0 ||
      bytes.U32At(4) != kDDSHeaderStructSize)
    return false;
  const uint32_t flags = bytes.U32At(8);
  if ((flags & kDDSFlagCaps) == 0 || (flags & kDDSFlagPixelFormat) == 0) return false;
  const uint32_t height = bytes.U32At(12);
  const uint32_t width = bytes.U32At(16);
  const uint32_t pitch = bytes.U32At(20);
  const uint32_t mipmapCount = bytes.U32At(28);
  DDSPixelFormat pf;
  pf.flags = bytes.U32At(80);
  std::memcpy(pf.fourCC, data.data() + 84, 4);
  pf.bits = bytes.U32At(88);
  for (int i = 0; i < 4; ++i) pf.masks[i] = bytes.U32At(92 + 4 * i);
  const DDSFormatInfo* row = MatchDDSFormat(pf);
  if (row == nullptr || !ImageSizeAllowed(width, height, maxSide)) return false;

  // Levels past a 1 x 1 level cannot be uploaded; a larger count is ignored.
  uint32_t levelCount = (flags & kDDSFlagMipmapCount) ? std::max<uint32_t>(mipmapCount, 1) : 1;
  levelCount = std::min(levelCount, FullChainLength(width, height));

  size_t pos = kDDSHeaderSize;
  std::span<const uint8_t> palette;
  if (row->palette) {
    if (!bytes.Fits(pos, kDDSPaletteSize)) return false;
    palette = data.subspan(pos, kDDSPaletteSize);
    pos += kDDSPaletteSize;
  }

  // First pass: where each level is in the file and in the output.
  struct Source {
    size_t offset;
    size_t stride;  // bytes per stored row (palette levels only)
  };
  std::vector<Source> sources;
  size_t outputSize = 0;
  bool blocksFlippable = true;
  uint32_t w = width;
  uint32_t h = height;
  for (uint32_t level = 0; level < levelCount; ++level) {
    uint64_t fileBytes = 0;
    uint64_t outBytes = 0;
    size_t stride = 0;
    if (row->compressed) {
      fileBytes = static_cast<uint64_t>((w + 3) / 4) * ((h + 3) / 4) * row->blockBytes;
      outBytes = fileBytes;
      if (h > 4 && h % 4 != 0) blocksFlippable = false;
    } else if (row->palette) {
      // The first level's rows are `pitch` bytes apart when the header says
      // so; a pitch shorter than a row is not believed.
      stride = level == 0 && pitch >= w ? pitch : w;
      fileBytes = static_cast<uint64_t>(stride) * h;
      if (!bytes.Fits(pos, static_cast<uint64_t>(stride) * (h - 1) + w)) return false;
      fileBytes = std::min<uint64_t>(fileBytes, data.size() - pos);
      outBytes = static_cast<uint64_t>(w) * h * 4;
    } else {
      fileBytes = static_cast<uint64_t>(w) * h * row->blockBytes;
      outBytes = fileBytes;
    }
    if (!bytes.Fits(pos, fileBytes)) return false;
    sources.push_back({pos, stride});
    image.levels.push_back({w, h, outputSize, static_cast<size_t>(outBytes)});
    pos += fileBytes;
    outputSize += outBytes;
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }

  // Second pass: copy each level and turn it bottom row first.
  image.pixels.resize(outputSize);
  for (size_t i = 0; i < image.levels.size(); ++i) {
    const ImageLevel& level = image.levels[i];
    uint8_t* out = image.pixels.data() + level.offset;
    const uint8_t* in = data.data() + sources[i].offset;
    if (row->palette) {
      for (uint32_t y = 0; y < level.height; ++y) {
        uint8_t* outRow = out + static_cast<size_t>(level.height - 1 - y) * level.width * 4;
        for (uint32_t x = 0; x < level.width; ++x)
          std::memcpy(outRow + x * 4, &palette[in[y * sources[i].stride + x] * 4u], 4);
      }
    } else {
      std::memcpy(out, in, level.size);
      if (!row->compressed)
        FlipRows(out, static_cast<size_t>(level.width) * row->blockBytes, level.height);
      else if (blocksFlippable)
        FlipDXTLevel(*row, out, level.width, level.height);
    }
  }
  image.width = width;
  image.height = height;
  image.format = ImageFormat::DDS;
  image.ddsFormat = row;
  // A level whose height is not a multiple of four has its rows split across
  // blocks differently once turned round; such images are decoded instead.
  if (row->compressed && !blocksFlippable) DecompressLevels(image, true);
  return true;
}

// ---- DDS helpers ---------------------------------------------------------------

const DDSFormatInfo& DDSFormatRow(DDSFormat format) {
  return kDDSFormats[static_cast<size_t>(format)];
}

void DecompressDDS(DecodedImage& image) {
  if (image.format != ImageFormat::DDS || image.ddsFormat == nullptr ||
      !image.ddsFormat->compressed || image.ddsDecompressed)
    return;
  DecompressLevels(image, false);
}

}  // namespace vx
