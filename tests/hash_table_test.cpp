// Tests of the string-keyed integer hash table: the key hash, exact key
// matching, replacing values and the errors for missing and empty keys.
#include "engine/materials/hash_table.h"

#include <gtest/gtest.h>

#include <string>

namespace vx {
namespace {

TEST(HashTableTest, HashOfKnownKeys) {
  struct Case {
    std::string key;
    uint32_t hash;
  };
  const Case cases[] = {
      {"a", 0x23456761u},    {"ab", 0x34567672u},
      {"abc", 0x456767C3u},                         // high nibble OR-ed back into the low bits
      {"\xFF", 0x234567FFu},                        // bytes are unsigned
      {"Sky", 0x45677C69u},  {"sky", 0x45677C69u},  // same hash, so the key alone tells them apart
  };
  for (const Case& c : cases) EXPECT_EQ(THash::HashOf(c.key), c.hash) << c.key;
}

TEST(HashTableTest, SetReplacesTheValueOfAnExistingKey) {
  TIntegerHash table;
  table.Set("sky", 2);
  table.Set("sky", 0x8000000);
  EXPECT_EQ(table.Count(), 1);
  EXPECT_EQ(table.Get("sky"), 0x8000000);
}

TEST(HashTableTest, KeysAreCaseSensitive) {
  TIntegerHash table;
  table.Set("Sky", 1);
  EXPECT_TRUE(table.Exists("Sky"));
  EXPECT_FALSE(table.Exists("sky"));
  table.Set("sky", -7);
  EXPECT_EQ(table.Count(), 2);
  EXPECT_EQ(table.Get("Sky"), 1);
  EXPECT_EQ(table.Get("sky"), -7);
}

TEST(HashTableTest, ManyKeysKeepTheirOwnValues) {
  // Far more keys than buckets, so every bucket holds several records.
  TIntegerHash table;
  const int count = 1000;
  for (int i = 0; i < count; ++i) table.Set("textures/t" + std::to_string(i), i * 3 - 500);
  table.Set("textures/t0", INT32_MIN);
  table.Set("textures/t999", INT32_MAX);
  EXPECT_EQ(table.Count(), count);
  EXPECT_EQ(table.Get("textures/t0"), INT32_MIN);
  EXPECT_EQ(table.Get("textures/t999"), INT32_MAX);
  for (int i = 1; i < count - 1; ++i) {
    ASSERT_EQ(table.Get("textures/t" + std::to_string(i)), i * 3 - 500) << i;
  }
  EXPECT_FALSE(table.Exists("textures/t1000"));
}

TEST(HashTableTest, MissingKeyRaisesFindErrorNamingTheKey) {
  TIntegerHash table;
  table.Set("present", 1);
  EXPECT_FALSE(table.Exists("absent"));
  try {
    table.Get("absent");
    FAIL() << "no exception";
  } catch (const EHashFindError& e) {
    EXPECT_STREQ(e.what(), "Key \"absent\" not found");
  }
}

TEST(HashTableTest, EmptyKeyIsRefusedByEveryOperation) {
  TIntegerHash table;
  const auto expectInvalid = [](auto operation) {
    try {
      operation();
      ADD_FAILURE() << "no exception";
    } catch (const EHashInvalidKeyError& e) {
      EXPECT_STREQ(e.what(), "Key cannot be an empty string");
    }
  };
  expectInvalid([&] { table.Exists(""); });
  expectInvalid([&] { table.Get(""); });
  expectInvalid([&] { table.Set("", 1); });
  EXPECT_EQ(table.Count(), 0);
  // Both errors are caught as the family's base class.
  EXPECT_THROW(table.Get(""), EHashError);
  EXPECT_THROW(table.Get("x"), EHashError);
}

}  // namespace
}  // namespace vx
