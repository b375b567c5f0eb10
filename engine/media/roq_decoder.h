// The RoQ video decoder: the cinematic format of Quake III and Return to
// Castle Wolfenstein, vector-quantised pictures with DPCM-coded sound.
//
// This is the pure half of the video player: bytes in memory go in, RGB
// pictures and 16-bit PCM come out; no OpenGL, no sound device, no files.
// The player (cinematics.h), the `vexlar_roq` tool, the tests and the fuzz
// target all drive it the same way:
//
//   TRoQDecoder video;
//   if (!video.Open(bytes)) log(video.Error());
//   while (video.DecodeNextFrame() == TRoQStep::kPicture) show(video.Picture());
//
// The file is a row of chunks, each an 8-byte little-endian header (id
// uint16, body size uint32, argument uint16) and its body. Every chunk size,
// codebook count, code, motion vector and the picture size are checked
// against the data: a bad file gives `kError` with one line in `Error()` and
// never a read or write outside a buffer. The bytes handed to `Open` are not
// copied; they must outlive the decoder (or the next `Open`).
//
// Index: constants and types / TRoQDecoder.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx {

// ---- constants and types -----------------------------------------------------

inline constexpr uint16_t kRoQSignature = 0x1084;
inline constexpr uint16_t kRoQInfo = 0x1001;
inline constexpr uint16_t kRoQCodebook = 0x1002;
inline constexpr uint16_t kRoQPicture = 0x1011;
inline constexpr uint16_t kRoQSoundMono = 0x1020;
inline constexpr uint16_t kRoQSoundStereo = 0x1021;

inline constexpr uint32_t kRoQChunkHeaderSize = 8;
// Videos wider or taller than this are refused (two pictures of the largest
// size stay below 100 MB).
inline constexpr uint32_t kRoQMaxSide = 4096;
// The sample rate of every RoQ sound stream.
inline constexpr uint32_t kRoQSampleRate = 22050;

struct TRoQChunkHeader {
  uint16_t id = 0;
  uint32_t size = 0;
  uint16_t argument = 0;
};

enum class TRoQStep {
  kPicture,  // a picture was decoded into Picture()
  kEnd,      // the file ended before another picture
  kError,    // the data is broken; Error() says how; the video cannot go on
};

// ---- TRoQDecoder ---------------------------------------------------------------

class TRoQDecoder {
 public:
  TRoQDecoder();

  // Reads the signature chunk and the picture size and rewinds to the first
  // chunk after the signature. False, with Error() set, when the signature
  // is missing, the frame rate is 0, no picture size is given or the size is
  // 0, not a multiple of 16 or larger than kRoQMaxSide.
  bool Open(std::span<const uint8_t> data);

  // Back to the first chunk after the signature; the pictures keep their
  // contents (code 0 leaves a block as it was), FramesDecoded() is 0.
  void Rewind();

  // Reads chunks (codebooks, sound, others skipped) up to and including the
  // next picture chunk. Sound() holds the sound of the chunks read by this
  // call, whatever it returns.
  TRoQStep DecodeNextFrame();

  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }
  uint16_t FramesPerSecond() const { return framesPerSecond_; }
  uint32_t FramesDecoded() const { return framesDecoded_; }
  bool IsOpen() const { return width_ != 0; }

  // The latest picture: RGB, 3 bytes a pixel, rows top to bottom, tightly
  // packed (Width() x 3 bytes a row). After the first picture the decoder
  // swaps its two buffers, so the span moves with every picture.
  std::span<const uint8_t> Picture() const;

  // Sound decoded by the last DecodeNextFrame: left/right pairs of signed
  // 16-bit samples at kRoQSampleRate; a mono chunk writes each sample to
  // both sides.
  std::span<const int16_t> Sound() const { return sound_; }
  // 0 no sound chunk read yet, 1 the last one was mono, 2 stereo.
  int16_t AudioKind() const { return audioKind_; }
  // Whether any stereo sound chunk has been read since Open.
  bool HadStereo() const { return hadStereo_; }

  // What was wrong with the data, one line, "" after a success.
  const std::string& Error() const { return error_; }

 private:
  struct Cell {
    uint8_t rgb[4][3];  // top-left, top-right, bottom-left, bottom-right
  };

  bool Fail(const std::string& text);
  bool ReadHeader(TRoQChunkHeader& header);
  bool ReadCodebook(const TRoQChunkHeader& header, std::span<const uint8_t> body);
  bool DecodePicture(const TRoQChunkHeader& header, std::span<const uint8_t> body);
  void DecodeSound(const TRoQChunkHeader& header, std::span<const uint8_t> body);
  void DrawCell(const Cell& cell, uint32_t x, uint32_t y);
  void DrawCellDouble(const Cell& cell, uint32_t x, uint32_t y);
  bool CopyBlock(uint32_t x, uint32_t y, uint8_t motion, int32_t meanX, int32_t meanY,
                 uint32_t size);

  std::span<const uint8_t> data_;
  size_t pos_ = 0;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
  uint16_t framesPerSecond_ = 0;
  uint32_t framesDecoded_ = 0;
  std::vector<uint8_t> current_;
  std::vector<uint8_t> reference_;
  std::array<Cell, 256> cells_{};
  std::array<std::array<uint8_t, 4>, 256> quads_{};
  std::vector<int16_t> sound_;
  int16_t audioKind_ = 0;
  bool hadStereo_ = false;
  std::string error_;
};

}  // namespace vx
