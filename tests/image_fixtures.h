// Image files built in memory for the reader and texture tests.
//
// Pictures are described top row first (y = 0 at the top) as a function of
// the pixel; each builder writes them the way its format stores rows, and
// decoded images must hold them bottom row first.
#pragma once

#include "engine/materials/image_readers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <jpeglib.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace imgtest {

using Bytes = std::vector<uint8_t>;
using Rgba = std::array<uint8_t, 4>;
using Picture = std::function<Rgba(uint32_t x, uint32_t y)>;

// Every pixel different from its neighbours in every channel.
inline Rgba Pattern(uint32_t x, uint32_t y) {
  return {static_cast<uint8_t>(x * 40 + y * 7), static_cast<uint8_t>(y * 50 + 3),
          static_cast<uint8_t>(x * 3 + y * 90 + 1), static_cast<uint8_t>(200 - x * 10 - y)};
}

inline void Put16(Bytes& out, size_t at, uint32_t v) {
  out[at] = static_cast<uint8_t>(v);
  out[at + 1] = static_cast<uint8_t>(v >> 8);
}

inline void Put32(Bytes& out, size_t at, uint32_t v) {
  Put16(out, at, v & 0xffff);
  Put16(out, at + 2, v >> 16);
}

// Pixel (x, row) of a decoded RGB/RGBA image; row 0 is the bottom.
inline Rgba PixelAt(const vx::DecodedImage& image, uint32_t x, uint32_t row) {
  const uint32_t channels = image.format == vx::ImageFormat::RGB ? 3 : 4;
  const uint8_t* p = &image.pixels[(static_cast<size_t>(row) * image.width + x) * channels];
  return {p[0], p[1], p[2], channels == 4 ? p[3] : uint8_t{255}};
}

// Checks every pixel of `image` against `picture`, each channel within
// `tolerance` (alpha only when asked).
inline void ExpectPicture(const vx::DecodedImage& image, uint32_t width, uint32_t height,
                          const Picture& picture, bool withAlpha, int tolerance = 0) {
  ASSERT_EQ(image.width, width);
  ASSERT_EQ(image.height, height);
  for (uint32_t row = 0; row < height; ++row) {
    for (uint32_t x = 0; x < width; ++x) {
      const Rgba want = picture(x, height - 1 - row);
      const Rgba got = PixelAt(image, x, row);
      for (int k = 0; k < (withAlpha ? 4 : 3); ++k)
        ASSERT_LE(std::abs(got[k] - want[k]), tolerance)
            << "pixel " << x << ", row " << row << " from the bottom, channel " << k << ": "
            << int{got[k]} << " instead of " << int{want[k]};
    }
  }
}

// ---- TGA fixtures --------------------------------------------------------------

struct TGASpec {
  uint8_t type = 2;
  uint8_t depth = 32;
  uint32_t width = 5;
  uint32_t height = 3;
  uint8_t idLength = 0;
  bool topFirst = false;
  uint8_t colourMapType = 0;
};

inline void AppendTGAPixel(Bytes& out, const Rgba& c, uint32_t bpp) {
  out.insert(out.end(), {c[2], c[1], c[0]});
  if (bpp == 4) out.push_back(c[3]);
}

inline Bytes MakeTGA(const TGASpec& layout, const Picture& picture) {
  Bytes out(18, 0);
  out[0] = layout.idLength;
  out[1] = layout.colourMapType;
  out[2] = layout.type;
  Put16(out, 12, layout.width);
  Put16(out, 14, layout.height);
  out[16] = layout.depth;
  out[17] = static_cast<uint8_t>((layout.depth == 32 ? 8 : 0) | (layout.topFirst ? 0x20 : 0));
  for (uint8_t i = 0; i < layout.idLength; ++i) out.push_back(static_cast<uint8_t>('A' + i));

  const uint32_t bpp = layout.depth / 8;
  std::vector<Rgba> pixels;  // in file order
  for (uint32_t fileRow = 0; fileRow < layout.height; ++fileRow) {
    const uint32_t y = layout.topFirst ? fileRow : layout.height - 1 - fileRow;
    for (uint32_t x = 0; x < layout.width; ++x) pixels.push_back(picture(x, y));
  }
  if (layout.type != 10) {
    for (const Rgba& c : pixels) AppendTGAPixel(out, c, bpp);
    return out;
  }
  // Run packets for repeats, raw packets for the rest; runs cross rows.
  size_t i = 0;
  while (i < pixels.size()) {
    size_t run = 1;
    while (i + run < pixels.size() && run < 128 && pixels[i + run] == pixels[i]) ++run;
    if (run > 1) {
      out.push_back(static_cast<uint8_t>(127 + run));
      AppendTGAPixel(out, pixels[i], bpp);
      i += run;
      continue;
    }
    size_t raw = 1;
    while (i + raw < pixels.size() && raw < 128 &&
           !(i + raw + 1 < pixels.size() && pixels[i + raw] == pixels[i + raw + 1]))
      ++raw;
    out.push_back(static_cast<uint8_t>(raw - 1));
    for (size_t k = 0; k < raw; ++k) AppendTGAPixel(out, pixels[i + k], bpp);
    i += raw;
  }
  return out;
}

