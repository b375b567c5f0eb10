// Tests of texture upload and lookup on a headless engine: what each reader
// uploads is read back from OpenGL and compared with the picture the file
// was built from; the extension probing, the game-relative lookup and its
// cache are checked through the textures they return and the size table.
#include "engine/materials/textures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "tests/engine_fixture.h"
#include "tests/image_fixtures.h"

namespace {

using namespace imgtest;

// Every test body runs against an engine that has already started, because loading, reading back
// and the size table all work on its OpenGL context and shared texture state.
class Textures : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    WriteSettings();
    // A fatal assertion in SetUp makes gtest skip the test body, so no test calls OpenGL after a
    // failed start.
    ASSERT_TRUE(Start());
  }

  // Writes `bytes` below the base folder and returns the full path.
  std::string Write(const std::string& relative, const Bytes& bytes) const {
    // The string is built from an iterator range, so zero bytes inside the image data are kept
    // instead of ending the content early.
    WriteFile(relative, std::string(bytes.begin(), bytes.end()));
    return (base / relative).string();
  }
};

// Level `level` of `texture` as 8-bit RGBA, bottom row first.
vx::DecodedImage ReadBack(uint32_t texture, int level) {
  // The texture stays bound afterwards, and the level queries below act on whatever is bound.
  vx::gl::glBindTexture(GL_TEXTURE_2D, texture);
  GLint width = 0, height = 0;
  vx::gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
  vx::gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
  vx::DecodedImage image;
  image.width = static_cast<uint32_t>(width);
  image.height = static_cast<uint32_t>(height);
  image.format = vx::ImageFormat::RGBA;
  // glGetTexImage writes without knowing the buffer's size, so the buffer is sized from the
  // level's own dimensions: a 5 x 3 level needs 60 bytes.
  image.pixels.resize(static_cast<size_t>(width) * height * 4);
  // Makes the row layout independent of earlier pixel-store state. At an alignment of 8, a 5-pixel
  // row of 20 bytes would be padded to 24 and the read would run past the buffer.
  vx::gl::glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // Asking for GL_RGBA makes OpenGL fill in full alpha for textures stored without it, so those
  // read back as 255.
  vx::gl::glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, image.pixels.data());
  return image;
}

// The engine has no use for reading texture parameters back; tests look
// the function up themselves.
GLint TextureParameter(uint32_t texture, GLenum name) {
  using GetTexParameteriv = void (*)(GLenum, GLenum, GLint*);
  // Looked up once, on the first call, and kept for later tests. That call must come after the
  // engine has started, as it does from inside a test body.
  static const auto get =
      reinterpret_cast<GetTexParameteriv>(vx::platform::GLProcAddress("glGetTexParameteriv"));
  GLint value = 0;
  vx::gl::glBindTexture(GL_TEXTURE_2D, texture);
  get(GL_TEXTURE_2D, name, &value);
  return value;
}

// The size table is indexed by the OpenGL texture name itself, and each used entry repeats that
// name in Id.
void ExpectRegistered(uint32_t texture, uint32_t width, uint32_t height) {
  // Guards the indexing below. A failure here returns only from this helper, so the calling test
  // carries on.
  ASSERT_LT(texture, vx::TextureState().sizes.size());
  EXPECT_EQ(vx::TextureState().sizes[texture].Id, texture);
  EXPECT_EQ(vx::TextureState().sizes[texture].Width, width);
  EXPECT_EQ(vx::TextureState().sizes[texture].Height, height);
}

// ---- readers through upload ------------------------------------------------------

