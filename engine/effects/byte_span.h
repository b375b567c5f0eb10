// Bounded little-endian reads over a file held in memory, shared by the
// model readers of this folder. Every read states its offset and is checked
// by the caller with `Fits` first; the helpers themselves never look past
// the span they are given.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace vx::effects_detail {

using Bytes = std::span<const uint8_t>;

// True when `count` records of `size` bytes starting at `offset` lie inside
// `data` (no overflow for any 64-bit inputs that fit the file's 32-bit fields).
inline bool Fits(Bytes data, uint64_t offset, uint64_t count, uint64_t size) {
  if (offset > data.size()) return false;
  if (size != 0 && count > (data.size() - offset) / size) return false;
  return true;
}

template <typename T>
T ReadAt(Bytes data, size_t offset) {
  T value{};
  std::memcpy(&value, data.data() + offset, sizeof value);
  return value;
}

inline int32_t ReadI32(Bytes data, size_t offset) { return ReadAt<int32_t>(data, offset); }
inline uint32_t ReadU32(Bytes data, size_t offset) { return ReadAt<uint32_t>(data, offset); }
inline uint16_t ReadU16(Bytes data, size_t offset) { return ReadAt<uint16_t>(data, offset); }
inline int16_t ReadI16(Bytes data, size_t offset) { return ReadAt<int16_t>(data, offset); }
inline float ReadF32(Bytes data, size_t offset) { return ReadAt<float>(data, offset); }

// A fixed-size, zero-padded name field: the text up to the first zero, or
// all `width` bytes when the field has none.
inline std::string ReadFixedName(Bytes data, size_t offset, size_t width) {
  const char* first = reinterpret_cast<const char*>(data.data() + offset);
  size_t length = 0;
  while (length < width && first[length] != '\0') ++length;
  return std::string(first, length);
}

}  // namespace vx::effects_detail