// A picture with runs (the left columns of a row share a colour) and single
// pixels, so run-length files hold both kinds of packet.
// Rows of 300 pixels hold runs longer than one packet.
inline Rgba Runs(uint32_t x, uint32_t y) {
  return x < 3 || x >= 150 ? Rgba{10, 20, static_cast<uint8_t>(y), 99} : Pattern(x, y);
}

// ---- BMP fixtures --------------------------------------------------------------

struct BMPSpec {
  int32_t width = 5;   // 15 bytes of pixels, padded to 16
  int32_t height = 3;  // negative: rows stored top first
  uint32_t gap = 0;    // bytes between the headers and the pixel data
  uint16_t bitCount = 24;
  uint32_t coloursUsed = 0;
  size_t cut = 0;  // bytes dropped from the end
};

inline Bytes MakeBMP(const BMPSpec& layout, const Picture& picture) {
  Bytes out(54, 0);
  out.resize(54 + layout.gap, 0xEE);
  out[0] = 'B';
  out[1] = 'M';
  Put32(out, 10, 54 + layout.gap);
  Put32(out, 14, 40);
  Put32(out, 18, static_cast<uint32_t>(layout.width));
  Put32(out, 22, static_cast<uint32_t>(layout.height));
  Put16(out, 26, 1);
  Put16(out, 28, layout.bitCount);
  Put32(out, 46, layout.coloursUsed);
  const uint32_t height = static_cast<uint32_t>(layout.height < 0 ? -layout.height : layout.height);
  const uint32_t width = static_cast<uint32_t>(layout.width);
  for (uint32_t fileRow = 0; fileRow < height; ++fileRow) {
    const uint32_t y = layout.height < 0 ? fileRow : height - 1 - fileRow;
    size_t rowBytes = 0;
    for (uint32_t x = 0; x < width; ++x, rowBytes += 3) {
      const Rgba c = picture(x, y);
      out.insert(out.end(), {c[2], c[1], c[0]});
    }
    for (; rowBytes % 4 != 0; ++rowBytes) out.push_back(0xAA);
  }
  out.resize(out.size() - layout.cut);
  return out;
}

// ---- JPEG fixtures -------------------------------------------------------------

inline Bytes MakeJPEG(uint32_t width, uint32_t height, bool grey, bool progressive,
                      const Picture& picture) {
  jpeg_compress_struct info;
  jpeg_error_mgr errors;
  info.err = jpeg_std_error(&errors);
  jpeg_create_compress(&info);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&info, &buffer, &size);
  info.image_width = width;
  info.image_height = height;
  info.input_components = grey ? 1 : 3;
  info.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, 100, TRUE);
  // No chroma subsampling: flat areas keep their exact colours.
  for (int i = 0; i < info.num_components; ++i)
    info.comp_info[i].h_samp_factor = info.comp_info[i].v_samp_factor = 1;
  if (progressive) jpeg_simple_progression(&info);
  jpeg_start_compress(&info, TRUE);
  std::vector<uint8_t> row(width * 3);
  while (info.next_scanline < height) {
    for (uint32_t x = 0; x < width; ++x) {
      const Rgba c = picture(x, info.next_scanline);
      if (grey)
        row[x] = c[0];
      else
        std::memcpy(&row[x * 3], c.data(), 3);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&info, rows, 1);
  }
  jpeg_finish_compress(&info);
  Bytes out(buffer, buffer + size);
  std::free(buffer);
  jpeg_destroy_compress(&info);
  return out;
}

