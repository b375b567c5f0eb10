// String-keyed hash tables: see hash_table.h.
#include "engine/materials/hash_table.h"

namespace vx {

// ---- THash -----------------------------------------------------------------

THash::THash() : buckets_(size_t{1} << kBits) {}

// The low seven bits pick the bucket: "a" gives 0x23456700 + 0x61, the high nibble ORs in 0x20,
// which is already set, so the hash is 0x23456761 and the bucket 97.
uint32_t THash::HashOf(std::string_view key) {
  uint32_t h = 0x12345670u;
  for (const char ch : key) {
    // The cast keeps bytes above 127 positive, so the hash is the same whether char is signed or
    // not.
    h = (h << 4) + static_cast<unsigned char>(ch);
    const uint32_t g = h & 0xF0000000u;
    if (g != 0) h |= (g >> 24) | g;
  }
  return h;
}

void THash::CheckKey(std::string_view key) {
  if (key.empty()) throw EHashInvalidKeyError("Key cannot be an empty string");
}

int32_t THash::FindItem(std::string_view key) const {
  CheckKey(key);
  // The stored hash is not compared: buckets are short and the key decides.
  for (const THashRecord& record : buckets_[HashOf(key) & kBucketMask]) {
    if (record.key == key) return record.itemIndex;
  }
  return -1;
}

int32_t THash::AddItem(std::string_view key) {
  CheckKey(key);
  const uint32_t hash = HashOf(key);
  // The first key gets -1 + 1 = 0. The derived storage must grow before the next add, or two keys
  // would share an index.
  const int32_t itemIndex = HighestItemIndex() + 1;
  buckets_[hash & kBucketMask].push_back({hash, itemIndex, std::string(key)});
  return itemIndex;
}

bool THash::Exists(std::string_view key) const { return FindItem(key) >= 0; }

int THash::Count() const {
  size_t count = 0;
  for (const auto& bucket : buckets_) count += bucket.size();
  return static_cast<int>(count);
}

// ---- TIntegerHash ----------------------------------------------------------

int32_t TIntegerHash::Get(std::string_view key) const {
  const int32_t item = FindItem(key);
  if (item < 0) throw EHashFindError("Key \"" + std::string(key) + "\" not found");
  return values_[item];
}

void TIntegerHash::Set(std::string_view key, int32_t value) {
  int32_t item = FindItem(key);
  if (item < 0) {
    item = AddItem(key);
    // Adding the slot also moves HighestItemIndex on for the next new key.
    values_.resize(static_cast<size_t>(item) + 1);
  }
  values_[item] = value;
}

}  // namespace vx
