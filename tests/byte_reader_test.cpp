// Tests of the loaders' byte reader: little-endian values at an offset and at
// the cursor, and that nothing past the end is ever read (zero or false, and
// the overrun flag), including offsets and counts that would overflow.
#include "engine/common/byte_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>

namespace vx {
namespace {

constexpr std::array<uint8_t, 10> kBytes = {0x01, 0x02, 0x03, 0x04, 0x00,
                                            0x00, 0x80, 0xBF, 'a',  'b'};

TEST(ByteReader, ReadsLittleEndianValuesAtOffsets) {
  const TByteReader in(kBytes);
  EXPECT_EQ(in.U8At(1), 0x02u);
  EXPECT_EQ(in.U16At(0), 0x0201u);
  EXPECT_EQ(in.U32At(0), 0x04030201u);
  EXPECT_EQ(in.I16At(6), static_cast<int16_t>(0xBF80));
  EXPECT_EQ(in.I32At(4), static_cast<int32_t>(0xBF800000u));
  EXPECT_EQ(in.F32At(4), -1.0f);
  EXPECT_FALSE(in.Overran());
}

TEST(ByteReader, ReadsPastTheEndGiveZeroAndFlagIt) {
  struct Case {
    const char* what;
    uint64_t offset;
  };
  for (const Case& c :
       {Case{"last bytes short", 8}, Case{"at the end", 10}, Case{"far past", 1u << 20},
        Case{"offset near the 64-bit top", std::numeric_limits<uint64_t>::max() - 1}}) {
    const TByteReader in(kBytes);
    EXPECT_EQ(in.U32At(c.offset), 0u) << c.what;
    EXPECT_TRUE(in.Overran()) << c.what;
  }
  const TByteReader in(kBytes);
  EXPECT_EQ(in.U16At(8), 0x6261u);  // the last two bytes still fit
  EXPECT_FALSE(in.Overran());
}

TEST(ByteReader, FitsHoldsForEveryCountAndSize) {
  const TByteReader in(kBytes);
  EXPECT_TRUE(in.Fits(0, 10));
  EXPECT_TRUE(in.Fits(10, 0));
  EXPECT_TRUE(in.Fits(2, 2, 4));
  EXPECT_FALSE(in.Fits(2, 3, 4));
  EXPECT_FALSE(in.Fits(11, 0));
  // A product that wraps in 64 bits must not pass.
  EXPECT_FALSE(in.Fits(0, uint64_t{1} << 62, 8));
  EXPECT_FALSE(in.Fits(0, std::numeric_limits<uint64_t>::max(), 2));
}

TEST(ByteReader, NamesStopAtTheFirstZeroOrTheFieldWidth) {
  constexpr std::array<uint8_t, 8> kNames = {'a', 'b', 0, 'x', 'c', 'd', 'e', 'f'};
  const TByteReader in(kNames);
  EXPECT_EQ(in.NameAt(0, 4), "ab");
  EXPECT_EQ(in.NameAt(4, 4), "cdef");  // no zero: the whole field
  EXPECT_FALSE(in.Overran());
  EXPECT_EQ(in.NameAt(6, 4), "");  // the field runs past the end
  EXPECT_TRUE(in.Overran());
}

TEST(ByteReader, CursorReadsMoveOnAndStopAtTheEnd) {
  TByteReader in(kBytes);
  uint32_t word = 0;
  uint16_t half = 0;
  ASSERT_TRUE(in.ReadU32(word));
  EXPECT_EQ(word, 0x04030201u);
  ASSERT_TRUE(in.Skip(4));
  EXPECT_EQ(in.Position(), 8u);
  EXPECT_FALSE(in.ReadU32(word));  // two bytes left: nothing read, cursor stays
  EXPECT_EQ(word, 0u);
  EXPECT_EQ(in.Position(), 8u);
  EXPECT_TRUE(in.Overran());
  ASSERT_TRUE(in.ReadU16(half));
  EXPECT_EQ(half, 0x6261u);
  EXPECT_EQ(in.Left(), 0u);
  EXPECT_FALSE(in.Skip(1));
  EXPECT_FALSE(in.Seek(11));
  EXPECT_TRUE(in.Seek(10));
}

TEST(ByteReader, CopiesRecordsOnlyWhenAllFit) {
  struct Pair {
    uint16_t a, b;
  };
  const TByteReader in(kBytes);
  std::array<Pair, 3> pairs{};
  ASSERT_TRUE(in.CopyAt(0, 2, pairs.data()));
  EXPECT_EQ(pairs[1].a, 0x0000u);
  EXPECT_EQ(pairs[1].b, 0xBF80u);
  pairs = {};
  EXPECT_FALSE(in.CopyAt(0, 3, pairs.data()));  // 12 bytes from 10
  EXPECT_EQ(pairs[0].a, 0u);
}

}  // namespace
}  // namespace vx
