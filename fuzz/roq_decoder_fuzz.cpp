// libFuzzer target for the RoQ decoder: every input is opened and decoded to
// its end, then rewound and decoded again (the player loops videos). Besides
// the sanitizers' checks, every picture must be exactly width x height x 3
// bytes and every sound block whole left/right pairs.
//
// Seeds: fuzz/corpus/roq_decoder, small videos made by ffmpeg's RoQ encoder
// (mono and stereo sound, motion) and cut copies of them.
// Run: roq_decoder_fuzz -max_total_time=300 fuzz/corpus/roq_decoder
#include "engine/media/roq_decoder.h"

#include <cstdint>
#include <cstdlib>
#include <span>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void DecodeToTheEnd(vx::TRoQDecoder& video) {
  for (;;) {
    const vx::TRoQStep step = video.DecodeNextFrame();
    Check(video.Sound().size() % 2 == 0);
    if (step == vx::TRoQStep::kError) Check(!video.Error().empty());
    if (step != vx::TRoQStep::kPicture) return;
    Check(video.Picture().size() == static_cast<size_t>(video.Width()) * video.Height() * 3);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  vx::TRoQDecoder video;
  if (!video.Open(std::span<const uint8_t>(data, size))) {
    Check(!video.Error().empty());
    return 0;
  }
  Check(video.Width() % 16 == 0 && video.Height() % 16 == 0);
  Check(video.Width() <= vx::kRoQMaxSide && video.Height() <= vx::kRoQMaxSide);
  DecodeToTheEnd(video);
  video.Rewind();
  DecodeToTheEnd(video);
  return 0;
}
