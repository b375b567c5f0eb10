// The sound engine over the audio layer (platform/audio_device.h).
//
// Index: start-up | tables | samples | channels | per-frame step | music and
// script sound.
#include "engine/world/world_state.h"
#include "engine/world/camera.h"
#include "engine/media/sound_engine.h"

#include <cmath>
#include <unordered_set>

#include "engine/common/text.h"
#include "engine/platform/audio_device.h"
#include "engine/platform/game_fs.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"

namespace vx {

namespace {

// Keeps one global engine that maps game sounds onto numbered samples and channels of the audio
// layer. A load turns a path into an index in the sample table, Play binds that index to a channel
// and starts it paused, and the next UpdateSound sets its volume and lets it run. Level music uses
// the same tables, with two flags that time the change from intro to loop. Entries are addressed
// by position, so they are overwritten or appended, and ResetSounds drops them together after
// StopAll has silenced the channels.
std::unique_ptr<TSoundEngine> Engine;

constexpr float kSilentDistance = 1024.0f;
constexpr float kTop[3] = {0.0f, 1.0f, 0.0f};

// The table's name of a file: lower case, '\' separators.
std::string SampleName(const std::string& path) {
  // Two spellings of one file must give one name, because the loaders compare these strings:
  // "Sound/Door.WAV" and "sound\door.wav" both become the latter.
  std::string name = Lower(path);
  for (char& c : name)
    if (c == '/') c = '\\';
  return name;
}

// `name` as given, + ".wav", + ".mp3": the first that exists.
std::string FindSoundFile(const std::string& name) {
  for (const char* extension : {"", ".wav", ".mp3"}) {
    std::string found = FindGameFile(name + extension);
    if (!found.empty()) return found;
  }
  return "";
}

std::string TrimBlanks(const std::string& text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  // Inner blanks stay, which StartLevelMusic relies on to split an intro from its loop: "  a b "
  // has its first letter at 2 and its last at 4, so 3 characters are kept.
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// A level's music file: `name` as given, else with the sound extensions in
// place of its own (Quake III levels name their music without one).
std::string FindMusicFile(const std::string& name) {
  const std::string found = FindGameFile(name);
  return found.empty() ? FindGameFileWithExtensions(name, {".wav", ".mp3", ".ogg"}) : found;
}

}  // namespace

TSoundEngine* SoundEngine() { return Engine.get(); }

void StartSoundEngine(const TSoundOptions& options) {
  // The old engine has to go first. Otherwise make_unique would open the new device before the
  // assignment destroyed the old engine, whose destructor would then close the audio layer under
  // the new one.
  Engine.reset();
  Engine = std::make_unique<TSoundEngine>(options);
}

void StopSoundEngine() { Engine.reset(); }

int32_t PositionedVolume(float distance, uint8_t fxVolume) {
  // Written as a negated comparison so that a NaN distance also ends in silence.
  if (!(distance <= kSilentDistance)) return 0;
  // nearbyint rounds halves to even in the default rounding mode.
  const int32_t n = static_cast<int32_t>(std::nearbyint(static_cast<double>(distance) / 4.0));
  // With fxVolume 200, a distance of 400 gives n = 100 and 155 * 200 / 255 = 121. At 1020 n is 255
  // and the result 0; at 1024 n is 256 and the product is negative or zero, which the last line
  // turns into 0.
  const int32_t volume = (255 - n) * fxVolume / 255;
  return volume > 0 ? volume : 0;
}

void StopAllSounds() {
  if (!SoundEngine()) return;
  SoundEngine()->StopAll();
  SoundEngine()->ResetSounds();
}

// ---- start-up ----------------------------------------------------------------

TSoundEngine::TSoundEngine(const TSoundOptions& options) { InitAudio(options); }

TSoundEngine::~TSoundEngine() {
  if (initialised_) audio::Close();
}

void TSoundEngine::InitAudio(const TSoundOptions& options) {
  initialised_ = false;
  mixRate_ = audio::kMixRate;
  samples_.clear();
  channels_.clear();
  EngineLog("");
  EngineLog("--- Sound ---");
  if (SameText(options.device, "none")) {
    EngineLog("Sound off: the sound device is set to none");
    return;
  }
  audio::DeviceReport report;
  std::string error;
  if (!audio::Open({options.device, options.loopback}, report, error)) {
    Log(LogLevel::kWarning, "sound", "Sound off: " + error);
    return;
  }
  EngineLog("Setting Driver to " + report.deviceName);
  EngineLog("  Sound Output is now: " + report.output + ", " + std::to_string(report.channels) +
            " channels");
  if (!options.loopback) {
    std::string names;
    for (const std::string& name : audio::DeviceNames())
      names += (names.empty() ? "" : ", ") + name;
    EngineLog("  Sound devices: " + names);
  }
  // Channel indices double as audio-layer channel numbers, so the table may not outgrow what the
  // device opened: a report of 64 caps it at 64, one of 512 at 299.
  channelLimit_ = report.channels < kMaxChannels ? report.channels : kMaxChannels;
  mixRate_ = report.rate;
  initialised_ = true;
  audio::SetAllVolumes(0);
}

// ---- tables ------------------------------------------------------------------

bool TSoundEngine::ValidSample(int32_t sample) const {
  return sample >= 0 && sample < static_cast<int32_t>(samples_.size());
}

bool TSoundEngine::ValidChannel(int32_t channel) const {
  return channel >= 0 && channel < static_cast<int32_t>(channels_.size());
}

void TSoundEngine::ResetSounds() {
  // The handle of an overwritten slot has moved to retired_, so both lists are needed to free
  // everything.
  for (const TSample& s : samples_) audio::FreeSample(s.handle);
  for (uint32_t handle : retired_) audio::FreeSample(handle);
  samples_.clear();
  channels_.clear();
  retired_.clear();
  shared_.clear();
  undecodable_.clear();
  // The entries these named are gone; kept, they would later name a
  // speaker's channel or sample and music would play over it.
  MusicChannel = MusicSample = LoopSample = -1;
  ScriptSoundChannel = ScriptSoundSample = -1;
  MusicSwitchPending = false;
}

void TSoundEngine::StopAll() {
  for (int32_t i = 0; i < static_cast<int32_t>(channels_.size()); ++i) audio::Stop(i);
}

// ---- samples -----------------------------------------------------------------

int32_t TSoundEngine::StoreSample(int32_t slot, TSample sample) {
  if (ValidSample(slot)) {
    // A channel may still be playing the old sample: it is kept until no
    // channel holds it rather than cut off here.
    retired_.push_back(samples_[slot].handle);
    samples_[slot] = std::move(sample);
    // The slot now holds another sound. A shared key still pointing here would hand its users the
    // wrong sample; without the key, the next SharedSample call loads the file afresh.
    std::erase_if(shared_, [&](const auto& entry) { return entry.second == slot; });
    // A channel counts as holding its handle until Play gives it another, even when the sound has
    // ended. Replacing music A by B therefore retires A while the channel still has it; A is freed
    // at a later overwrite of a slot, after Play has put B on the channel.
    std::unordered_set<uint32_t> held;
    for (const TChannel& c : channels_) held.insert(c.handle);
    std::erase_if(retired_, [&](uint32_t handle) {
      if (held.count(handle)) return false;
      audio::FreeSample(handle);
      return true;
    });
    return slot;
  }
  samples_.push_back(std::move(sample));
  return static_cast<int32_t>(samples_.size() - 1);
}

bool TSoundEngine::HasRoomFor(int32_t slot, const std::string& name) const {
  if (ValidSample(slot) || static_cast<int32_t>(samples_.size()) < kMaxSamples) return true;
  Log(LogLevel::kWarning, "sound", "Sound: the sample table is full, " + name + " not loaded");
  return false;
}

bool TSoundEngine::ReadSoundFile(int32_t slot, const std::string& path,
                                 std::vector<uint8_t>& bytes) const {
  if (!initialised_ || !HasRoomFor(slot, path)) return false;
  if (fs::ReadFile(path, bytes)) return true;
  Log(LogLevel::kError, "sound", "Sound: cannot read " + path);
  return false;
}

int32_t TSoundEngine::LoadSample(int32_t slot, const std::string& path, bool loop,
                                 bool positioned) {
  // The mode flags count too: loop and positioning go into decoding and creating the audio-layer
  // sample, so a looping version of a sound loaded to play once needs a new one.
  if (ValidSample(slot) && samples_[slot].name == SampleName(path) && samples_[slot].loop == loop &&
      samples_[slot].positioned == positioned)
    return slot;
  // A file that would not decode is not decoded again this level: a script
  // replaying a broken sound would pay (and leak inside libvorbis) each time.
  if (undecodable_.count(SampleName(path))) return -1;
  std::vector<uint8_t> bytes;
  // On this and later failures the slot is untouched, so its earlier sound stays usable.
  if (!ReadSoundFile(slot, path, bytes)) return -1;
  return LoadSampleFromMemory(slot, path, bytes, loop, positioned);
}

int32_t TSoundEngine::SharedSample(const std::string& path, bool loop, bool positioned) {
  // The flags belong to the key because one file may be wanted in several modes at once, such as
  // "sound\wind.wav|loop|3d" beside "sound\wind.wav|once|2d".
  const std::string key =
      SampleName(path) + (loop ? "|loop" : "|once") + (positioned ? "|3d" : "|2d");
  if (const auto found = shared_.find(key); found != shared_.end() && ValidSample(found->second))
    return found->second;
  const int32_t slot = LoadSample(-1, path, loop, positioned);
  if (slot >= 0) shared_[key] = slot;
  return slot;
}

int32_t TSoundEngine::LoadMusicSample(int32_t slot, const std::string& path, bool loop) {
  // The same track again (a script restarting its music) keeps its entry:
  // playing it rewinds it.
  if (ValidSample(slot) && samples_[slot].name == SampleName(path) && samples_[slot].loop == loop &&
      !samples_[slot].positioned)
    return slot;
  if (undecodable_.count(SampleName(path))) return -1;
  std::vector<uint8_t> bytes;
  if (!ReadSoundFile(slot, path, bytes)) return -1;
  std::string error;
  const uint32_t handle = audio::CreateDecodingSample(std::move(bytes), loop, error);
  if (handle == 0) {
    Log(LogLevel::kError, "sound", "Sound: cannot load " + path + ": " + error);
    undecodable_.insert(SampleName(path));
    return -1;
  }
  return StoreSample(slot, TSample{SampleName(path), handle, loop, false});
}

int32_t TSoundEngine::LoadSampleFromMemory(int32_t slot, const std::string& name,
                                           std::span<const uint8_t> bytes, bool loop,
                                           bool positioned) {
  if (!initialised_ || !HasRoomFor(slot, name)) return -1;
  audio::DecodedSound sound;
  std::string error;
  if (!audio::DecodeSound(bytes, positioned, sound, error)) {
    Log(LogLevel::kError, "sound", "Sound: cannot load " + name + ": " + error);
    // A decoding failure is remembered, but a failure of CreateSample below is not, since the same
    // file may find room later.
    undecodable_.insert(SampleName(name));
    return -1;
  }
  const uint32_t handle = audio::CreateSample(sound, loop);
  if (handle == 0) {
    Log(LogLevel::kWarning, "sound", "Sound: no room for " + name);
    return -1;
  }
  return StoreSample(slot, TSample{SampleName(name), handle, loop, positioned});
}

int32_t TSoundEngine::AllocStreamSample(TStreamMode mode) {
  if (!initialised_) return -1;
  if (static_cast<int32_t>(samples_.size()) >= kMaxSamples) {
    Log(LogLevel::kWarning, "sound", "Sound: the sample table is full, no stream sample");
    return -1;
  }
  const uint32_t handle = audio::AllocStreamSample(kStreamFrames, 2, kStreamRate);
  if (handle == 0) return -1;
  // The capital letters in this name set a stream apart from loaded files, whose names SampleName
  // makes lower case; FreeStreamSample depends on that.
  samples_.push_back(TSample{"NewSample", handle, false, mode == TStreamMode::Stereo3D});
  return static_cast<int32_t>(samples_.size() - 1);
}

bool TSoundEngine::UploadStreamSample(int32_t sample, std::span<const int16_t> pcm) {
  return ValidSample(sample) && audio::UploadSample(samples_[sample].handle, pcm);
}

bool TSoundEngine::QueueStreamPiece(int32_t sample, std::span<const int16_t> pcm) {
  return ValidSample(sample) && audio::QueuePiece(samples_[sample].handle, pcm);
}

int32_t TSoundEngine::QueuedStreamPieces(int32_t sample) const {
  return ValidSample(sample) ? audio::QueuedPieces(samples_[sample].handle) : 0;
}

void TSoundEngine::ClearStreamSample(int32_t sample) {
  if (ValidSample(sample)) audio::ClearPieces(samples_[sample].handle);
}

void TSoundEngine::FreeStreamSample(int32_t sample) {
  if (!ValidSample(sample) || samples_[sample].name != "NewSample") return;
  audio::FreeSample(samples_[sample].handle);
  // The entry is not erased, because that would shift the index of every later sample.
  samples_[sample].handle = 0;
}

int32_t TSoundEngine::SampleLength(int32_t sample) const {
  return ValidSample(sample) ? audio::SampleLength(samples_[sample].handle) : 0;
}

// ---- channels ----------------------------------------------------------------

int32_t TSoundEngine::Play(int32_t channel, int32_t sample, const Vec3& position, bool positioned) {
  if (!initialised_ || !ValidSample(sample)) return -1;
  int32_t index = channel;
  // An index outside the table asks for a new entry, including the -1 that MusicChannel holds
  // before its first use. At the limit no other sound is cut off; the call fails.
  if (!ValidChannel(channel)) {
    if (static_cast<int32_t>(channels_.size()) >= channelLimit_) return -1;
    channels_.emplace_back();
    index = static_cast<int32_t>(channels_.size() - 1);
  }
  TChannel& c = channels_[index];
  c.sample = sample;
  // The handle is copied so that the channel keeps its sound when the slot is overwritten: Restart
  // replays this one, and StoreSample sees that it is still held.
  c.handle = samples_[sample].handle;
  c.position = position;
  c.positioned = positioned;
  const float where[3] = {position.x, position.y, position.z};
  audio::SetPosition(index, where, positioned);
  audio::Play(index, c.handle, true);
  return index;
}

void TSoundEngine::Restart(int32_t channel) {
  if (ValidChannel(channel)) audio::Play(channel, channels_[channel].handle, false);
}

void TSoundEngine::Stop(int32_t channel) { audio::Stop(channel); }

void TSoundEngine::SetChannelPosition(int32_t channel, const Vec3& position) {
  if (!ValidChannel(channel)) return;
  // UpdateSound computes the volume from this copy, so it must move along with the audio layer's
  // own position.
  channels_[channel].position = position;
  const float where[3] = {position.x, position.y, position.z};
  audio::SetPosition(channel, where, channels_[channel].positioned);
}

bool TSoundEngine::IsPlaying(int32_t channel) const { return audio::IsPlaying(channel); }

int64_t TSoundEngine::PlayPosition(int32_t channel) const {
  return audio::CurrentPosition(channel);
}

// ---- per-frame step ----------------------------------------------------------

void TSoundEngine::UpdateSound(const TSoundFrame& frame) {
  if (!initialised_ || samples_.empty()) return;
  for (int32_t i = 0; i < static_cast<int32_t>(channels_.size()); ++i) {
    if (frame.paused) {
      audio::SetPaused(i, true);
      continue;
    }
    const TChannel& c = channels_[i];
    int32_t volume = frame.fxVolume;
    if (c.positioned) {
      Vec3 offset;
      Vec3Sub(c.position, frame.listener, offset);
      volume = PositionedVolume(Vec3Length(offset), frame.fxVolume);
    } else if (i == MusicChannel) {
      volume = frame.musicVolume;
      const int64_t position = audio::CurrentPosition(i);
      // Position 0 means either not yet started or finished. The intro reads 0 in its first frame,
      // and MusicStartGuard, set by StartLevelMusic, blocks the switch then. Once a nonzero
      // position is seen the guard drops, and the next 0 is the intro's end.
      if (position == 0 && !MusicStartGuard && MusicSwitchPending) {
        MusicSwitchPending = false;
        // MusicChannel is a valid index here, so Play reuses the entry: channels_ does not grow,
        // and the reference c stays valid. The new track starts paused and is released a few lines
        // down, in the same frame.
        Play(MusicChannel, LoopSample, Vec3{}, false);
      }
      if (position != 0 && MusicStartGuard) MusicStartGuard = false;
    }
    // The volume goes in before the channel starts, so it never starts loud.
    audio::SetVolume(i, volume);
    audio::SetPaused(i, false);
  }

  // listenerSet_ forces the first report whatever the initial last values are; later frames report
  // the listener just when it moved or turned.
  if (!listenerSet_ || frame.listener != lastListener_ || frame.forward != lastForward_) {
    const float position[3] = {frame.listener.x, frame.listener.y, frame.listener.z};
    const float forward[3] = {frame.forward.x, frame.forward.y, frame.forward.z};
    audio::SetListener(position, forward, kTop);
    lastListener_ = frame.listener;
    lastForward_ = frame.forward;
    listenerSet_ = true;
  }
  audio::Update();
}

// ---- music and script sound --------------------------------------------------

bool TSoundEngine::PlayMusicPath(const std::string& path, bool loop) {
  if (!initialised_) return false;
  if (ValidChannel(MusicChannel)) Stop(MusicChannel);
  // A pending switch belongs to the old intro and would put its loop over the new track. Because
  // the flag is cleared here, StartLevelMusic has to set it after this call.
  MusicSwitchPending = false;
  const int32_t slot = LoadMusicSample(MusicSample, path, loop);
  if (slot < 0) return false;
  MusicSample = slot;
  const int32_t channel = Play(MusicChannel, MusicSample, Vec3{}, false);
  if (channel < 0) return false;
  MusicChannel = channel;
  return true;
}

void TSoundEngine::PlayMusicFile(const std::string& name, bool loop) {
  if (!initialised_) return;
  const std::string path = FindSoundFile(name);
  if (!path.empty()) PlayMusicPath(path, loop);
}

void TSoundEngine::StartLevelMusic(const std::string& key) {
  MusicStartGuard = true;
  const std::string music = TrimBlanks(key);  // some levels pad the name with blanks
  if (!initialised_ || music.empty()) return;
  // The first blank divides the key: "intro  theme" gives the intro "intro" and, with the extra
  // blank trimmed, the loop "theme".
  const size_t blank = music.find(' ');
  if (blank == std::string::npos) {
    const std::string path = FindMusicFile(music);
    if (path.empty()) {
      Log(LogLevel::kError, "sound", "MUSIC NOT FOUND: " + music);
      return;
    }
    if (!PlayMusicPath(path, true)) return;
    EngineLog("MUSIC: " + music);
    return;
  }
  const std::string intro = music.substr(0, blank);
  const std::string loop = TrimBlanks(music.substr(blank + 1));
  const std::string introPath = FindMusicFile(intro);
  // Not looping, so its position returns to 0 at the end, which is what UpdateSound waits for.
  const bool introPlays = !introPath.empty() && PlayMusicPath(introPath, false);
  Log(introPlays ? LogLevel::kInfo : LogLevel::kError, "sound",
      (introPlays ? "MUSIC INTRO: " : "MUSIC NOT FOUND: ") + intro);
  MusicSwitchPending = false;
  const std::string loopPath = FindMusicFile(loop);
  // The loop gets a slot of its own and is loaded while the intro plays, so the later switch is
  // just a Play call. If this load fails, a playing intro ends in silence.
  const int32_t slot = loopPath.empty() ? -1 : LoadMusicSample(LoopSample, loopPath, true);
  if (slot < 0) {
    Log(LogLevel::kError, "sound", "MUSIC NOT FOUND: " + loop);
    return;
  }
  LoopSample = slot;
  EngineLog("MUSIC LOOP: " + loop);
  if (introPlays) {
    MusicSwitchPending = true;
    return;
  }
  // Without an intro there is nothing to wait for: the loop starts at once
  // (the switch would wait for a music channel that does not exist).
  const int32_t channel = Play(MusicChannel, LoopSample, Vec3{}, false);
  if (channel >= 0) MusicChannel = channel;
}

void TSoundEngine::LoadScriptSound(const std::string& name) {
  if (!initialised_) return;
  // Sound-script names are translated here once the sound scripts exist.
  const std::string path = FindSoundFile(name);
  if (path.empty()) {
    Log(LogLevel::kError, "sound", "Couldn`t Find: " + name);
    return;
  }
  // One slot serves all script sounds, so a new one replaces the last; a failed load leaves the
  // last one in place for PlayScriptSound.
  const int32_t slot = LoadSample(ScriptSoundSample, path, false, false);
  if (slot >= 0) ScriptSoundSample = slot;
}

void TSoundEngine::PlayScriptSound() {
  if (!ValidSample(ScriptSoundSample)) return;
  const int32_t channel = Play(ScriptSoundChannel, ScriptSoundSample, Vec3{}, false);
  if (channel >= 0) ScriptSoundChannel = channel;
}

bool TSoundEngine::ScriptSoundPlaying() const { return PlayPosition(ScriptSoundChannel) != 0; }

namespace {

// Kept outside the engine, so the settings outlive StopSoundEngine and StartSoundEngine; they
// reach the channels at the next UpdateSoundFrame.
TSoundVolumes gVolumes;

}  // namespace

const TSoundVolumes& SoundVolumes() { return gVolumes; }
void SetMusicVolume(uint8_t volume) { gVolumes.music = volume; }
void SetFxVolume(uint8_t volume) { gVolumes.fx = volume; }
void ResetSoundVolumes() { gVolumes = {}; }

void UpdateSoundFrame() {
  if (!SoundEngine() || !Camera()) return;
  TSoundFrame sound;
  sound.listener = Camera()->GetEyePosition();
  // ViewAxis points against the view direction, hence the signs: an axis of (0, 0, 1) gives a
  // forward of (0, 0, -1).
  sound.forward = {-Camera()->ViewAxis.x, -Camera()->ViewAxis.y, -Camera()->ViewAxis.z};
  sound.paused = World().paused;
  sound.musicVolume = gVolumes.music;
  sound.fxVolume = gVolumes.fx;
  SoundEngine()->UpdateSound(sound);
}

void StopSoundsAtShutdown() {
  if (SoundEngine()) SoundEngine()->StopAll();
}

}  // namespace vx
