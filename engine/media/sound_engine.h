// The sound engine: the engine's table of loaded samples and its table of
// channels, the level music with its intro-to-loop switch, the script sound,
// and the per-frame step that applies pause, volumes and the listener.
//
// One instance, `SoundEngine`, created by the start-up after the camera and
// destroyed by the shut-down. Without an audio device the engine is silent:
// loads and plays answer −1 and the per-frame step does nothing.
//
// Samples (indices 0..299) and channels (indices 0..298, which are also the
// audio layer's channel numbers) are appended; a valid index passed back in
// reuses that entry. Volumes are 0..255. Positions are world coordinates
// (y up); a positioned channel's volume falls linearly with the distance to
// the listener, silent beyond 1024 units.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/common/vec_math.h"

namespace vx {

inline constexpr int32_t kMaxSamples = 300;
inline constexpr int32_t kMaxChannels = 299;
// Stream samples (cinematic sound): 65536 frames at 22050 Hz.
inline constexpr int32_t kStreamFrames = 65536;
inline constexpr int32_t kStreamRate = 22050;

// Layouts of a stream sample. Every stream holds signed 16-bit PCM; the
// two modes of the design differ in being placed in the level or not.
enum class TStreamMode { Stereo2D, Stereo3D };

struct TSample {
  std::string name;     // path as loaded, lower case with '\' separators; "NewSample" for a stream
  uint32_t handle = 0;  // audio-layer sample
  bool loop = false;
  bool positioned = false;
};

struct TChannel {
  int32_t sample = -1;  // index into the sample table
  uint32_t handle = 0;  // the audio-layer sample of that entry
  Vec3 position{};
  bool positioned = false;
};

// What the frame hands the per-frame step.
struct TSoundFrame {
  Vec3 listener{};
  Vec3 forward{0.0f, 0.0f, -1.0f};  // the camera's view direction
  bool paused = false;
  uint8_t musicVolume = 255;
  uint8_t fxVolume = 200;
};

struct TSoundOptions {
  std::string device;     // empty: the system's default; "none": sound off
  bool loopback = false;  // render in-process (tests, benchmarks)
};

class TSoundEngine {
 public:
  explicit TSoundEngine(const TSoundOptions& options = {});
  ~TSoundEngine();
  TSoundEngine(const TSoundEngine&) = delete;
  TSoundEngine& operator=(const TSoundEngine&) = delete;

  bool Initialised() const { return initialised_; }

  // Empties both tables and frees their samples (call StopAll first). The
  // music and script-sound indices are cleared with them.
  void ResetSounds();
  // Stops every channel in use.
  void StopAll();

  // Loads a game file (a path from FindGameFile) into `slot` when it is a
  // valid index, else into a new entry. The index, or −1 when the file
  // cannot be loaded (one log line says why) or the table is full.
  // A slot that already holds the same file, loaded the same way, is kept
  // as it is (a script replaying one sound loads it once).
  int32_t LoadSample(int32_t slot, const std::string& path, bool loop, bool positioned);
  // The entry of a file that every user may share (speakers, mover sounds):
  // loaded into a new entry the first time, the same index afterwards.
  int32_t SharedSample(const std::string& path, bool loop, bool positioned);
  // Loads from bytes already in memory; `name` names them in the table and log.
  int32_t LoadSampleFromMemory(int32_t slot, const std::string& name,
                               std::span<const uint8_t> bytes, bool loop, bool positioned);
  // Music: like LoadSample (2D), but decoded while it plays, so that a long
  // track loads at once. One channel plays it at a time.
  int32_t LoadMusicSample(int32_t slot, const std::string& path, bool loop);
  // An empty stream sample of kStreamFrames frames at kStreamRate, stereo.
  int32_t AllocStreamSample(TStreamMode mode);
  // Replaces a stream sample's data (interleaved left, right); the part not
  // covered is silence. Channels playing it stop; `Restart` plays it again.
  bool UploadStreamSample(int32_t sample, std::span<const int16_t> pcm);
  // Appends a piece to a stream sample: a channel playing it goes on without
  // a gap, or starts again when it had run dry.
  bool QueueStreamPiece(int32_t sample, std::span<const int16_t> pcm);
  // Pieces queued on a stream sample and not yet played.
  int32_t QueuedStreamPieces(int32_t sample) const;
  // Drops what a stream sample holds and stops the channel playing it;
  // `Play` puts it on a channel again for new pieces.
  void ClearStreamSample(int32_t sample);
  // Frees a stream sample's data; its table entry stays, silent.
  void FreeStreamSample(int32_t sample);
  int32_t SampleLength(int32_t sample) const;  // frames; 0 for an invalid index