// Four flat bands, top to bottom: red, green, blue, grey.
inline Rgba Bands(uint32_t, uint32_t y) {
  static const Rgba kBands[4] = {
      {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {128, 128, 128, 255}};
  return kBands[y / 8];
}

// ---- DDS fixtures --------------------------------------------------------------

struct DDSSpec {
  uint32_t width = 4;
  uint32_t height = 4;
  uint32_t mipmaps = 0;  // 0: no mipmap-count flag
  uint32_t pfFlags = 0x4;
  const char* fourCC = "DXT1";
  uint32_t bits = 0;
  std::array<uint32_t, 4> masks = {};
  uint32_t pitch = 0;
};

inline Bytes MakeDDS(const DDSSpec& layout, const Bytes& payload) {
  Bytes out(128, 0);
  std::memcpy(out.data(), "DDS ", 4);
  Put32(out, 4, 124);
  Put32(out, 8, 0x1 | 0x2 | 0x4 | 0x1000 | (layout.mipmaps ? 0x20000 : 0));
  Put32(out, 12, layout.height);
  Put32(out, 16, layout.width);
  Put32(out, 20, layout.pitch);
  Put32(out, 28, layout.mipmaps);
  Put32(out, 76, 32);
  Put32(out, 80, layout.pfFlags);
  std::memcpy(&out[84], layout.fourCC, 4);
  Put32(out, 88, layout.bits);
  for (int i = 0; i < 4; ++i) Put32(out, 92 + 4 * i, layout.masks[i]);
  out.insert(out.end(), payload.begin(), payload.end());
  return out;
}

constexpr uint16_t kRed565 = 0xF800;
constexpr uint16_t kBlue565 = 0x001F;
constexpr uint16_t kGreen565 = 0x07E0;
constexpr uint16_t kBlack565 = 0x0000;

// The index byte of each row of a 4 x 4 colour block: only indexes 0 and 1
// (the two end colours, exact after decoding), every row different.
constexpr uint8_t kRowIndexes[4] = {0x00, 0x55, 0x11, 0x44};

// The colour block of block row `blockRow`: red/blue, then green/black.
inline void AppendColourBlock(Bytes& out, uint32_t blockRow) {
  const uint16_t c0 = blockRow % 2 == 0 ? kRed565 : kGreen565;
  const uint16_t c1 = blockRow % 2 == 0 ? kBlue565 : kBlack565;
  out.insert(out.end(), {static_cast<uint8_t>(c0), static_cast<uint8_t>(c0 >> 8),
                         static_cast<uint8_t>(c1), static_cast<uint8_t>(c1 >> 8)});
  out.insert(out.end(), std::begin(kRowIndexes), std::end(kRowIndexes));
}

// Alpha of pixel row r inside a block: DXT3 stores it as a nibble, DXT5 as
// one of its interpolated steps.
constexpr uint8_t kDXT3RowNibble[4] = {15, 0, 9, 3};
constexpr uint8_t kDXT5RowIndex[4] = {0, 1, 2, 7};  // a0 = 255, a1 = 0
constexpr uint8_t kDXT5Alpha[8] = {255, 0, 218, 182, 145, 109, 72, 36};

// The picture a DXT fixture shows, top first.
inline Rgba DXTPicture(vx::DDSFormat format, uint32_t x, uint32_t y) {
  const uint32_t inner = y % 4;
  const bool second = ((kRowIndexes[inner] >> (2 * (x % 4))) & 3) == 1;
  const bool redBlue = (y / 4) % 2 == 0;
  Rgba c = redBlue ? (second ? Rgba{0, 0, 255, 255} : Rgba{255, 0, 0, 255})
                   : (second ? Rgba{0, 0, 0, 255} : Rgba{0, 255, 0, 255});
  if (format == vx::DDSFormat::DXT3) c[3] = static_cast<uint8_t>(kDXT3RowNibble[inner] * 17);
  if (format == vx::DDSFormat::DXT5) c[3] = kDXT5Alpha[kDXT5RowIndex[inner]];
  return c;
}

// One level of blocks, top block row first.
inline Bytes MakeDXTLevel(vx::DDSFormat format, uint32_t width, uint32_t height) {
  Bytes out;
  for (uint32_t by = 0; by < (height + 3) / 4; ++by) {
    for (uint32_t bx = 0; bx < (width + 3) / 4; ++bx) {
      if (format == vx::DDSFormat::DXT3) {
        for (uint8_t nibble : kDXT3RowNibble) {
          const uint8_t twice = static_cast<uint8_t>(nibble | (nibble << 4));
          out.insert(out.end(), {twice, twice});
        }
      } else if (format == vx::DDSFormat::DXT5) {
        uint64_t bits = 0;
        for (int i = 0; i < 16; ++i) bits |= static_cast<uint64_t>(kDXT5RowIndex[i / 4]) << (3 * i);
        out.insert(out.end(), {255, 0});
        for (int i = 0; i < 6; ++i) out.push_back(static_cast<uint8_t>(bits >> (8 * i)));
      }
      AppendColourBlock(out, by);
    }
  }
  return out;
}

// The levels of an 8 x 8 DXT image with its full chain: 8, 4, 2 and 1.
inline Bytes MakeDXTChain8(vx::DDSFormat format) {
  Bytes payload;
  for (uint32_t side = 8; side >= 1; side /= 2) {
    const Bytes level = MakeDXTLevel(format, side, side);
    payload.insert(payload.end(), level.begin(), level.end());
  }
  return payload;
}

}  // namespace imgtest