TEST_F(Textures, EveryReaderUploadsItsPictureUpright) {
  struct Case {
    const char* name;
    Bytes bytes;
    Picture picture;
    uint32_t width, height;
    bool alpha;
    // TGA and BMP store exact bytes and get 0; JPEG is lossy, so its channels may differ a little.
    int tolerance;
  };
  // The mixed-case names also check that the reader is chosen without regard to the extension's
  // case.
  const Case cases[] = {
      // 15-byte rows: uploads must not assume rows padded to four bytes.
      {"a.tga", MakeTGA({2, 24, 5, 3, 0, true}, Pattern), Pattern, 5, 3, false, 0},
      {"b.TGA", MakeTGA({10, 32, 5, 3}, Runs), Runs, 5, 3, true, 0},
      {"c.bmp", MakeBMP({5, 3}, Pattern), Pattern, 5, 3, false, 0},
      {"d.Jpg", MakeJPEG(16, 32, false, true, Bands), Bands, 16, 32, true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Compared as a difference, since the counter is shared engine state and need not be zero when
    // a case begins.
    const int32_t loadsBefore = vx::TextureState().loadCount;
    uint32_t texture = 0;
    // With the last flag set, both filters must come out as GL_NEAREST and the 5 x 3 pictures must
    // keep their odd size. With both flags clear, the next test expects mipmaps and linear
    // magnification.
    ASSERT_TRUE(
        vx::LoadTexture(Write(std::string("img/") + c.name, c.bytes), texture, false, true));
    ASSERT_NE(texture, 0u);
    EXPECT_EQ(vx::TextureState().loadCount, loadsBefore + 1);
    ExpectRegistered(texture, c.width, c.height);
    ExpectPicture(ReadBack(texture, 0), c.width, c.height, c.picture, c.alpha, c.tolerance);
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_WRAP_T), GL_REPEAT);
  }
}

TEST_F(Textures, MipmappedUploadsKeepTheBaseAndScaleOddSizes) {
  uint32_t texture = 0;
  ASSERT_TRUE(vx::LoadTexture(Write("img/square.tga", MakeTGA({2, 32, 4, 4}, Pattern)), texture,
                              false, false));
  ExpectPicture(ReadBack(texture, 0), 4, 4, Pattern, true);
  // The sides halve from 4 to 2 to 1, so level 2 is the last of a full chain. A level that was
  // never uploaded would report a width of 0.
  EXPECT_EQ(ReadBack(texture, 2).width, 1u);
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MIN_FILTER), vx::kMipmapMinFilter);
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

  ASSERT_TRUE(
      vx::LoadTexture(Write("img/odd.tga", MakeTGA({2, 24, 5, 3}, Pattern)), texture, true, false));
  // Setting the third argument turns magnification to nearest, where the square picture loaded
  // without it got GL_LINEAR.
  EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  ExpectRegistered(texture, 5, 3);  // the file's size, not the scaled one
  const vx::DecodedImage level0 = ReadBack(texture, 0);
  // A power of two has a single bit set, so clearing its lowest set bit leaves zero: 8 & 7 is 0,
  // while an unscaled width of 5 would give 5 & 4 = 4.
  EXPECT_EQ(level0.width & (level0.width - 1), 0u);
  EXPECT_EQ(level0.height & (level0.height - 1), 0u);
}

// ---- DDS -------------------------------------------------------------------------

// Pure colours, exact in every DDS pixel format; alpha alternates.
Rgba Primaries(uint32_t x, uint32_t y) {
  static const Rgba kColours[6] = {{255, 0, 0, 255},   {0, 255, 0, 0}, {0, 0, 255, 255},
                                   {255, 255, 255, 0}, {0, 0, 0, 255}, {255, 255, 0, 0}};
  // On a 3 x 2 picture the rows take colours 0, 1, 2 and 2, 3, 4. Neighbours differ in both
  // directions, so a flipped or shifted upload does not match.
  return kColours[(x + 2 * y) % 6];
}