  // Puts `sample` on `channel` (a valid index reuses it, else a new entry),
  // started paused; the next UpdateSound lets it play. −1 on failure.
  int32_t Play(int32_t channel, int32_t sample, const Vec3& position, bool positioned);
  void Restart(int32_t channel);  // from the start, not paused
  void Stop(int32_t channel);
  void SetChannelPosition(int32_t channel, const Vec3& position);
  bool IsPlaying(int32_t channel) const;
  int64_t PlayPosition(int32_t channel) const;  // frames; 0 before start and after end

  void UpdateSound(const TSoundFrame& frame);

  // Music: `name` is tried as given, + ".wav", + ".mp3" in the game folders.
  void PlayMusicFile(const std::string& name, bool loop);
  // Music from a path already found (the "setmusic" command).
  bool PlayMusicPath(const std::string& path, bool loop);
  // A level's music key: one name plays looping; "intro loop" plays the
  // intro once and then switches to the loop (at once when the intro is
  // missing). A name is tried as given, then with ".wav", ".mp3", ".ogg".
  // Logs what it found.
  void StartLevelMusic(const std::string& music);

  void LoadScriptSound(const std::string& name);
  void PlayScriptSound();
  bool ScriptSoundPlaying() const;

  const std::vector<TSample>& Samples() const { return samples_; }
  const std::vector<TChannel>& Channels() const { return channels_; }

  // Level music and script sound; −1 when none.
  int32_t MusicChannel = -1;
  int32_t MusicSample = -1;
  int32_t LoopSample = -1;
  bool MusicSwitchPending = false;
  bool MusicStartGuard = false;
  int32_t ScriptSoundSample = -1;
  int32_t ScriptSoundChannel = -1;

 private:
  void InitAudio(const TSoundOptions& options);
  bool ValidSample(int32_t sample) const;
  bool ValidChannel(int32_t channel) const;
  int32_t StoreSample(int32_t slot, TSample sample);
  // False, with one log line, when `slot` is new and the table is full.
  bool HasRoomFor(int32_t slot, const std::string& name) const;
  bool ReadSoundFile(int32_t slot, const std::string& path, std::vector<uint8_t>& bytes) const;

  std::vector<TSample> samples_;
  std::vector<TChannel> channels_;
  int32_t channelLimit_ = kMaxChannels;
  int32_t mixRate_ = 44100;
  bool initialised_ = false;
  Vec3 lastListener_{};
  Vec3 lastForward_{};
  bool listenerSet_ = false;
  // Samples of overwritten slots: freed once no channel holds them, the
  // rest with the tables.
  std::vector<uint32_t> retired_;
  std::unordered_map<std::string, int32_t> shared_;  // SharedSample's entries
  std::unordered_set<std::string> undecodable_;      // files that did not decode, until ResetSounds
};

// The sound engine; nullptr before StartSoundEngine and after StopSoundEngine.
TSoundEngine* SoundEngine();
// Creates the sound engine with `options` (replacing one that runs);
// StopSoundEngine frees it.
void StartSoundEngine(const TSoundOptions& options);
void StopSoundEngine();

// The volumes the per-frame step applies ("musicvol", "fxvol").
struct TSoundVolumes {
  uint8_t music = 255;
  uint8_t fx = 200;
};
// The volumes now.
const TSoundVolumes& SoundVolumes();
void SetMusicVolume(uint8_t volume);
void SetFxVolume(uint8_t volume);
void ResetSoundVolumes();

// Stops every sound and empties the tables: level load, level close, game
// change, quit. Nothing without a sound engine.
void StopAllSounds();

// The frame step at the end of every frame: the listener follows the camera,
// with the volumes and the pause.
void UpdateSoundFrame();
// Shut-down: every sound stops. (At a level's end: StopAllSounds.)
void StopSoundsAtShutdown();

// Whole part of (255 − round(d / 4)) × fx / 255 for d ≤ 1024, halves of
// d / 4 rounding to even; 0 beyond 1024 units or below 0.
int32_t PositionedVolume(float distance, uint8_t fxVolume);

}  // namespace vx
