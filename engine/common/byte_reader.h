// Bounded little-endian reads over a file held in memory, for every loader.
//
// A `TByteReader` views bytes it does not own. It reads in two ways: at an
// offset (`U32At`, ...: the cursor stays) and at the cursor (`ReadU32`, ...:
// the cursor moves on). Neither ever looks past the end: a read that does not
// fit gives zero (the `At` forms) or false (the cursor forms, which then leave
// the cursor where it was), and sets `Overran()`. Loaders still check counts
// and offsets with `Fits` before they read, so that a bad file gets its own
// clear message; the reader's bound is the floor under those checks.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

namespace vx {

class TByteReader {
 public:
  explicit TByteReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}
  TByteReader(const uint8_t* data, size_t size) : bytes_(data, size) {}

  std::span<const uint8_t> Bytes() const { return bytes_; }
  size_t Size() const { return bytes_.size(); }
  size_t Position() const { return position_; }
  size_t Left() const { return bytes_.size() - position_; }
  // True once a read or a seek did not fit.
  bool Overran() const { return overran_; }

  // True when `count` records of `size` bytes starting at `offset` lie inside
  // the bytes (no overflow for any 64-bit inputs).
  bool Fits(uint64_t offset, uint64_t count, uint64_t size) const {
    if (offset > bytes_.size()) return false;
    if (size != 0 && count > (bytes_.size() - offset) / size) return false;
    return true;
  }
  // True when `length` bytes starting at `offset` lie inside the bytes.
  bool Fits(uint64_t offset, uint64_t length) const { return Fits(offset, length, 1); }

  // ---- at an offset (the cursor stays) ----

  // A little-endian value of an integer or float type, or a record of plain
  // fields in file order; T{} when it does not fit.
  template <typename T>
  T At(uint64_t offset) const {
    static_assert(std::is_trivially_copyable_v<T>);
    static_assert(std::endian::native == std::endian::little,
                  "records are copied as they lie in the file");
    T value{};
    if (!Fits(offset, sizeof(T))) {
      overran_ = true;
      return value;
    }
    std::memcpy(&value, bytes_.data() + offset, sizeof(T));
    return value;
  }

  uint8_t U8At(uint64_t offset) const { return At<uint8_t>(offset); }
  uint16_t U16At(uint64_t offset) const { return At<uint16_t>(offset); }
  int16_t I16At(uint64_t offset) const { return At<int16_t>(offset); }
  uint32_t U32At(uint64_t offset) const { return At<uint32_t>(offset); }
  int32_t I32At(uint64_t offset) const { return At<int32_t>(offset); }
  float F32At(uint64_t offset) const { return At<float>(offset); }

  // A fixed-size, zero-padded name field: the text up to the first zero, or
  // all `width` bytes when the field has none; empty when it does not fit.
  std::string NameAt(uint64_t offset, size_t width) const {
    if (!Fits(offset, width)) {
      overran_ = true;
      return {};
    }
    const char* first = reinterpret_cast<const char*>(bytes_.data() + offset);
    size_t length = 0;
    while (length < width && first[length] != '\0') ++length;
    return std::string(first, length);
  }

  // Copies `count` records of sizeof(T) bytes at `offset` into `target`;
  // false (nothing copied) when they do not fit.
  template <typename T>
  bool CopyAt(uint64_t offset, size_t count, T* target) const {
    static_assert(std::is_trivially_copyable_v<T>);
    if (!Fits(offset, count, sizeof(T))) {
      overran_ = true;
      return false;
    }
    if (count > 0)
      std::memcpy(static_cast<void*>(target), bytes_.data() + offset, count * sizeof(T));
    return true;
  }

  // ---- at the cursor (moves on) ----

  bool Seek(uint64_t position) {
    if (position > bytes_.size()) {
      overran_ = true;
      return false;
    }
    position_ = static_cast<size_t>(position);
    return true;
  }
  bool Skip(uint64_t count) {
    if (count > Left()) {
      overran_ = true;
      return false;
    }
    position_ += static_cast<size_t>(count);
    return true;
  }

  // Reads the next value; false (value zero, cursor unmoved) when it does not fit.
  template <typename T>
  bool Read(T& value) {
    value = At<T>(position_);
    if (sizeof(T) > Left()) return false;
    position_ += sizeof(T);
    return true;
  }

  bool ReadU8(uint8_t& value) { return Read(value); }
  bool ReadU16(uint16_t& value) { return Read(value); }
  bool ReadI16(int16_t& value) { return Read(value); }
  bool ReadU32(uint32_t& value) { return Read(value); }
  bool ReadI32(int32_t& value) { return Read(value); }
  bool ReadF32(float& value) { return Read(value); }

 private:
  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
  mutable bool overran_ = false;
};

}  // namespace vx
