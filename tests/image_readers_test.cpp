// Tests of the image readers: every variant decoded from a fixture built
// in memory, checked pixel by pixel against the picture it was made from,
// and a table of broken files that must give the exact message and no crash.
#include "engine/materials/image_readers.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/image_fixtures.h"

namespace {

using namespace imgtest;

// ---- reader choice and messages ------------------------------------------------

TEST(ImageTypes, ChosenByTheLastFourCharactersIgnoringCase) {
  // The mixed case of ".Jpg" here and the folder in the next name show that neither case nor path
  // affects the choice.
  EXPECT_EQ(vx::ImageTypeFromName("X.Jpg"), vx::ImageType::JPEG);
  EXPECT_EQ(vx::ImageTypeFromName("a/b.TGA"), vx::ImageType::TGA);
  EXPECT_EQ(vx::ImageTypeFromName("c.bmp"), vx::ImageType::BMP);
  EXPECT_EQ(vx::ImageTypeFromName("d.dDs"), vx::ImageType::DDS);
  // The last four characters are "jpeg" without a dot, which is not the ".jpg" suffix, so the
  // longer spelling is not recognised.
  EXPECT_EQ(vx::ImageTypeFromName("x.jpeg"), vx::ImageType::Unknown);
  EXPECT_EQ(vx::ImageTypeFromName("x.png"), vx::ImageType::Unknown);
  // Three characters are fewer than any suffix, so the comparison must cope with a name shorter
  // than four characters.
  EXPECT_EQ(vx::ImageTypeFromName("tga"), vx::ImageType::Unknown);
}

// The texts are compared whole, down to the two spaces before the dash in the TGA message and the
// "BMP Unit" caption that JPEG shares with BMP.
TEST(ImageTypes, MissingFileMessages) {
  const auto tga = vx::MissingFileError(vx::ImageType::TGA, "gfx\\console.tga");
  EXPECT_EQ(tga.caption, "TGA Texture");
  EXPECT_EQ(tga.text, "File not found  - gfx\\console.tga");
  const auto bmp = vx::MissingFileError(vx::ImageType::BMP, "a.bmp");
  EXPECT_EQ(bmp.caption, "BMP Unit");
  EXPECT_EQ(bmp.text, "Error opening a.bmp");
  const auto jpg = vx::MissingFileError(vx::ImageType::JPEG, "a.jpg");
  EXPECT_EQ(jpg.caption, "BMP Unit");
  EXPECT_EQ(jpg.text, "Couldn't load JPG - \"a.jpg\"");
  // A missing DDS file gives no caption and no text. The DDS rows of the broken-file table expect
  // the same silence.
  const auto dds = vx::MissingFileError(vx::ImageType::DDS, "a.dds");
  EXPECT_TRUE(dds.caption.empty() && dds.text.empty());
}

// ---- TGA -----------------------------------------------------------------------

struct TGACase {
  const char* label;
  TGASpec layout;
};

// gtest finds this overload by argument type and prints the label when a case fails, instead of a
// dump of the struct's bytes.
void PrintTo(const TGACase& c, std::ostream* os) { *os << c.label; }

class TGAVariants : public testing::TestWithParam<TGACase> {};

// With the default 5 x 3 size a row of Runs holds three equal pixels and two single ones, so the
// type 10 files store it as a run packet 0x82 and a raw packet 0x01. The same picture is expected
// whatever the row order, packing or id field of the file.
TEST_P(TGAVariants, DecodeBottomRowFirstWithTheirColours) {
  const TGASpec& layout = GetParam().layout;
  vx::DecodedImage image;
  vx::ImageError error;
  ASSERT_TRUE(vx::ReadTGA(MakeTGA(layout, Runs), "t.tga", image, error)) << error.text;
  EXPECT_EQ(image.format, layout.depth == 32 ? vx::ImageFormat::RGBA : vx::ImageFormat::RGB);
  // Decoded rows are packed without padding: 5 x 3 gives 60 bytes at 32 bits and 45 at 24. This
  // has to be an ASSERT before ExpectPicture, because PixelAt indexes the vector without a bounds
  // check.
  ASSERT_EQ(image.pixels.size(), size_t{layout.width} * layout.height * layout.depth / 8);
  ExpectPicture(image, layout.width, layout.height, Runs, layout.depth == 32);
}

// The braces fill TGASpec by position: type, depth, width, height, idLength, topFirst. Reordering
// its members would change these cases without an error. In the 300-pixel rows, columns 150 to 299
// form a run of 150 that is split into packets of 128 and 22, and the 147 single pixels before it
// into raw packets of 128 and 19.
INSTANTIATE_TEST_SUITE_P(TGA, TGAVariants,
                         testing::Values(TGACase{"raw24", {2, 24}}, TGACase{"raw32", {2, 32}},
                                         TGACase{"rle24", {10, 24}}, TGACase{"rle32", {10, 32}},
                                         TGACase{"raw32WithId", {2, 32, 5, 3, 10}},
                                         TGACase{"rle24WithId", {10, 24, 5, 3, 10}},
                                         TGACase{"raw32TopFirst", {2, 32, 5, 3, 0, true}},
                                         TGACase{"rle24TopFirst", {10, 24, 5, 3, 0, true}},
                                         TGACase{"rleLongRuns", {10, 32, 300, 2}}),
                         [](const testing::TestParamInfo<TGACase>& p) {
                           // gtest uses the label as the end of the test's name, so labels may
                           // hold only letters, digits and underscores and must differ within the
                           // suite.
                           return std::string(p.param.label);
                         });

TEST(TGARunLength, PacketsAreCutAtTheImageAndAtTheEndOfTheData) {
  // 2 x 2, 24 bits: a run of three, then a raw packet of three that reaches
  // two pixels past the image.
  Bytes overrun = MakeTGA({10, 24, 2, 2}, Pattern);
  // Only the 18-byte header of the built file is kept; the packets are then written by hand so
  // that they can disagree with the size in it.
  overrun.resize(18);
  // The top bit of a packet byte marks a run and the low seven bits hold the count less one: 0x82
  // repeats one pixel three times, 0x02 announces three separate pixels.
  overrun.insert(overrun.end(), {0x82, 1, 2, 3, 0x02, 4, 5, 6, 7, 8, 9, 10, 11, 12});
  vx::DecodedImage image;
  vx::ImageError error;
  ASSERT_TRUE(vx::ReadTGA(overrun, "o.tga", image, error));
  // File pixels are blue first, so 1, 2, 3 comes out as 3, 2, 1. The run fills three of the four
  // pixels, 4, 5, 6 becomes the last, and bytes 7 to 12 are dropped.
  EXPECT_EQ(image.pixels, (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 6, 5, 4}));

