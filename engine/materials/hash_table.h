// String-keyed hash tables: the shader keyword table and the texture caches.
//
// `THash` owns the keys: 128 fixed buckets (no growth, no rehashing; the
// tables hold a few hundred keys at most), each a list of records in
// insertion order, and it hands out item indexes into the value storage of a
// derived class. `TIntegerHash` keeps one signed 32-bit value per key.
//
// Keys are compared byte by byte, so "Sky" and "sky" are different keys;
// callers lower-case names for case-insensitive lookups. The empty key is
// refused by every operation with `EHashInvalidKeyError`. Nothing is ever
// removed, so item indexes are simply handed out in order.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vx {

class EHashError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// "Key \"<key>\" not found".
class EHashFindError : public EHashError {
 public:
  using EHashError::EHashError;
};

// "Key cannot be an empty string".
class EHashInvalidKeyError : public EHashError {
 public:
  using EHashError::EHashError;
};

struct THashRecord {
  uint32_t hash = 0;      // full hash of the key
  int32_t itemIndex = 0;  // slot of the value in the derived class's storage
  std::string key;
};

class THash {
 public:
  virtual ~THash() = default;
  THash(const THash&) = delete;
  THash& operator=(const THash&) = delete;

  bool Exists(std::string_view key) const;
  // Number of keys.
  int Count() const;

  // 0x12345670 shifted through the key's bytes, the high nibble OR-ed back
  // into the low bits (and, unlike the ELF hash, never cleared).
  static uint32_t HashOf(std::string_view key);

 protected:
  THash();

  // Item index of `key`, or -1 when it is missing.
  int32_t FindItem(std::string_view key) const;
  // Records `key` (which must be missing) and returns its new item index,
  // one past the highest index the derived storage uses.
  int32_t AddItem(std::string_view key);
  virtual int32_t HighestItemIndex() const = 0;

 private:
  static constexpr int kBits = 7;
  static constexpr uint32_t kBucketMask = (1u << kBits) - 1;

  static void CheckKey(std::string_view key);

  std::vector<std::vector<THashRecord>> buckets_;
};

class TIntegerHash final : public THash {
 public:
  TIntegerHash() = default;

  // The value of `key`; `EHashFindError` when it is missing.
  int32_t Get(std::string_view key) const;
  // Inserts `key` or replaces its value.
  void Set(std::string_view key, int32_t value);
  // Every value, in the order the keys were added.
  const std::vector<int32_t>& Values() const { return values_; }

 private:
  int32_t HighestItemIndex() const override { return static_cast<int32_t>(values_.size()) - 1; }

  std::vector<int32_t> values_;
};

}  // namespace vx