// An uncompressed DDS of `row`'s format, base level only, from `picture`.
Bytes MakePlainDDS(vx::DDSFormat format, uint32_t width, uint32_t height) {
  // Suits the RGB formats without alpha; the cases below that have an alpha mask replace the flags
  // with 0x41.
  DDSSpec layout{width, height, 0, 0x40, "\0\0\0\0"};
  Bytes payload;
  if (format == vx::DDSFormat::INDEX8) {
    layout = {width, height, 0, 0x20, "\0\0\0\0", 8};
    // The palette comes before the pixel indices: 256 entries of four bytes, of which only the
    // first six are filled.
    payload.assign(1024, 0);
    for (uint32_t i = 0; i < 6; ++i) {
      // With y = 0 the colour index equals x, so palette entry i holds colour i, stored blue
      // first.
      const Rgba c = Primaries(i, 0);
      payload[i * 4 + 0] = c[2];
      payload[i * 4 + 1] = c[1];
      payload[i * 4 + 2] = c[0];
      payload[i * 4 + 3] = c[3];
    }
  }
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const Rgba c = Primaries(x, y);
      const uint32_t r = c[0], g = c[1], b = c[2], a = c[3];
      // The header fields are set again for each pixel with the same values, so they are filled in
      // only if the picture has at least one pixel.
      switch (format) {
        case vx::DDSFormat::BGRA8:
          layout.pfFlags = 0x41, layout.bits = 32,
          layout.masks = {0xff0000, 0xff00, 0xff, 0xff000000};
          payload.insert(payload.end(), {c[2], c[1], c[0], c[3]});
          break;
        case vx::DDSFormat::BGR8:
          layout.bits = 24, layout.masks = {0xff0000, 0xff00, 0xff, 0};
          payload.insert(payload.end(), {c[2], c[1], c[0]});
          break;
        case vx::DDSFormat::BGR565: {
          layout.bits = 16, layout.masks = {0xf800, 0x7e0, 0x1f, 0};
          // Keeps the top 5, 6 and 5 bits of red, green and blue. Yellow (255, 255, 0) gives
          // 0xf800 | 0x7e0 = 0xffe0, stored low byte first as e0 ff.
          const uint32_t v = (r >> 3) << 11 | (g >> 2) << 5 | b >> 3;
          payload.insert(payload.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
          break;
        }
        case vx::DDSFormat::BGR5A1: {
          layout.pfFlags = 0x41, layout.bits = 16, layout.masks = {0x7c00, 0x3e0, 0x1f, 0x8000};
          // Alpha shrinks to its top bit and green has only 5 bits here. Opaque red gives 0x8000 |
          // 0x7c00 = 0xfc00, while green with alpha 0 gives 0x3e0.
          const uint32_t v = (a >> 7) << 15 | (r >> 3) << 10 | (g >> 3) << 5 | b >> 3;
          payload.insert(payload.end(), {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)});
          break;
        }
        default:  // INDEX8
          // Must stay the same formula as in Primaries, since the palette was filled in that
          // order.
          payload.push_back(static_cast<uint8_t>((x + 2 * y) % 6));
          break;
      }
    }
  }
  return MakeDDS(layout, payload);
}

TEST_F(Textures, UncompressedDDSFormatsUploadUprightWithTheirColours) {
  struct Case {
    vx::DDSFormat format;
    bool alpha;  // formats without alpha read back opaque
  };
  for (const Case& c : {Case{vx::DDSFormat::BGRA8, true}, Case{vx::DDSFormat::BGR8, false},
                        Case{vx::DDSFormat::BGR565, false}, Case{vx::DDSFormat::BGR5A1, true},
                        Case{vx::DDSFormat::INDEX8, false}}) {
    const char* name = vx::DDSFormatRow(c.format).name;
    SCOPED_TRACE(name);
    uint32_t texture = 0;
    // 3 x 2: rows of 3 to 12 bytes, most not a multiple of four.
    ASSERT_TRUE(
        vx::LoadTexture(Write(std::string("img/") + name + ".dds", MakePlainDDS(c.format, 3, 2)),
                        texture, false, false));
    ExpectRegistered(texture, 3, 2);
    const Picture picture = [&](uint32_t x, uint32_t y) {
      Rgba p = Primaries(x, y);
      // This covers INDEX8 too: some of its palette entries carry alpha 0, yet the texture is
      // expected to be opaque.
      if (!c.alpha) p[3] = 255;
      return p;
    };
    ExpectPicture(ReadBack(texture, 0), 3, 2, picture, true);
    // The flags are those that gave the square TGA mipmaps and linear magnification; a DDS is
    // expected to get nearest filters regardless.
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  }
}