  // Data ending after one run of two: the rest of the image stays black.
  Bytes shortData = overrun;
  shortData.resize(18);
  // 0x01 announces two pixels, which need six bytes, but two remain, so not even a partial pixel
  // may be written.
  shortData.insert(shortData.end(), {0x81, 1, 2, 3, 0x01, 4, 5});  // last packet cut short
  ASSERT_TRUE(vx::ReadTGA(shortData, "s.tga", image, error));
  // The image object still held the previous result, so the zeros also show that the second read
  // starts from cleared pixels; otherwise the last pixel could still be 6, 5, 4.
  EXPECT_EQ(image.pixels, (Bytes{3, 2, 1, 3, 2, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(TGARunLength, AClaimBeyondThePixelBudgetIsRefusedBeforeDecoding) {
  // 8192 x 8192 (256 MB as RGBA) in run packets of 128 that truly cover it:
  // 2 MB of data, refused on its size alone.
  Bytes huge = MakeTGA({10, 32, 1, 1}, Pattern);
  huge.resize(18);
  // Width and height are stored low byte first: 0x00, 0x20 is 0x2000, or 8192.
  huge[12] = 0x00, huge[13] = 0x20, huge[14] = 0x00, huge[15] = 0x20;
  // 0xFF is a run of 128 pixels, so 524,288 packets of five bytes cover the image exactly. With no
  // shortage of data, a refusal can't be put down to a truncated file.
  for (size_t i = 0; i < 8192u * 8192u / 128u; ++i) huge.insert(huge.end(), {0xFF, 1, 2, 3, 4});
  vx::DecodedImage image;
  vx::ImageError error;
  EXPECT_FALSE(vx::ReadTGA(huge, "huge.tga", image, error));
  EXPECT_TRUE(image.pixels.empty());
  EXPECT_FALSE(error.text.empty());
  // The budget, not the side limit, refuses it; the driver's side limit
  // refuses a smaller image.
  EXPECT_FALSE(vx::ImageSizeAllowed(8192, 8192, vx::kMaxImageSide));
  // 4096 x 4096 is 64 MB as RGBA and passes, so the budget lies between that and the 256 MB
  // refused above.
  EXPECT_TRUE(vx::ImageSizeAllowed(4096, 4096, vx::kMaxImageSide));
  // Only 4096 pixels in all, yet refused, because the third argument limits each side separately.
  EXPECT_FALSE(vx::ImageSizeAllowed(4096, 1, 2048));
}

// ---- BMP -----------------------------------------------------------------------

TEST(BMPReader, DecodesPaddedRowsBottomUpAndTopDown) {
  // The braces fill BMPSpec by position: width, height, gap, bitCount, coloursUsed, cut. A gap of
  // 6 puts the pixels at byte 60, so a reader that assumed 54 would start in the 0xEE filler. In
  // the last case a row is 9 bytes plus 3 of padding, and losing one byte costs padding only, so
  // the file must still load.
  const BMPSpec layouts[] = {
      {5, 3},               // rows of 15 bytes padded to 16
      {4, 2},               // rows already a multiple of four
      {5, -3},              // stored top first
      {3, 2, 6},            // pixel data further on than the headers end
      {3, 2, 0, 24, 0, 1},  // the last row's padding missing
  };
  for (const BMPSpec& layout : layouts) {
    SCOPED_TRACE(testing::Message()
                 << layout.width << " x " << layout.height << " gap " << layout.gap);
    vx::DecodedImage image;
    vx::ImageError error;
    ASSERT_TRUE(vx::ReadBMP(MakeBMP(layout, Pattern), "b.bmp", image, error)) << error.text;
    EXPECT_EQ(image.format, vx::ImageFormat::RGB);
    // A negative height is only a mark for the row order in the file; the decoded image reports
    // the positive number and still holds the bottom row first.
    ExpectPicture(image, layout.width, layout.height < 0 ? -layout.height : layout.height, Pattern,
                  false);
  }
}

// ---- JPEG ----------------------------------------------------------------------

TEST(JPEGReader, DecodesColourGreyAndProgressiveBottomRowFirst) {
  struct Case {
    const char* label;
    bool grey;
    bool progressive;
  };
  // Greyscale and progressive coding are independent choices in a JPEG, so the four combinations
  // are each decoded.
  for (const Case& c : {Case{"baseline", false, false}, Case{"progressive", false, true},
                        Case{"grey", true, false}, Case{"greyProgressive", true, true}}) {
    SCOPED_TRACE(c.label);
    vx::DecodedImage image;
    vx::ImageError error;
    ASSERT_TRUE(
        vx::ReadJPEG(MakeJPEG(16, 32, c.grey, c.progressive, Bands), "j.jpg", image, error));
    // JPEG files decode to four channels even when the source is grey, unlike 24-bit TGA and BMP,
    // which stay RGB.
    EXPECT_EQ(image.format, vx::ImageFormat::RGBA);
    ASSERT_EQ(image.width, 16u);
    ASSERT_EQ(image.height, 32u);
    // The middle of each band, away from the edges where the transform rings.
    for (uint32_t band = 0; band < 4; ++band) {
      // Turns a row counted from the top into one counted from the bottom: band 0 is sampled at y
      // = 4, which is row 27, and band 3 at y = 28, which is row 3.
      const uint32_t row = 31 - (band * 8 + 4);
      Rgba want = Bands(0, band * 8);
      // MakeJPEG stores just the red channel of a grey picture, so the bands become 255, 0, 0 and
      // 128 rather than the brightness of their colours.
      if (c.grey) want[1] = want[2] = want[0];
      const Rgba got = PixelAt(image, 7, row);
      // JPEG is lossy even at quality 100, because of rounding in the colour conversion and the
      // transform, so a small difference is allowed.
      for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(got[k], want[k], 6) << "band " << band << " channel " << k;
      EXPECT_EQ(got[3], 255);
      if (c.grey) {
        // The tolerance above would accept slightly tinted greys; here the three channels must be
        // identical.
        EXPECT_TRUE(got[0] == got[1] && got[1] == got[2]);
      }
    }
  }
}

// ---- DDS -----------------------------------------------------------------------

TEST(DDSReader, CompressedBlocksAreFlippedWholeAndInside) {
  struct Case {
    vx::DDSFormat format;
    const char* fourCC;
  };
  for (const Case& c : {Case{vx::DDSFormat::DXT1, "DXT1"}, Case{vx::DDSFormat::DXT3, "DXT3"},
                        Case{vx::DDSFormat::DXT5, "DXT5"}}) {
    SCOPED_TRACE(c.fourCC);
    // 8 x 8 with its full chain: 8 x 8, 4 x 4, 2 x 2, 1 x 1.
    const Bytes payload = MakeDXTChain8(c.format);
    // The third 4 is the mipmap count, matching the four levels in the payload.
    DDSSpec layout{8, 8, 4, 0x4, c.fourCC};
    vx::DecodedImage image;
    vx::ImageError error;
    ASSERT_TRUE(vx::ReadDDS(MakeDDS(layout, payload), "d.dds", image, error));
    EXPECT_EQ(image.format, vx::ImageFormat::DDS);
    // Compares addresses: the image points at the shared table row for its format and does not
    // carry a copy.
    ASSERT_EQ(image.ddsFormat, &vx::DDSFormatRow(c.format));
    EXPECT_FALSE(image.ddsDecompressed);
    ASSERT_EQ(image.levels.size(), 4u);
    EXPECT_EQ(image.levels[2].width, 2u);
    // 8 x 8 pixels make four blocks, while the 1 x 1 level below still takes a whole block. These
    // checks must come before DecompressDDS, after which the level sizes count RGBA bytes.
    EXPECT_EQ(image.levels[0].size, 4u * image.ddsFormat->blockBytes);
    EXPECT_EQ(image.levels[3].size, image.ddsFormat->blockBytes);

    // Decoding the flipped blocks must give each level upside down.
    vx::DDSFormat format = c.format;
    vx::DecompressDDS(image);
    ASSERT_TRUE(image.ddsDecompressed);
    // In the 2 x 2 level the picture uses only the first two rows of its block, so the flip must
    // swap those two; turning round all four would bring the unused rows into view.
    for (const vx::ImageLevel& level : image.levels) {
      SCOPED_TRACE(testing::Message() << "level " << level.width);
      // ExpectPicture checks one image starting at offset 0, so each level is copied out into an
      // image of its own. The copy relies on offset and size having been updated for the
      // decompressed pixels.
      vx::DecodedImage view;
      view.width = level.width;
      view.height = level.height;
      view.format = vx::ImageFormat::RGBA;
      view.pixels.assign(image.pixels.begin() + level.offset,
                         image.pixels.begin() + level.offset + level.size);
      ExpectPicture(
          view, level.width, level.height,
          [&](uint32_t x, uint32_t y) { return DXTPicture(format, x, y); }, true);
    }
  }
}

TEST(DDSReader, HeightsThatSplitBlocksAreDecodedUpright) {
  // 4 x 6: its rows cannot be turned round block by block.
  const Bytes level0 = MakeDXTLevel(vx::DDSFormat::DXT1, 4, 6);
  vx::DecodedImage image;
  vx::ImageError error;
  // Six rows fill one block row and half of the next. Upside down, the image would have to start
  // in the middle of a block, so the reader must deliver plain pixels at once, without a call to
  // DecompressDDS here.
  ASSERT_TRUE(vx::ReadDDS(MakeDDS({4, 6}, level0), "d.dds", image, error));
  ASSERT_TRUE(image.ddsDecompressed);
  ASSERT_EQ(image.levels.size(), 1u);
  // The pixels already hold four channels, and with a single level they start at offset 0, so the
  // image can be checked directly, without a copy per level.
  image.format = vx::ImageFormat::RGBA;
  ExpectPicture(
      image, 4, 6, [](uint32_t x, uint32_t y) { return DXTPicture(vx::DDSFormat::DXT1, x, y); },
      true);
}

TEST(DDSReader, UncompressedLevelsAreFlippedRowByRow) {
  // BGRA8, 4 x 2 with its chain of three levels; each pixel's bytes name its
  // level, column and stored row.
  Bytes payload;
  // The sides go 4 x 2, 2 x 1, 1 x 1, which gives 32, 8 and 4 bytes.
  for (uint8_t level = 0, w = 4, h = 2; level < 3; ++level, w = (w + 1) / 2, h = (h + 1) / 2)
    for (uint8_t y = 0; y < h; ++y)
      for (uint8_t x = 0; x < w; ++x) payload.insert(payload.end(), {level, x, y, 0xA0});
  // MakeDDS copies four bytes from fourCC whatever the format, so the string needs at least four
  // even when no code is used. The masks are in the order red, green, blue, alpha.
  DDSSpec layout{4, 2, 3, 0x41, "\0\0\0\0", 32, {0xff0000, 0xff00, 0xff, 0xff000000}};
  vx::DecodedImage image;
  vx::ImageError error;
  ASSERT_TRUE(vx::ReadDDS(MakeDDS(layout, payload), "d.dds", image, error));
  ASSERT_EQ(image.ddsFormat, &vx::DDSFormatRow(vx::DDSFormat::BGRA8));
  ASSERT_EQ(image.levels.size(), 3u);
  const Bytes level0(image.pixels.begin(), image.pixels.begin() + 32);
  // The third byte of each pixel is its stored row, so the row marked 1 must come first, with the
  // bytes inside each pixel untouched.
  EXPECT_EQ(level0, (Bytes{0, 0, 1, 0xA0, 0, 1, 1, 0xA0, 0, 2, 1, 0xA0, 0, 3, 1, 0xA0,
                           0, 0, 0, 0xA0, 0, 1, 0, 0xA0, 0, 2, 0, 0xA0, 0, 3, 0, 0xA0}));
  // The smaller levels have one row each, so flipping leaves them as stored.
  EXPECT_EQ(Bytes(image.pixels.begin() + 32, image.pixels.end()),
            (Bytes{1, 0, 0, 0xA0, 1, 1, 0, 0xA0, 2, 0, 0, 0xA0}));

  // BGR565 keeps its 16-bit values in file order; rows swap.
  DDSSpec spec565{1, 2, 0, 0x40, "\0\0\0\0", 16, {0xf800, 0x7e0, 0x1f, 0}};
  // Two pixels, one above the other: 0xF800 and then 0x001F, each low byte first. The flip must
  // move whole two-byte values; reversing single bytes would give 0x1F00 first.
  ASSERT_TRUE(vx::ReadDDS(MakeDDS(spec565, {0x00, 0xF8, 0x1F, 0x00}), "d.dds", image, error));
  ASSERT_EQ(image.ddsFormat, &vx::DDSFormatRow(vx::DDSFormat::BGR565));
  EXPECT_EQ(image.pixels, (Bytes{0x1F, 0x00, 0x00, 0xF8}));
}

TEST(DDSReader, PaletteImagesAreExpandedThroughTheirPitch) {
  // INDEX8, 3 x 2 with rows 4 bytes apart, then its 2 x 1 and 1 x 1 levels.
  Bytes payload(1024, 0);
  // Entry i is {i, 255 - i, 7, 9}, so each index gives a different colour, and the 9 shows that
  // alpha comes from the table and is not set to 255.
  for (int i = 0; i < 256; ++i) {
    payload[i * 4 + 0] = static_cast<uint8_t>(i);
    payload[i * 4 + 1] = static_cast<uint8_t>(255 - i);
    payload[i * 4 + 2] = 7;
    payload[i * 4 + 3] = 9;
  }
  payload.insert(payload.end(), {10, 11, 12, 0xEE, 20, 21, 22, 0xEE});  // level 0, padded rows
  payload.insert(payload.end(), {30, 31});                              // 2 x 1
  payload.insert(payload.end(), {40});                                  // 1 x 1
  // The final 4 is the pitch. Reading the base level as tight rows of three would take the 0xEE
  // padding for an index and shift the second row. The smaller levels are stored without padding.
  DDSSpec layout{3, 2, 3, 0x20, "\0\0\0\0", 8, {}, 4};
  vx::DecodedImage image;
  vx::ImageError error;
  ASSERT_TRUE(vx::ReadDDS(MakeDDS(layout, payload), "p.dds", image, error));
  // The format row still says INDEX8 although the pixels now hold four bytes each, so it tells
  // what the file was, not the size of a decoded pixel.
  ASSERT_EQ(image.ddsFormat, &vx::DDSFormatRow(vx::DDSFormat::INDEX8));
  ASSERT_EQ(image.levels.size(), 3u);
  const auto entry = [](uint8_t i) { return Bytes{i, static_cast<uint8_t>(255 - i), 7, 9}; };
  Bytes want;
  // Indexes in the expected order: the second stored row of level 0, then the first, then the 2 x
  // 1 and 1 x 1 levels. The width 3 halves to 2, rounding up.
  for (uint8_t i : {20, 21, 22, 10, 11, 12, 30, 31, 40}) {
    const Bytes e = entry(i);
    want.insert(want.end(), e.begin(), e.end());
  }
  EXPECT_EQ(image.pixels, want);
}

TEST(DDSReader, MipmapCountBeyondTheChainIsIgnored) {
  const Bytes payload = MakeDXTLevel(vx::DDSFormat::DXT1, 4, 4);
  Bytes extended = payload;
  // Adds the 2 x 2 and 1 x 1 levels, one block each. Halving 1 gives 0, which ends the loop.
  for (uint32_t side = 2; side >= 1; side /= 2) {
    const Bytes level = MakeDXTLevel(vx::DDSFormat::DXT1, side, side);
    extended.insert(extended.end(), level.begin(), level.end());
  }
  vx::DecodedImage image;
  vx::ImageError error;
  // The header claims 12 levels, but 4 x 4 reaches 1 x 1 after three. The surplus is ignored
  // rather than treated as missing data.
  ASSERT_TRUE(vx::ReadDDS(MakeDDS({4, 4, 12}, extended), "d.dds", image, error));
  EXPECT_EQ(image.levels.size(), 3u);
  // Without the mipmap-count flag only the base level is read.
  ASSERT_TRUE(vx::ReadDDS(MakeDDS({4, 4, 0}, payload), "d.dds", image, error));
  EXPECT_EQ(image.levels.size(), 1u);
}

// ---- broken files --------------------------------------------------------------

struct BrokenCase {
  const char* label;
  vx::ImageType type;
  Bytes bytes;
  std::string caption;
  std::string text;
};

// Takes the file by value, so the shared fixture it was made from stays intact for the next case.
// at() throws on an offset outside the file, which exposes a mistake in the table.
Bytes Edited(Bytes bytes, size_t at, std::initializer_list<uint8_t> values) {
  for (uint8_t v : values) bytes.at(at++) = v;
  return bytes;
}

// Meant for a size below the current one; a larger size would append zero bytes instead.
Bytes Cut(Bytes bytes, size_t size) {
  bytes.resize(size);
  return bytes;
}

// The frame header of a baseline or progressive JPEG: its height and width.
Bytes WithJPEGSize(Bytes jpeg, uint16_t width, uint16_t height) {
  // The bound keeps i + 8 inside the file. After the two marker bytes come two of length and one
  // of precision, then height and width, high byte first: 20000 is written as 0x4E, 0x20. Only the
  // first match is changed, and without one the file is returned as it was.
  for (size_t i = 0; i + 9 < jpeg.size(); ++i) {
    if (jpeg[i] == 0xFF && (jpeg[i + 1] == 0xC0 || jpeg[i + 1] == 0xC2)) {
      jpeg[i + 5] = static_cast<uint8_t>(height >> 8);
      jpeg[i + 6] = static_cast<uint8_t>(height);
      jpeg[i + 7] = static_cast<uint8_t>(width >> 8);
      jpeg[i + 8] = static_cast<uint8_t>(width);
      break;
    }
  }
  return jpeg;
}

// Most rows take a valid file and spoil one thing, so the message can be traced to that fault. The
// valid files are built once here and copied by Edited and Cut.
std::vector<BrokenCase> BrokenCases() {
  const Bytes tga = MakeTGA({2, 24, 4, 4}, Pattern);
  const Bytes rle = MakeTGA({10, 32, 4, 4}, Pattern);
  // The default 5 x 3 file has rows of 15 pixel bytes and one of padding. bmpPixelsCut therefore
  // removes four bytes: a single one would cost padding only, which the reader accepts.
  const Bytes bmp = MakeBMP({}, Pattern);
  const Bytes jpeg = MakeJPEG(16, 16, false, false, Pattern);
  const Bytes progressive = MakeJPEG(16, 16, false, true, Pattern);
  const Bytes dxt = MakeDDS({8, 8, 4}, MakeDXTLevel(vx::DDSFormat::DXT1, 8, 8));  // levels missing
  // A valid 2 x 2 image of exactly 16 pixel bytes, so that losing one byte is already too short
  // for its base level.
  const Bytes bgra =
      MakeDDS({2, 2, 0, 0x41, "\0\0\0\0", 32, {0xff0000, 0xff00, 0xff, 0xff000000}}, Bytes(16, 1));
  const std::string tgaRead = "Couldn't read file \"x.tga\".";
  const std::string jpgFail = "Couldn't load JPG - \"x.jpg\"";
  using T = vx::ImageType;
  // Edited's offsets are those the builders write. TGA: 0 id length, 1 colour map, 2 type, 12
  // width, 16 depth. BMP: 18 width, 22 height, 28 bit count, 46 colours used. DDS: 9 is the second
  // flag byte, 12 height, 16 width. Values are low byte first, so 0xfb, 0xff, 0xff, 0xff is a
  // width of -5 and {0, 0, 1, 0} claims 65,536 palette colours.
  return {
      {"tgaEmpty", T::TGA, {}, "TGA File Error", tgaRead},
      {"tgaHeaderCut", T::TGA, Cut(tga, 10), "TGA File Error", tgaRead},
      {"tgaPixelsCut", T::TGA, Cut(tga, tga.size() - 1), "TGA File Error", tgaRead},
      {"tgaIdPastEnd", T::TGA, Edited(Cut(tga, 18), 0, {200}), "TGA File Error", tgaRead},
      {"tgaZeroWidth", T::TGA, Edited(tga, 12, {0, 0}), "TGA File Error", tgaRead},
      // 16000 x 16000 is allowed, but no data this short can fill it.
      {"tgaRleHuge", T::TGA, Edited(rle, 12, {0x80, 0x3e, 0x80, 0x3e}), "TGA File Error", tgaRead},
      {"tgaRawHuge", T::TGA, Edited(tga, 12, {0x80, 0x3e, 0x80, 0x3e}), "TGA File Error", tgaRead},
      {"tgaWiderThanAllowed", T::TGA, Edited(rle, 12, {0xff, 0xff}), "TGA File Error", tgaRead},
      {"tgaType1", T::TGA, Edited(tga, 2, {1}), "TGA File Error",
       "Couldn't load \"x.tga\". Only TGA type 2 and 10 supported.\r\rTGA Type: 1"},
      {"tgaColourMap", T::TGA, Edited(tga, 1, {1}), "TGA File Error",
       "Couldn't load \"x.tga\". Colormapped TGA files not supported."},
      {"tga16Bit", T::TGA, Edited(tga, 16, {16}), "TGA File Error",
       "Couldn't load \"x.tga\". Only 24 and 32 bit TGA files supported.\r\rColour Depth: 16"},
      {"tga8Bit", T::TGA, Edited(tga, 16, {8}), "TGA File Error",
       "Couldn't load \"x.tga\". Only 24 and 32 bit TGA files supported.\r\rColour Depth: 8"},
      {"bmpGarbage", T::BMP, Bytes(80, 0x5A), "BMP Unit", "Error reading bitmap data"},
      {"bmpHeaderCut", T::BMP, Cut(bmp, 30), "BMP Unit", "Error reading bitmap data"},
      {"bmpPalettePastEnd", T::BMP, Edited(bmp, 46, {0, 0, 1, 0}), "BMP Unit",
       "Error reading palette"},
      {"bmpPixelsCut", T::BMP, Cut(bmp, bmp.size() - 4), "BMP Unit", "Error reading bitmap data"},
      {"bmp8Bit", T::BMP, Edited(bmp, 28, {8}), "BMP Unit", "Error reading bitmap data"},
      {"bmpCompressed", T::BMP, Edited(bmp, 30, {1}), "BMP Unit", "Error reading bitmap data"},
      {"bmpHugeWidth", T::BMP, Edited(bmp, 18, {0xff, 0xff, 0xff, 0x7f}), "BMP Unit",
       "Error reading bitmap data"},
      {"bmpNegativeWidth", T::BMP, Edited(bmp, 18, {0xfb, 0xff, 0xff, 0xff}), "BMP Unit",
       "Error reading bitmap data"},
      {"bmpMostNegativeHeight", T::BMP, Edited(bmp, 22, {0, 0, 0, 0x80}), "BMP Unit",
       "Error reading bitmap data"},
      {"jpegEmpty", T::JPEG, {}, "BMP Unit", jpgFail},
      {"jpegGarbage", T::JPEG, Bytes(300, 0x31), "BMP Unit", jpgFail},
      {"jpegHeaderCut", T::JPEG, Cut(jpeg, 100), "BMP Unit", jpgFail},
      {"jpegHuge", T::JPEG, WithJPEGSize(jpeg, 20000, 20000), "BMP Unit", jpgFail},
      {"jpegProgressiveHuge", T::JPEG, WithJPEGSize(progressive, 30000, 16), "BMP Unit", jpgFail},
      {"ddsGarbage", T::DDS, Bytes(200, 7), "", ""},
      {"ddsHeaderCut", T::DDS, Cut(dxt, 100), "", ""},
      {"ddsLevelsPastEnd", T::DDS, dxt, "", ""},
      {"ddsBaseLevelCut", T::DDS, Cut(bgra, bgra.size() - 1), "", ""},
      {"ddsNoPaletteTable", T::DDS, MakeDDS({2, 2, 0, 0x20, "\0\0\0\0", 8}, Bytes(100, 0)), "", ""},
      {"ddsUnknownFourCC", T::DDS, MakeDDS({4, 4, 0, 0x4, "ATI2"}, Bytes(16, 0)), "", ""},
      {"ddsHuge", T::DDS, Edited(bgra, 12, {0xff, 0xff, 0xff, 0xff}), "", ""},
      {"ddsZeroWidth", T::DDS, Edited(bgra, 16, {0, 0, 0, 0}), "", ""},
      {"ddsNoPixelFormatFlag", T::DDS, Edited(bgra, 9, {0}), "", ""},
  };
}

void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.label; }

class BrokenImages : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenImages, FailWithTheReadersMessage) {
  const BrokenCase& c = GetParam();
  // The expected texts in the table quote these names, so the two must be changed together.
  const char* name = c.type == vx::ImageType::TGA    ? "x.tga"
                     : c.type == vx::ImageType::BMP  ? "x.bmp"
                     : c.type == vx::ImageType::JPEG ? "x.jpg"
                                                     : "x.dds";
  vx::DecodedImage image;
  // A leftover width shows that a failed read resets the image; starting from 0, the check below
  // would pass even if the reader never touched it.
  image.width = 99;
  vx::ImageError error;
  EXPECT_FALSE(vx::ReadImage(c.type, c.bytes, name, image, error));
  EXPECT_EQ(error.caption, c.caption);
  EXPECT_EQ(error.text, c.text);
  EXPECT_EQ(image.width, 0u);
  EXPECT_TRUE(image.pixels.empty());
}

// gtest builds the table while registering tests, before any test body runs and even when a filter
// leaves this suite out, so the fixture builders must work outside a test.
INSTANTIATE_TEST_SUITE_P(Table, BrokenImages, testing::ValuesIn(BrokenCases()),
                         [](const testing::TestParamInfo<BrokenCase>& p) {
                           return std::string(p.param.label);
                         });

// ---- fuzz seeds ----------------------------------------------------------------

// Writes one small file of every variant as the fuzzer's starting corpus.
// Run on demand:
//   vexlar_tests --gtest_also_run_disabled_tests --gtest_filter=ImageFuzzSeeds.*
TEST(ImageFuzzSeeds, DISABLED_Write) {
  const std::filesystem::path folder =
      std::filesystem::path(VEXLAR_SOURCE_DIR) / "fuzz/corpus/image_readers";
  // Succeeds when the folder is already there, so the seeds can be written again over the old
  // ones.
  std::filesystem::create_directories(folder);
  const auto dxtChain = [](vx::DDSFormat format, const char* fourCC) {
    const Bytes payload = MakeDXTChain8(format);
    return MakeDDS({8, 8, 4, 0x4, fourCC}, payload);
  };
  // 1024 bytes of colour table, then enough indexes for the levels of the 3 x 2 seed: 8 bytes at a
  // pitch of 4, then 2 and 1.
  Bytes palette(1024 + 9 + 2 + 1, 3);
  const std::pair<const char*, Bytes> seeds[] = {
      {"raw24.tga", MakeTGA({2, 24, 3, 2}, Pattern)},
      {"rle32-top-first-id.tga", MakeTGA({10, 32, 5, 2, 4, true}, Runs)},
      {"padded.bmp", MakeBMP({3, 2}, Pattern)},
      {"top-down.bmp", MakeBMP({2, -2, 4}, Pattern)},
      {"baseline.jpg", MakeJPEG(8, 8, false, false, Pattern)},
      {"grey-progressive.jpg", MakeJPEG(8, 8, true, true, Pattern)},
      {"dxt1.dds", dxtChain(vx::DDSFormat::DXT1, "DXT1")},
      {"dxt3.dds", dxtChain(vx::DDSFormat::DXT3, "DXT3")},
      {"dxt5.dds", dxtChain(vx::DDSFormat::DXT5, "DXT5")},
      {"dxt1-4x6.dds", MakeDDS({4, 6}, MakeDXTLevel(vx::DDSFormat::DXT1, 4, 6))},
      {"bgra8.dds", MakeDDS({2, 2, 2, 0x41, "\0\0\0\0", 32, {0xff0000, 0xff00, 0xff, 0xff000000}},
                            Bytes(20, 9))},
      {"bgr8.dds",
       MakeDDS({3, 1, 0, 0x40, "\0\0\0\0", 24, {0xff0000, 0xff00, 0xff, 0}}, Bytes(9, 5))},
      {"bgr5a1.dds",
       MakeDDS({2, 1, 0, 0x41, "\0\0\0\0", 16, {0x7c00, 0x3e0, 0x1f, 0x8000}}, Bytes(4, 6))},
      {"bgr565.dds",
       MakeDDS({1, 2, 0, 0x40, "\0\0\0\0", 16, {0xf800, 0x7e0, 0x1f, 0}}, Bytes(4, 7))},
      {"index8.dds", MakeDDS({3, 2, 3, 0x20, "\0\0\0\0", 8, {}, 4}, palette)},
  };
  for (const auto& [name, bytes] : seeds) {
    // Binary mode matters on Windows, where a text stream would write each 0x0A byte as two bytes
    // and spoil the image.
    std::ofstream out(folder / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
}

}  // namespace
