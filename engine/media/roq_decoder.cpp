// The RoQ decoder: chunk reader, codebooks, vector-quantised pictures and
// DPCM sound. See roq_decoder.h for the contract.
//
// Pictures are built from 2x2 cells of four luma samples and one chroma
// pair. The cells' RGB values are worked out once when a codebook arrives,
// so drawing a block is a handful of 3-byte copies. Colours follow the JFIF
// conversion with libjpeg's fixed-point arithmetic, which is also what other
// decoders of this format use.
//
// Index: colour tables / chunk reading / codebooks / pictures / sound.
#include "engine/media/roq_decoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "engine/common/byte_reader.h"

namespace vx {

namespace {

// ---- colour tables ---------------------------------------------------------------

constexpr int32_t kScaleBits = 16;
// Added before a right shift by kScaleBits, so the result is rounded to the nearest integer
// instead of down.
constexpr int32_t kOneHalf = 1 << (kScaleBits - 1);
// Fix(1.40200) is 91881. The cast cuts toward zero, so adding 0.5 rounds correctly only for
// positive x; negative factors are therefore negated after the call.
constexpr int32_t Fix(double x) { return static_cast<int32_t>(x * (1 << kScaleBits) + 0.5); }

// Red and blue depend on one chroma byte each, so their entries are finished integers. Green needs
// both, so its two parts stay in fixed point until ReadCodebook has added them.
struct ColourTables {
  int32_t redFromV[256];
  int32_t blueFromU[256];
  int32_t greenFromU[256];  // 16.16, includes the rounding half
  int32_t greenFromV[256];  // 16.16
};

// Chroma 128 is neutral and gives no offset. For V = 255, x is 127 and red gets (91881 * 127 +
// 32768) >> 16 = 178; for V = 0 it gets -179.
constexpr ColourTables MakeColourTables() {
  ColourTables t{};
  for (int32_t i = 0; i < 256; ++i) {
    const int32_t x = i - 128;
    t.redFromV[i] = (Fix(1.40200) * x + kOneHalf) >> kScaleBits;
    t.blueFromU[i] = (Fix(1.77200) * x + kOneHalf) >> kScaleBits;
    t.greenFromV[i] = -Fix(0.71414) * x;
    // Only this green table carries the rounding half; adding it to greenFromV as well would round
    // the sum twice.
    t.greenFromU[i] = -Fix(0.34414) * x + kOneHalf;
  }
  return t;
}

constexpr ColourTables kColour = MakeColourTables();

// Luma plus a colour offset can leave the byte range: 255 + 178 = 433 becomes 255, where a bare
// cast would wrap to a wrong colour.
uint8_t Clamp255(int32_t v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// ---- chunk reading --------------------------------------------------------------

std::string Hex(uint16_t id) {
  char text[8];
  std::snprintf(text, sizeof(text), "0x%04X", id);
  return text;
}

// The sound step of a DPCM byte: squares up, negative squares down.
int32_t SoundStep(uint8_t b) { return b < 128 ? b * b : -((b - 128) * (b - 128)); }

// A running sample that overflows wraps around instead of saturating: 32767 + 1 gives -32768.
int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The 2-bit codes and argument bytes of a picture chunk, read in the order
// they are used: a fresh little-endian word supplies the next 8 codes, most
// significant pair first.
class CodeStream {
 public:
  explicit CodeStream(std::span<const uint8_t> body) : body_(body) {}

  // Looks at the bytes only: codes of the last word may still be waiting in word_ when this turns
  // true.
  bool Used() const { return body_.Left() == 0; }

  bool Code(uint32_t& code) {
    if (left_ == 0) {
      uint16_t word = 0;
      if (!body_.ReadU16(word)) return false;
      word_ = word;
      left_ = 8;
    }
    // Counting down first puts the first code at bits 15-14 and the eighth at bits 1-0: the word
    // 0xE400 yields 3, 2, 1, 0 and then four zeros.
    --left_;
    code = (word_ >> (left_ * 2)) & 3u;
    return true;
  }

  // Shares the read position with Code, so argument bytes lie between the code words. Calling the
  // two in another order than the data was written in would take arguments for codes.
  bool Byte(uint8_t& value) { return body_.ReadU8(value); }

 private:
  TByteReader body_;
  uint32_t word_ = 0;
  uint32_t left_ = 0;
};

}  // namespace

// ---- TRoQDecoder ------------------------------------------------------------------

TRoQDecoder::TRoQDecoder() = default;

// Returns false so that a bool method can record the reason and leave in one statement.
bool TRoQDecoder::Fail(const std::string& text) {
  error_ = text;
  return false;
}

// On success pos_ is at the first body byte and the whole body is known to lie inside data_, which
// lets callers take a subspan or skip header.size without another check.
bool TRoQDecoder::ReadHeader(TRoQChunkHeader& header) {
  const size_t at = pos_;
  const TByteReader in(data_);
  if (data_.size() - pos_ < kRoQChunkHeaderSize)
    return Fail("chunk header at byte " + std::to_string(at) +
                " is cut off by the end of the file");
  header.id = in.U16At(pos_);
  header.size = in.U32At(pos_ + 2);
  header.argument = in.U16At(pos_ + 6);
  pos_ += kRoQChunkHeaderSize;
  // Compares with what is left rather than adding size to pos_, since a huge size could overflow
  // that sum where size_t has 32 bits.
  if (header.size > data_.size() - pos_)
    return Fail("chunk " + Hex(header.id) + " at byte " + std::to_string(at) + " claims " +
                std::to_string(header.size) + " bytes but only " +
                std::to_string(data_.size() - pos_) + " are left");
  return true;
}

// Starts from a fresh decoder, so nothing of an earlier video survives, codebooks and sound state
// included. The size members are set only after every check, so IsOpen() stays false after a
// failure.
bool TRoQDecoder::Open(std::span<const uint8_t> data) {
  *this = TRoQDecoder();
  data_ = data;
  const TByteReader in(data_);
  // The signature chunk is checked by hand because its size field is 0xFFFFFFFF, not a real
  // length; ReadHeader would refuse it as running past the end. Its argument is the frame rate.
  if (data_.size() < kRoQChunkHeaderSize || in.U16At(0) != kRoQSignature ||
      in.U32At(2) != 0xFFFFFFFFu)
    return Fail("not a RoQ file (no signature chunk)");
  framesPerSecond_ = in.U16At(6);
  if (framesPerSecond_ == 0) return Fail("frame rate is 0");
  pos_ = kRoQChunkHeaderSize;
  uint32_t width = 0, height = 0;
  // Walks over other chunks until the first picture information chunk. If the file ends without
  // one, width and height are still 0 and are refused below.
  while (pos_ < data_.size()) {
    TRoQChunkHeader header;
    if (!ReadHeader(header)) return false;
    if (header.id == kRoQInfo) {
      if (header.size < 4) return Fail("picture information chunk is too short");
      width = in.U16At(pos_);
      height = in.U16At(pos_ + 2);
      break;
    }
    pos_ += header.size;
  }
  if (width == 0 || height == 0) return Fail("no picture size");
  // DecodePicture steps in 16-pixel squares and draws without clipping, so a side that is no
  // multiple of 16 would let blocks run over the edge.
  if (width % 16 != 0 || height % 16 != 0 || width > kRoQMaxSide || height > kRoQMaxSide)
    return Fail("picture size " + std::to_string(width) + "x" + std::to_string(height) +
                " is not a multiple of 16 up to " + std::to_string(kRoQMaxSide));
  width_ = width;
  height_ = height;
  // Both buffers start black, so a first picture that skips blocks or copies from the reference
  // still reads defined pixels.
  current_.assign(static_cast<size_t>(width) * height * 3, 0);
  reference_.assign(current_.size(), 0);
  Rewind();
  return true;
}

// Codebooks and pictures stay. The zero count makes the next picture fill both buffers again, as
// at the start.
void TRoQDecoder::Rewind() {
  pos_ = kRoQChunkHeaderSize;
  framesDecoded_ = 0;
}

std::span<const uint8_t> TRoQDecoder::Picture() const {
  // After the first picture the buffers are exchanged: the latest picture is
  // then the reference of the next one.
  return reference_;
}

TRoQStep TRoQDecoder::DecodeNextFrame() {
  sound_.clear();
  error_.clear();
  if (!IsOpen()) {
    Fail("no video open");
    return TRoQStep::kError;
  }
  while (pos_ < data_.size()) {
    TRoQChunkHeader header;
    if (!ReadHeader(header)) return TRoQStep::kError;
    const std::span<const uint8_t> body = data_.subspan(pos_, header.size);
    // Moves on before the body is decoded, so the next chunk is found by the header's size however
    // many bytes a decoder used.
    pos_ += header.size;
    switch (header.id) {
      case kRoQCodebook:
        if (!ReadCodebook(header, body)) return TRoQStep::kError;
        break;
      case kRoQSoundMono:
      case kRoQSoundStereo:
        DecodeSound(header, body);
        break;
      case kRoQPicture:
        if (!DecodePicture(header, body)) return TRoQStep::kError;
        return TRoQStep::kPicture;
      // Unknown chunks are passed over, and so is the picture information chunk, which is met
      // again here because Rewind goes back to before it.
      default:
        break;
    }
  }
  return TRoQStep::kEnd;
}

// ---- codebooks -----------------------------------------------------------------

bool TRoQDecoder::ReadCodebook(const TRoQChunkHeader& header, std::span<const uint8_t> body) {
  // Each count has one byte, so 256 cells are written as 0.
  const uint32_t cellCount = (header.argument >> 8) == 0 ? 256 : header.argument >> 8;
  uint32_t quadCount = header.argument & 0xFF;
  // For blocks 0 is ambiguous and the chunk size decides. With argument 0 and 2560 bytes, the 256
  // cells take 1536, so 256 blocks follow; with 16 cells in exactly 96 bytes there are none.
  if (quadCount == 0 && cellCount * 6 < header.size) quadCount = 256;
  if (cellCount * 6 + quadCount * 4 > body.size())
    return Fail("codebook of " + std::to_string(cellCount) + " cells and " +
                std::to_string(quadCount) + " blocks needs " +
                std::to_string(cellCount * 6 + quadCount * 4) + " bytes, the chunk has " +
                std::to_string(body.size()));
  // A smaller codebook overwrites only the first entries; the later ones keep what earlier chunks
  // put there and can still be used.
  for (uint32_t i = 0; i < cellCount; ++i) {
    // Six bytes a cell: four luma samples, then U and V, which all four pixels share.
    const uint8_t* c = &body[i * 6];
    const int32_t u = c[4], v = c[5];
    const int32_t red = kColour.redFromV[v];
    const int32_t green = (kColour.greenFromU[u] + kColour.greenFromV[v]) >> kScaleBits;
    const int32_t blue = kColour.blueFromU[u];
    for (int32_t k = 0; k < 4; ++k) {
      cells_[i].rgb[k][0] = Clamp255(c[k] + red);
      cells_[i].rgb[k][1] = Clamp255(c[k] + green);
      cells_[i].rgb[k][2] = Clamp255(c[k] + blue);
    }
  }
  const uint8_t* q = body.data() + cellCount * 6;
  // The block entries are byte indices into the 256 cells, so no value can point outside cells_.
  for (uint32_t i = 0; i < quadCount; ++i) std::memcpy(quads_[i].data(), q + i * 4, 4);
  return true;
}

// ---- pictures ---------------------------------------------------------------------

// Pictures are multiples of 16 on both sides and blocks are placed on their
// 2-, 4- and 8-pixel grid, so cells always land inside the picture.
void TRoQDecoder::DrawCell(const Cell& cell, uint32_t x, uint32_t y) {
  const size_t stride = static_cast<size_t>(width_) * 3;
  uint8_t* top = &current_[y * stride + x * 3];
  std::memcpy(top, cell.rgb[0], 6);  // rgb[0] and rgb[1] are adjacent
  std::memcpy(top + stride, cell.rgb[2], 6);
}

// Draws the cell at twice its size: each sample covers 2x2 pixels, so a cell fills 4x4. Each line
// is put together once and written to two rows.
void TRoQDecoder::DrawCellDouble(const Cell& cell, uint32_t x, uint32_t y) {
  const size_t stride = static_cast<size_t>(width_) * 3;
  for (uint32_t row = 0; row < 2; ++row) {
    const uint8_t* left = cell.rgb[row * 2];
    const uint8_t* right = cell.rgb[row * 2 + 1];
    uint8_t* out = &current_[(y + row * 2) * stride + x * 3];
    uint8_t line[12];
    std::memcpy(line, left, 3);
    std::memcpy(line + 3, left, 3);
    std::memcpy(line + 6, right, 3);
    std::memcpy(line + 9, right, 3);
    std::memcpy(out, line, 12);
    std::memcpy(out + stride, line, 12);
  }
}

bool TRoQDecoder::CopyBlock(uint32_t x, uint32_t y, uint8_t motion, int32_t meanX, int32_t meanY,
                            uint32_t size) {
  // Each half of the motion byte gives a shift from +8 to -7, less the picture's mean. At x = 32,
  // motion 0x5A and meanX 2 give sx = 32 + 8 - 5 - 2 = 33. Signed 64-bit values keep a negative
  // position visible to the check below.
  const int64_t sx = static_cast<int64_t>(x) + 8 - (motion >> 4) - meanX;
  const int64_t sy = static_cast<int64_t>(y) + 8 - (motion & 15) - meanY;
  if (sx < 0 || sy < 0 || sx + size > width_ || sy + size > height_)
    return Fail("motion vector of the block at " + std::to_string(x) + "," + std::to_string(y) +
                " points outside the picture (to " + std::to_string(sx) + "," + std::to_string(sy) +
                ")");
  const size_t stride = static_cast<size_t>(width_) * 3;
  // Source and target are different buffers, so the rows cannot overlap and memcpy is allowed.
  for (uint32_t row = 0; row < size; ++row)
    std::memcpy(&current_[(y + row) * stride + x * 3],
                &reference_[(static_cast<size_t>(sy) + row) * stride + static_cast<size_t>(sx) * 3],
                size * 3);
  return true;
}

// Draws into current_ while motion copies read reference_. Each 16x16 square holds four 8x8
// blocks, left to right and then down, each with its own code. A failure returns before the
// buffers are exchanged, so Picture() still shows the previous picture.
bool TRoQDecoder::DecodePicture(const TRoQChunkHeader& header, std::span<const uint8_t> body) {
  // The two mean bytes are signed: argument 0xFE03 means meanX -2 and meanY 3.
  const int32_t meanX = static_cast<int8_t>(header.argument >> 8);
  const int32_t meanY = static_cast<int8_t>(header.argument & 0xFF);
  CodeStream codes(body);
  const std::string cut =
      "picture chunk ends inside a block (frame " + std::to_string(framesDecoded_) + ")";
  // Data may end between two squares, and the remaining ones are then left undrawn; running out
  // within a square is an error.
  for (uint32_t y = 0; y < height_ && !codes.Used(); y += 16) {
    for (uint32_t x = 0; x < width_ && !codes.Used(); x += 16) {
      for (uint32_t block = 0; block < 4; ++block) {
        const uint32_t bx = x + (block & 1) * 8;
        const uint32_t by = y + (block >> 1) * 8;
        uint32_t code = 0;
        uint8_t arg = 0;
        if (!codes.Code(code)) return Fail(cut);
        switch (code) {
          // The block keeps what current_ holds. After the exchanges that is the picture before
          // last: picture 3 is drawn over picture 1, not over picture 2.
          case 0:
            break;
          case 1:
            if (!codes.Byte(arg)) return Fail(cut);
            if (!CopyBlock(bx, by, arg, meanX, meanY, 8)) return false;
            break;
          case 2:
            // One byte fills the whole 8x8 block: it picks a quad, whose four cells are drawn at
            // double size.
            if (!codes.Byte(arg)) return Fail(cut);
            for (uint32_t k = 0; k < 4; ++k)
              DrawCellDouble(cells_[quads_[arg][k]], bx + (k & 1) * 4, by + (k >> 1) * 4);
            break;
          case 3:
            // Splits the block into 4x4 quarters, each with a further code from the same stream.
            // Code 2 now draws a quad at its natural size, and code 3 names its four cells one by
            // one.
            for (uint32_t quarter = 0; quarter < 4; ++quarter) {
              const uint32_t qx = bx + (quarter & 1) * 4;
              const uint32_t qy = by + (quarter >> 1) * 4;
              uint32_t sub = 0;
              if (!codes.Code(sub)) return Fail(cut);
              if (sub == 0) continue;
              if (sub == 1) {
                if (!codes.Byte(arg)) return Fail(cut);
                if (!CopyBlock(qx, qy, arg, meanX, meanY, 4)) return false;
                continue;
              }
              uint8_t cellIds[4];
              if (sub == 2) {
                if (!codes.Byte(arg)) return Fail(cut);
                std::memcpy(cellIds, quads_[arg].data(), 4);
              } else {
                for (uint8_t& id : cellIds)
                  if (!codes.Byte(id)) return Fail(cut);
              }
              for (uint32_t k = 0; k < 4; ++k)
                DrawCell(cells_[cellIds[k]], qx + (k & 1) * 2, qy + (k >> 1) * 2);
            }
            break;
        }
      }
    }
  }
  // The first picture is copied so that both buffers hold it and blocks skipped in the second have
  // something to show. Later pictures only exchange the buffers, which copies no pixels.
  if (framesDecoded_ == 0)
    reference_ = current_;
  else
    current_.swap(reference_);
  ++framesDecoded_;
  return true;
}

// ---- sound -----------------------------------------------------------------------

void TRoQDecoder::DecodeSound(const TRoQChunkHeader& header, std::span<const uint8_t> body) {
  if (header.id == kRoQSoundMono) {
    // The argument is the sample before the first. From 100, the bytes 3 and 130 give 100 + 9 =
    // 109 and then 109 - 4 = 105.
    int16_t p = static_cast<int16_t>(header.argument);
    sound_.reserve(sound_.size() + body.size() * 2);
    for (const uint8_t b : body) {
      p = Wrap16(p + SoundStep(b));
      sound_.push_back(p);
      sound_.push_back(p);
    }
    audioKind_ = 1;
    return;
  }
  // Both sides share the argument, so each start value has only its high byte: 0x12F0 starts left
  // at 4608 and right at -4096.
  int16_t left = static_cast<int16_t>(header.argument & 0xFF00);
  int16_t right = static_cast<int16_t>((header.argument & 0xFF) << 8);
  sound_.reserve(sound_.size() + body.size());
  // Takes whole pairs only; an odd last byte is dropped instead of reading past the body.
  for (size_t i = 0; i + 1 < body.size(); i += 2) {
    left = Wrap16(left + SoundStep(body[i]));
    right = Wrap16(right + SoundStep(body[i + 1]));
    sound_.push_back(left);
    sound_.push_back(right);
  }
  audioKind_ = 2;
  hadStereo_ = true;
}

}  // namespace vx
