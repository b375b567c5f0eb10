// WAV files built in memory for the sound tests: 16-bit PCM, any channel
// count and rate, and a 440 Hz tone.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

namespace wavtest {

constexpr int kRate = 44100;

inline void Put16(std::vector<uint8_t>& out, uint32_t v) {
  out.push_back(v & 0xFF);
  out.push_back((v >> 8) & 0xFF);
}
inline void Put32(std::vector<uint8_t>& out, uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// A 16-bit PCM WAV file of `frames` frames; `value(frame, channel)` gives
// each sample.
template <typename F>
std::vector<uint8_t> MakeWav(int channels, int rate, int frames, F value) {
  std::vector<uint8_t> out;
  const uint32_t dataSize = static_cast<uint32_t>(frames * channels * 2);
  out.insert(out.end(), {'R', 'I', 'F', 'F'});
  Put32(out, 36 + dataSize);
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, 16);
  Put16(out, 1);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * channels * 2);
  Put16(out, channels * 2);
  Put16(out, 16);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, dataSize);
  for (int f = 0; f < frames; ++f)
    for (int c = 0; c < channels; ++c) Put16(out, static_cast<uint16_t>(value(f, c)));
  return out;
}

inline int16_t Tone(int frame) {
  return static_cast<int16_t>(12000 * std::sin(2 * M_PI * 440.0 * frame / kRate));
}

// A 440 Hz tone, mono or in one side of a stereo file (0 left, 1 right, 2 both).
inline std::vector<uint8_t> ToneWav(double seconds, int channels = 1, int side = 2) {
  return MakeWav(channels, kRate, static_cast<int>(seconds * kRate), [&](int f, int c) {
    return channels == 1 || side == 2 || side == c ? Tone(f) : int16_t{0};
  });
}

}  // namespace wavtest
