// libFuzzer target for the sound decoder: every input is decoded as a file
// for a 2D sample and as one for a sample placed in the level (mixed down to
// mono). Besides the sanitizers' checks, a decoded sound must hold whole
// frames of one or two channels at a plausible rate, within the size limit.
//
// Seeds: fuzz/corpus/sound_decoder (small WAV, OGG Vorbis and MP3 files).
// Run: sound_decoder_fuzz -max_total_time=300 fuzz/corpus/sound_decoder
#include "engine/platform/audio_device.h"

#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  for (const bool mono : {false, true}) {
    vx::audio::DecodedSound sound;
    std::string error;
    if (!vx::audio::DecodeSound(bytes, mono, sound, error)) {
      Check(sound.pcm.empty() && !error.empty());
      continue;
    }
    Check(mono ? sound.channels == 1 : sound.channels == 1 || sound.channels == 2);
    Check(sound.rate > 0 && !sound.pcm.empty());
    Check(sound.pcm.size() % sound.channels == 0);
    Check(sound.pcm.size() <= vx::audio::kMaxDecodedSamples);
  }
  return 0;
}