TEST_F(Textures, CompressedDDSLevelsUploadUpright) {
  struct Case {
    vx::DDSFormat format;
    const char* fourCC;
  };
  // Decides which outcome to expect, so the test holds on drivers with and without S3TC: the
  // picture must match either way, and only the stored form differs.
  const bool compressedAvailable =
      vx::gl::glCompressedTexImage2D != nullptr && vx::gl::GLHas("GL_EXT_texture_compression_s3tc");
  for (const Case& c : {Case{vx::DDSFormat::DXT1, "DXT1"}, Case{vx::DDSFormat::DXT3, "DXT3"},
                        Case{vx::DDSFormat::DXT5, "DXT5"}}) {
    SCOPED_TRACE(c.fourCC);
    const Bytes payload = MakeDXTChain8(c.format);
    uint32_t texture = 0;
    ASSERT_TRUE(vx::LoadTexture(
        Write(std::string("img/") + c.fourCC + ".dds", MakeDDS({8, 8, 4, 0x4, c.fourCC}, payload)),
        texture, false, false));
    ExpectRegistered(texture, 8, 8);
    GLint compressed = 0;
    // Queries the bound texture without binding it first, so it relies on LoadTexture leaving the
    // new texture bound.
    vx::gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
    EXPECT_EQ(compressed != 0, compressedAvailable);
    const vx::DDSFormat format = c.format;
    for (int level = 0; level < 4; ++level) {
      SCOPED_TRACE(testing::Message() << "level " << level);
      // Sides run 8, 4, 2, 1. Each level is checked against the same picture function at its own
      // size, not against a reduced copy of level 0.
      const uint32_t side = 8u >> level;
      // Drivers may round the interpolated alpha steps of DXT5 by one.
      ExpectPicture(
          ReadBack(texture, level), side, side,
          [&](uint32_t x, uint32_t y) { return DXTPicture(format, x, y); }, true, 1);
    }
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
    EXPECT_EQ(TextureParameter(texture, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
  }
}

TEST_F(Textures, DXTIsDecodedWhenTheDriverCannotTakeIt) {
  const Picture picture = [](uint32_t x, uint32_t y) {
    return DXTPicture(vx::DDSFormat::DXT1, x, y);
  };
  uint32_t texture = 0;
  // A height that splits blocks once turned round is decoded by the reader.
  ASSERT_TRUE(vx::LoadTexture(
      Write("img/tall.dds", MakeDDS({4, 6}, MakeDXTLevel(vx::DDSFormat::DXT1, 4, 6))), texture,
      false, false));
  ExpectPicture(ReadBack(texture, 0), 4, 6, picture, true);

  // Without glCompressedTexImage2D the upload decodes instead.
  const auto saved = vx::gl::glCompressedTexImage2D;
  vx::gl::glCompressedTexImage2D = nullptr;
  const bool loaded = vx::LoadTexture(
      Write("img/square.dds", MakeDDS({8, 8}, MakeDXTLevel(vx::DDSFormat::DXT1, 8, 8))), texture,
      false, false);
  // Restored before the assertion, because a failing ASSERT_TRUE leaves the test at once and the
  // null pointer would stay in place for later tests.
  vx::gl::glCompressedTexImage2D = saved;
  ASSERT_TRUE(loaded);
  // Starts at 1 so that a query that writes nothing cannot pass as uncompressed.
  GLint compressed = 1;
  vx::gl::glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_COMPRESSED, &compressed);
  EXPECT_EQ(compressed, 0);
  ExpectPicture(ReadBack(texture, 0), 8, 8, picture, true);
}

// ---- loading by file name --------------------------------------------------------

TEST_F(Textures, FailuresLeaveTheTextureAndShowTheReadersMessage) {
  // An arbitrary marker that all the failing loads below must leave untouched; it is checked once
  // at the end.
  uint32_t texture = 77;
  testing::internal::CaptureStderr();
  // The content is a well-formed JPEG, so it is the .jpeg extension that is refused, and without
  // any message.
  EXPECT_FALSE(vx::LoadTexture(Write("img/x.jpeg", MakeJPEG(8, 8, false, false, Pattern)), texture,
                               false, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

  const std::string missing = (base / "img/missing.tga").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vx::LoadTexture(missing, texture, false, false));
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("[TGA Texture] File not found  - " + missing),
      std::string::npos);

  // Forty bytes are more than the 18-byte TGA header, so the load fails on the image type and not
  // on a short file.
  const std::string broken = Write("img/broken.tga", Bytes(40, 0));  // image type 0
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vx::LoadTexture(broken, texture, false, false));
  EXPECT_NE(
      testing::internal::GetCapturedStderr().find("[TGA File Error] Couldn't load \"" + broken +
                                                  "\". Only TGA type 2 and 10 supported."),
      std::string::npos);

  testing::internal::CaptureStderr();
  EXPECT_FALSE(vx::LoadTexture(Write("img/broken.dds", Bytes(200, 1)), texture, false, false));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(texture, 77u);
}

