// The audio device: channels, samples and the 3D listener on OpenAL Soft,
// sound files decoded by libsndfile.
//
// A small layer in the shape the sound engine was designed around: a fixed
// set of numbered channels (the engine's own channel numbers 0..298, one
// OpenAL source each), samples addressed by id, a volume of 0..255 per
// channel, play paused or not, a play position in sample frames, and a
// listener with a forward and a top vector. It is the only code that calls
// OpenAL or libsndfile.
//
// Coordinates are the engine's world axes (y up, right-handed), which are
// OpenAL's as well; they pass through unchanged. Distance attenuation is off
// (the sound engine computes volumes itself); direction still pans.
//
// When no device is open every call is a no-op and every query answers
// "nothing": 0 for ids and positions, false for states.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vx::audio {

inline constexpr int kChannelCount = 299;
inline constexpr int kMixRate = 44100;

using SampleId = uint32_t;  // 0 = none

// ---- device ------------------------------------------------------------------

struct DeviceRequest {
  // An OpenAL device name as listed by DeviceNames; empty for the system's
  // default device.
  std::string device;
  // Renders in-process instead of to a device (OpenAL Soft's loopback):
  // nothing is heard, RenderLoopback pulls the mix as 16-bit stereo.
  bool loopback = false;
};

struct DeviceReport {
  std::string deviceName;  // the device in use, as OpenAL names it
  std::string output;      // the implementation and its format, for the log
  int channels = 0;        // channels the engine may use (≤ kChannelCount)
  int rate = 0;
};

// Opens the device and a context with at least kChannelCount mono sources.
// False, with the reason, when there is no device or no context.
bool Open(const DeviceRequest& request, DeviceReport& report, std::string& error);
// Stops everything, frees every sample and closes the device.
void Close();
bool IsOpen();
// The playback devices OpenAL can list (for the log and the README).
std::vector<std::string> DeviceNames();

// Mixes `frames` frames of the loopback device into `out` (interleaved
// left, right). False when the open device is not a loopback one.
bool RenderLoopback(std::vector<int16_t>& out, int frames);

// ---- decoding (no device needed) ----------------------------------------------

struct DecodedSound {
  std::vector<int16_t> pcm;  // interleaved frames
  int channels = 0;          // 1 or 2
  int rate = 0;              // frames per second
  size_t Frames() const { return channels > 0 ? pcm.size() / channels : 0; }
};

// Decodes a WAV, OGG Vorbis, MP3 (or any other format libsndfile reads)
// held in memory. `mono` mixes every channel down to one (a sound placed in
// the level must be mono to be panned); otherwise a file with more than two
// channels keeps its first two. False with a one-line reason for a file that
// is broken, empty, not a sound or larger than kMaxDecodedSamples.
inline constexpr size_t kMaxDecodedSamples = size_t{64} << 20;  // 128 MB of 16-bit PCM
bool DecodeSound(std::span<const uint8_t> bytes, bool mono, DecodedSound& out, std::string& error);

// ---- samples -------------------------------------------------------------------

// A sample holding `sound`; `loop` makes every play of it loop. 0 on failure.
SampleId CreateSample(const DecodedSound& sound, bool loop);
// A sample decoded from a file as it plays, for long music: `bytes` (the
// whole file) are kept, a couple of seconds are decoded ahead and Update
// decodes the rest. Loads in a few milliseconds where decoding a whole
// track takes hundreds. One channel plays it at a time. 0 with `error` for
// a file that is not a sound.
SampleId CreateDecodingSample(std::vector<uint8_t> bytes, bool loop, std::string& error);
// A stream sample: nominally `frames` long (SampleLength), in the given
// layout and rate, with no data until Upload or QueuePiece give it some.
SampleId AllocStreamSample(int frames, int channels, int rate);
// Replaces the whole data of a stream sample with `pcm` (interleaved in the
// sample's layout), cut or padded with silence to its nominal length.
// Channels playing it stop; Play starts it again.
bool UploadSample(SampleId sample, std::span<const int16_t> pcm);
// Appends `pcm` to a stream sample. A channel playing it goes on without a
// gap; a channel that had run out of data starts again with the new piece.
// Pieces that have been played are dropped.
bool QueuePiece(SampleId sample, std::span<const int16_t> pcm);
// Pieces of a stream sample queued and not yet played.
int QueuedPieces(SampleId sample);
// Drops every piece of a stream sample, played or not, and takes it off
// the channel playing it; Play starts it again, empty, for new pieces.
void ClearPieces(SampleId sample);
int SampleLength(SampleId sample);  // frames
void FreeSample(SampleId sample);   // channels playing it stop

// ---- channels --------------------------------------------------------------------

// Puts `sample` on `channel` from its start, paused or playing. False for a
// channel or sample that does not exist.
bool Play(int channel, SampleId sample, bool paused);
void SetPaused(int channel, bool paused);
void Stop(int channel);
void SetVolume(int channel, int volume);  // 0..255, clamped
void SetAllVolumes(int volume);
// True from Play until Stop or the end of the sample (paused counts).
bool IsPlaying(int channel);
// Frames played since Play; 0 before the start and after the end.
int64_t CurrentPosition(int channel);
// Positioned channels are placed in the world; the others play at the
// listener, unpanned.
void SetPosition(int channel, const float position[3], bool positioned);

// ---- listener ----------------------------------------------------------------------

void SetListener(const float position[3], const float forward[3], const float top[3]);
// The per-frame step: drops the played pieces of stream samples and keeps
// a stream that ran dry and got new pieces going.
void Update();

}  // namespace vx::audio