TEST_F(Textures, AnyFormatProbesBitmapsFirstAndOtherExtensionsWhole) {
  // The two files differ in size so that the registered size tells which one was picked: 3 x 2
  // means the bitmap, although b.tga is asked for.
  Write("textures/a/b.tga", MakeTGA({2, 24, 4, 4}, Pattern));
  Write("textures/a/b.bmp", MakeBMP({3, 2}, Pattern));
  uint32_t texture = 0;
  ASSERT_TRUE(
      vx::LoadTextureAnyFormat(base.string() + "/", "textures/a/b.tga", texture, false, false));
  ExpectRegistered(texture, 3, 2);

  // x.png is probed as x.png.bmp ... x.png.jpg.
  texture = 5;
  EXPECT_FALSE(
      vx::LoadTextureAnyFormat(base.string() + "/", "textures/a/x.png", texture, false, false));
  // Unlike LoadTexture, a failed probe resets the output to 0.
  EXPECT_EQ(texture, 0u);
  Write("textures/a/x.png.jpg", MakeJPEG(8, 4, false, false, Pattern));
  ASSERT_TRUE(
      vx::LoadTextureAnyFormat(base.string() + "/", "textures/a/x.png", texture, false, false));
  ExpectRegistered(texture, 8, 4);
}

// ---- game-relative lookup ----------------------------------------------------------

TEST_F(Textures, GameTexturesAreFoundOnceAndCached) {
  // The file lies below Main, while the lookups name it relative to that game folder.
  Write("Main/textures/base/wall.tga", MakeTGA({2, 32, 4, 2}, Pattern));
  vx::TextureCacheMap cache;
  const uint32_t wall = vx::LoadGameTexture(cache, "textures/base/wall.tga", false, false);
  ASSERT_NE(wall, 0u);
  ExpectRegistered(wall, 4, 2);
  const int32_t loads = vx::TextureState().loadCount;
  // A missing extension, backslashes and other letter case must all lead to the same cache entry,
  // so the unchanged load count proves that no file was read again.
  EXPECT_EQ(vx::LoadGameTexture(cache, "textures/base/wall", false, false), wall);
  EXPECT_EQ(vx::LoadGameTexture(cache, "Textures\\Base\\WALL.TGA", false, false), wall);
  EXPECT_EQ(vx::TextureState().loadCount, loads);

  // In the folder where the file was found, a bitmap of the same name wins.
  Write("Main/textures/base/floor.jpg", MakeJPEG(8, 8, false, false, Pattern));
  Write("Main/textures/base/floor.bmp", MakeBMP({2, 2}, Pattern));
  const uint32_t floor = vx::LoadGameTexture(cache, "textures/base/floor", false, false);
  ExpectRegistered(floor, 2, 2);
}

TEST_F(Textures, MissingAndBrokenGameTexturesGiveZeroAndAreRetried) {
  vx::TextureCacheMap cache;
  EXPECT_EQ(vx::LoadGameTexture(cache, "textures/base/none.tga", false, false), 0u);
  // The message shows the name after normalising: backslashes for slashes and the extension
  // removed.
  EXPECT_TRUE(LogHas("   Couldn`t Load: textures\\base\\none")) << Log();
  EXPECT_EQ(vx::LoadGameTexture(cache, "", false, false), 0u);

  // Ten bytes cannot hold a whole TGA header, so the file is found but cannot be read.
  Write("Main/textures/base/bad.tga", Bytes(10, 0));
  EXPECT_EQ(vx::LoadGameTexture(cache, "textures/base/bad", false, false), 0u);
  Write("Main/textures/base/bad.tga", MakeTGA({2, 24, 2, 2}, Pattern));
  // The same cache is used as for the failed attempt, so this would return 0 if failures were
  // remembered.
  EXPECT_NE(vx::LoadGameTexture(cache, "textures/base/bad", false, false), 0u);
}

}  // namespace
