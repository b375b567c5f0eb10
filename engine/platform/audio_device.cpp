// OpenAL Soft and libsndfile behind the engine's channel-and-sample layer.
//
// Index: device | decoding | samples | channels | listener.
//
// Each engine channel owns one OpenAL source for the whole run. An ordinary
// sample is one OpenAL buffer that any number of channels may play; a stream
// sample is a list of buffers ("pieces") queued on the one channel that
// plays it, and pieces are deleted once played.
#include "engine/platform/audio_device.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#include <sndfile.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <unordered_map>

namespace vx::audio {

namespace {

// A sound larger than this many channels is not a game sound.
constexpr int kMaxFileChannels = 64;
constexpr int kMaxRate = 384000;
constexpr int kStereoSources = 16;  // asked for beside the mono ones
constexpr sf_count_t kReadFrames = 4096;
constexpr int kPiecesAhead = 8;  // of a quarter second each

struct MemoryFile {
  std::span<const uint8_t> bytes;
  sf_count_t position = 0;
};

sf_count_t MemoryLength(void* user) { return static_cast<MemoryFile*>(user)->bytes.size(); }

sf_count_t MemorySeek(sf_count_t offset, int whence, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
  sf_count_t base = 0;
  if (whence == SEEK_CUR)
    base = f.position;
  else if (whence == SEEK_END)
    base = size;
  else if (whence != SEEK_SET)
    return -1;
  if ((offset > 0 && base > size - offset) || base + offset < 0) return -1;
  f.position = base + offset;
  return f.position;
}

sf_count_t MemoryRead(void* out, sf_count_t count, void* user) {
  MemoryFile& f = *static_cast<MemoryFile*>(user);
  const sf_count_t size = static_cast<sf_count_t>(f.bytes.size());
  if (count <= 0 || f.position >= size) return 0;
  const sf_count_t n = std::min(count, size - f.position);
  std::memcpy(out, f.bytes.data() + f.position, static_cast<size_t>(n));
  f.position += n;
  return n;
}

sf_count_t MemoryWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t MemoryTell(void* user) { return static_cast<MemoryFile*>(user)->position; }

// A long file decoded as it plays: its bytes stay in memory and Update keeps
// kPiecesAhead pieces decoded ahead of the play position.
struct Decoder {
  std::vector<uint8_t> bytes;
  MemoryFile file;
  SNDFILE* sf = nullptr;
  int fileChannels = 0;
  bool ended = false;  // read to the end (a looping file never ends)
  bool fresh = true;   // nothing played since the last rewind
  ~Decoder() {
    if (sf) sf_close(sf);
  }
};

struct Sample {
  std::vector<ALuint> buffers;  // a stream's pieces in play order
  std::vector<int> pieceFrames;
  int channels = 1;
  int rate = kMixRate;
  int nominalFrames = 0;
  bool loop = false;
  bool stream = false;
  bool queued = false;               // stream fed piece by piece: played pieces are dropped
  int boundChannel = -1;             // stream: the channel its pieces are queued on
  std::unique_ptr<Decoder> decoder;  // a stream decoded from a file as it plays
};

struct Channel {
  ALuint source = 0;
  SampleId sample = 0;
  bool armed = false;  // from Play until Stop
  bool paused = false;
  int64_t consumed = 0;  // frames of the pieces already dropped
  // The stream ran dry: its source stopped at the end of its queue, every
  // piece played and dropped. A stopped source counts whatever is queued on
  // it as processed, so until it plays again nothing is reclaimed.
  bool dry = false;
};

struct Device {
  ALCdevice* device = nullptr;
  ALCcontext* context = nullptr;
  bool loopback = false;
  LPALCRENDERSAMPLESSOFT renderSamples = nullptr;
  std::vector<Channel> channels;
  std::unordered_map<SampleId, Sample> samples;
  SampleId nextSample = 1;
};

// Never destroyed: the engine may close the device from its own exit-time
// destructors, which can run after this file's statics would be gone.
Device& gDevice = *new Device;

bool IsOpenImpl() { return gDevice.context != nullptr; }

Channel* FindChannel(int channel) {
  if (!IsOpenImpl() || channel < 0 || channel >= static_cast<int>(gDevice.channels.size()))
    return nullptr;
  return &gDevice.channels[channel];
}

Sample* FindSample(SampleId id) {
  if (!IsOpenImpl()) return nullptr;
  const auto it = gDevice.samples.find(id);
  return it == gDevice.samples.end() ? nullptr : &it->second;
}

ALenum BufferFormat(int channels) { return channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16; }

ALint SourceState(const Channel& c) {
  ALint state = AL_INITIAL;
  alGetSourcei(c.source, AL_SOURCE_STATE, &state);
  return state;
}

ALuint MakeBuffer(std::span<const int16_t> pcm, int channels, int rate) {
  if (pcm.size_bytes() > static_cast<size_t>(INT_MAX)) return 0;
  alGetError();
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  if (alGetError() != AL_NO_ERROR) return 0;
  alBufferData(buffer, BufferFormat(channels), pcm.data(), static_cast<ALsizei>(pcm.size_bytes()),
               rate);
  if (alGetError() != AL_NO_ERROR) {
    alDeleteBuffers(1, &buffer);
    return 0;
  }
  return buffer;
}

// Takes the channel's source off whatever it was playing.
void Detach(Channel& c) {
  alSourceStop(c.source);
  alSourcei(c.source, AL_BUFFER, 0);
  if (Sample* s = FindSample(c.sample);
      s && s->boundChannel == static_cast<int>(&c - gDevice.channels.data()))
    s->boundChannel = -1;
  c.sample = 0;
  c.armed = false;
  c.paused = false;
  c.consumed = 0;
  c.dry = false;
}

void DetachUsers(SampleId id) {
  for (Channel& c : gDevice.channels)
    if (c.sample == id) Detach(c);
}

void DeleteBuffers(Sample& s) {
  if (!s.buffers.empty()) alDeleteBuffers(static_cast<ALsizei>(s.buffers.size()), s.buffers.data());
  s.buffers.clear();
  s.pieceFrames.clear();
}

// Unqueues and deletes the first `count` pieces of a stream (played ones).
void DropPieces(Sample& s, Channel& c, ALint count) {
  count = std::min<ALint>(count, static_cast<ALint>(s.buffers.size()));
  if (count <= 0) return;
  alSourceUnqueueBuffers(c.source, count, s.buffers.data());
  alDeleteBuffers(count, s.buffers.data());
  for (ALint i = 0; i < count; ++i) c.consumed += s.pieceFrames[i];
  if (s.decoder) s.decoder->fresh = false;
  s.buffers.erase(s.buffers.begin(), s.buffers.begin() + count);
  s.pieceFrames.erase(s.pieceFrames.begin(), s.pieceFrames.begin() + count);
}

// Drops the pieces a stream's channel has finished with. A source that
// stopped on its own has played its whole queue: the channel is marked dry
// and the pieces queued from then on wait for the next start.
void Reclaim(Sample& s) {
  Channel* c = FindChannel(s.boundChannel);
  // A source stopped by Stop keeps its pieces for a restart.
  if (!s.queued || !c || !c->armed || c->dry) return;
  // The state is read after the count: a source that stopped in between
  // has played everything queued on it.
  ALint processed = 0;
  alGetSourcei(c->source, AL_BUFFERS_PROCESSED, &processed);
  if (SourceState(*c) == AL_STOPPED) {
    DropPieces(s, *c, static_cast<ALint>(s.buffers.size()));
    c->dry = true;
    return;
  }
  DropPieces(s, *c, processed);
}

// Starts a dry channel again on the pieces queued since it ran dry (a
// stopped source is rewound first: played as it is, it stays silent).
void Resume(const Sample& s, Channel& c) {
  if (!c.dry || !c.armed || c.paused || s.buffers.empty()) return;
  c.dry = false;
  alSourceRewind(c.source);
  alSourcePlay(c.source);
}

std::string DeviceString(ALCdevice* device, ALCenum what) {
  const ALCchar* text = alcGetString(device, what);
  return text ? text : "";
}

}  // namespace

// ---- device ------------------------------------------------------------------

bool Open(const DeviceRequest& request, DeviceReport& report, std::string& error) {
  Close();
  Device& d = gDevice;
  std::vector<ALCint> attributes = {ALC_FREQUENCY, kMixRate,           ALC_MONO_SOURCES,
                                    kChannelCount, ALC_STEREO_SOURCES, kStereoSources};
  if (request.loopback) {
    auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
        alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
    d.renderSamples = reinterpret_cast<LPALCRENDERSAMPLESSOFT>(
        alcGetProcAddress(nullptr, "alcRenderSamplesSOFT"));
    if (!openLoopback || !d.renderSamples) {
      error = "OpenAL has no loopback device (ALC_SOFT_loopback)";
      return false;
    }
    d.device = openLoopback(nullptr);
    d.loopback = true;
    attributes.insert(attributes.end(),
                      {ALC_FORMAT_CHANNELS_SOFT, ALC_STEREO_SOFT, ALC_FORMAT_TYPE_SOFT,
                       ALC_SHORT_SOFT, ALC_HRTF_SOFT, ALC_FALSE});
  } else {
    d.device = alcOpenDevice(request.device.empty() ? nullptr : request.device.c_str());
  }
  if (!d.device) {
    error = request.device.empty() ? "no audio device could be opened"
                                   : "audio device \"" + request.device + "\" could not be opened";
    d = Device{};
    return false;
  }
  attributes.push_back(0);
  d.context = alcCreateContext(d.device, attributes.data());
  if (!d.context || !alcMakeContextCurrent(d.context)) {
    error = "no OpenAL context on " + DeviceString(d.device, ALC_DEVICE_SPECIFIER);
    Close();
    return false;
  }
  alDistanceModel(AL_NONE);
  alGetError();
  for (int i = 0; i < kChannelCount; ++i) {
    Channel c;
    alGenSources(1, &c.source);
    if (alGetError() != AL_NO_ERROR) break;
    alSourcef(c.source, AL_GAIN, 0.0f);
    alSourcei(c.source, AL_SOURCE_RELATIVE, AL_TRUE);
    d.channels.push_back(c);
  }
  if (d.channels.empty()) {
    error = "OpenAL gave no sources";
    Close();
    return false;
  }

  ALCint rate = 0;
  alcGetIntegerv(d.device, ALC_FREQUENCY, 1, &rate);
  std::string name = DeviceString(d.device, ALC_ALL_DEVICES_SPECIFIER);
  if (name.empty()) name = DeviceString(d.device, ALC_DEVICE_SPECIFIER);
  const ALchar* renderer = alGetString(AL_RENDERER);
  const ALchar* version = alGetString(AL_VERSION);
  report.deviceName = request.loopback ? "Loopback" : name;
  report.output = std::string(renderer ? renderer : "OpenAL") + " " + (version ? version : "") +
                  ", " + std::to_string(rate) + " Hz";
  report.channels = static_cast<int>(d.channels.size());
  report.rate = rate;
  return true;
}

void Close() {
  Device& d = gDevice;
  if (d.context) {
    for (Channel& c : d.channels) {
      alSourceStop(c.source);
      alSourcei(c.source, AL_BUFFER, 0);
      alDeleteSources(1, &c.source);
    }
    for (auto& [id, s] : d.samples) DeleteBuffers(s);
    alcMakeContextCurrent(nullptr);
    alcDestroyContext(d.context);
  }
  if (d.device) alcCloseDevice(d.device);
  d = Device{};
}

bool IsOpen() { return IsOpenImpl(); }

std::vector<std::string> DeviceNames() {
  std::vector<std::string> names;
  const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT");
  const ALCchar* list =
      alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
  while (list && *list) {
    names.emplace_back(list);
    list += std::strlen(list) + 1;
  }
  return names;
}

bool RenderLoopback(std::vector<int16_t>& out, int frames) {
  if (!IsOpenImpl() || !gDevice.loopback || frames < 0) return false;
  out.assign(static_cast<size_t>(frames) * 2, 0);
  gDevice.renderSamples(gDevice.device, out.data(), frames);
  return true;
}

// ---- decoding --------------------------------------------------------------------

namespace {

uint32_t Le32(std::span<const uint8_t> bytes, size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<uint32_t>(bytes[at + 3]) << 24;
}

// Why the chunks of a RIFF WAVE file do not fit together, or "" when they
// do (and for any other kind of file). libsndfile trusts chunk sizes: a
// 63-byte file whose LIST chunk claims more than the file holds keeps it
// spinning in sf_open. Only the data chunk may run past the end (what is
// there plays); every other chunk, and every piece of a LIST, must fit.
std::string BrokenWaveChunks(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return "";
  const uint64_t size = bytes.size();
  bool format = false, data = false;
  uint64_t at = 12;
  while (at + 8 <= size) {
    const std::string id(reinterpret_cast<const char*>(bytes.data() + at), 4);
    const uint64_t length = Le32(bytes, at + 4);
    const uint64_t body = at + 8;
    if (id == "data") {
      if (!format) return "WAVE data before its format chunk";
      data = true;
      if (body + length > size) break;
    } else if (body + length > size) {
      return "WAVE chunk of " + std::to_string(length) + " bytes runs past the end of the file";
    }
    if (id == "fmt ") {
      if (length < 16) return "WAVE format chunk of " + std::to_string(length) + " bytes";
      format = true;
    }
    if (id == "LIST" && length >= 4) {
      for (uint64_t piece = body + 4; piece < body + length;) {
        if (piece + 8 > body + length || piece + 8 + Le32(bytes, piece + 4) > body + length)
          return "WAVE LIST piece runs past the end of its chunk";
        const uint64_t pieceLength = Le32(bytes, piece + 4);
        piece += 8 + pieceLength + (pieceLength & 1);
      }
    }
    at = body + length + (length & 1);
  }
  if (!data) return "WAVE file without a data chunk";
  return "";
}

// Opens a file held in memory (`file` must outlive the handle). Null with
// the reason for a file that is not a sound or has a layout we refuse.
SNDFILE* OpenMemory(MemoryFile& file, SF_INFO& info, std::string& error) {
  if (file.bytes.empty()) {
    error = "empty file";
    return nullptr;
  }
  error = BrokenWaveChunks(file.bytes);
  if (!error.empty()) return nullptr;
  static SF_VIRTUAL_IO io{MemoryLength, MemorySeek, MemoryRead, MemoryWrite, MemoryTell};
  info = SF_INFO{};
  SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &file);
  if (!sf) {
    // Past its public codes libsndfile's texts can mislead: garbage that
    // the MP3 reader rejects reads "File does not exist or is not a
    // regular file (possibly a pipe?)".
    error = sf_error(nullptr) > SF_ERR_UNSUPPORTED_ENCODING ? "broken or unrecognised sound data"
                                                            : sf_strerror(nullptr);
    return nullptr;
  }
  if (info.channels < 1 || info.channels > kMaxFileChannels || info.samplerate < 1 ||
      info.samplerate > kMaxRate) {
    error = "unsupported layout: " + std::to_string(info.channels) + " channels at " +
            std::to_string(info.samplerate) + " Hz";
    sf_close(sf);
    return nullptr;
  }
  sf_command(sf, SFC_SET_CLIPPING, nullptr, SF_TRUE);
  return sf;
}

// Reads up to `maxFrames` frames and appends them to `out` in the engine's
// layout: mixed down to one channel, or the first one or two kept. The
// number of frames read; 0 at the end of the file or on a read error.
sf_count_t AppendFrames(SNDFILE* sf, int fileChannels, int channels, sf_count_t maxFrames,
                        std::vector<int16_t>& out) {
  thread_local std::vector<int16_t> block;
  block.resize(static_cast<size_t>(kReadFrames) * fileChannels);
  sf_count_t total = 0;
  while (total < maxFrames) {
    const sf_count_t got =
        sf_readf_short(sf, block.data(), std::min(kReadFrames, maxFrames - total));
    if (got <= 0) break;
    for (sf_count_t f = 0; f < got; ++f) {
      const int16_t* frame = block.data() + f * fileChannels;
      if (channels == 1 && fileChannels > 1) {
        int32_t sum = 0;
        for (int c = 0; c < fileChannels; ++c) sum += frame[c];
        out.push_back(static_cast<int16_t>(sum / fileChannels));
      } else {
        out.insert(out.end(), frame, frame + channels);
      }
    }
    total += got;
  }
  return total;
}

}  // namespace

bool DecodeSound(std::span<const uint8_t> bytes, bool mono, DecodedSound& out, std::string& error) {
  out = DecodedSound{};
  MemoryFile file{bytes};
  SF_INFO info;
  SNDFILE* sf = OpenMemory(file, info, error);
  if (!sf) return false;
  const int channels = mono ? 1 : std::min(info.channels, 2);
  for (;;) {
    if (AppendFrames(sf, info.channels, channels, kReadFrames, out.pcm) == 0) break;
    if (out.pcm.size() > kMaxDecodedSamples) {
      error = "longer than the engine accepts";
      sf_close(sf);
      out = DecodedSound{};
      return false;
    }
  }
  const int status = sf_error(sf);
  sf_close(sf);
  if (out.pcm.empty()) {
    error = status != SF_ERR_NO_ERROR ? sf_error_number(status) : "no sound data";
    out = DecodedSound{};
    return false;
  }
  out.channels = channels;
  out.rate = info.samplerate;
  return true;
}

// ---- samples ---------------------------------------------------------------------

namespace {

// Decodes pieces until kPiecesAhead wait unplayed, queueing them on the
// channel that plays the sample; a channel that ran dry starts again.
void Fill(Sample& s) {
  Decoder& d = *s.decoder;
  Channel* c = FindChannel(s.boundChannel);
  Reclaim(s);
  const ALint waiting = static_cast<ALint>(s.buffers.size());
  const sf_count_t pieceFrames = std::max(1, s.rate / 4);
  std::vector<int16_t> pcm;
  while (!d.ended && static_cast<int>(s.buffers.size()) < kPiecesAhead) {
    pcm.clear();
    sf_count_t got = AppendFrames(d.sf, d.fileChannels, s.channels, pieceFrames, pcm);
    if (got == 0 && s.loop && sf_seek(d.sf, 0, SEEK_SET) == 0)
      got = AppendFrames(d.sf, d.fileChannels, s.channels, pieceFrames, pcm);
    if (got == 0) {
      d.ended = true;
      break;
    }
    const ALuint buffer = MakeBuffer(pcm, s.channels, s.rate);
    if (!buffer) break;
    s.buffers.push_back(buffer);
    s.pieceFrames.push_back(static_cast<int>(got));
    if (c && c->sample != 0) alSourceQueueBuffers(c->source, 1, &buffer);
  }
  if (!c) return;
  if (c->armed && !c->dry && SourceState(*c) == AL_STOPPED) {
    // It ran out while this was decoding: what waited before has played.
    DropPieces(s, *c, waiting);
    c->dry = true;
  }
  Resume(s, *c);
}

// Back to the start of the file, unless nothing has been played yet.
void Rewind(Sample& s) {
  Decoder& d = *s.decoder;
  if (d.fresh) return;
  DeleteBuffers(s);
  d.ended = sf_seek(d.sf, 0, SEEK_SET) != 0;
  d.fresh = true;
  Fill(s);
}

}  // namespace

SampleId CreateDecodingSample(std::vector<uint8_t> bytes, bool loop, std::string& error) {
  if (!IsOpenImpl()) return 0;
  auto decoder = std::make_unique<Decoder>();
  decoder->bytes = std::move(bytes);
  decoder->file = MemoryFile{decoder->bytes};
  SF_INFO info;
  decoder->sf = OpenMemory(decoder->file, info, error);
  if (!decoder->sf) return 0;
  decoder->fileChannels = info.channels;
  Sample s;
  s.channels = std::min(info.channels, 2);
  s.rate = info.samplerate;
  s.nominalFrames = static_cast<int>(std::clamp<sf_count_t>(info.frames, 0, INT_MAX));
  s.loop = loop;
  s.stream = true;
  s.queued = true;
  s.decoder = std::move(decoder);
  Fill(s);
  if (s.buffers.empty()) {
    error = "no sound data";
    return 0;
  }
  const SampleId id = gDevice.nextSample++;
  gDevice.samples.emplace(id, std::move(s));
  return id;
}

SampleId CreateSample(const DecodedSound& sound, bool loop) {
  if (!IsOpenImpl() || (sound.channels != 1 && sound.channels != 2) || sound.rate < 1 ||
      sound.Frames() == 0 || sound.Frames() > static_cast<size_t>(INT_MAX))
    return 0;
  const ALuint buffer = MakeBuffer(sound.pcm, sound.channels, sound.rate);
  if (!buffer) return 0;
  Sample s;
  s.buffers = {buffer};
  s.pieceFrames = {static_cast<int>(sound.Frames())};
  s.channels = sound.channels;
  s.rate = sound.rate;
  s.nominalFrames = static_cast<int>(sound.Frames());
  s.loop = loop;
  const SampleId id = gDevice.nextSample++;
  gDevice.samples.emplace(id, std::move(s));
  return id;
}

SampleId AllocStreamSample(int frames, int channels, int rate) {
  if (!IsOpenImpl() || frames < 1 || (channels != 1 && channels != 2) || rate < 1 ||
      rate > kMaxRate)
    return 0;
  Sample s;
  s.channels = channels;
  s.rate = rate;
  s.nominalFrames = frames;
  s.stream = true;
  const SampleId id = gDevice.nextSample++;
  gDevice.samples.emplace(id, std::move(s));
  return id;
}

bool UploadSample(SampleId id, std::span<const int16_t> pcm) {
  Sample* s = FindSample(id);
  if (!s || !s->stream) return false;
  DetachUsers(id);
  DeleteBuffers(*s);
  std::vector<int16_t> data(static_cast<size_t>(s->nominalFrames) * s->channels, 0);
  std::copy_n(pcm.begin(), std::min(pcm.size(), data.size()), data.begin());
  const ALuint buffer = MakeBuffer(data, s->channels, s->rate);
  if (!buffer) return false;
  s->buffers = {buffer};
  s->pieceFrames = {s->nominalFrames};
  s->queued = false;
  return true;
}

bool QueuePiece(SampleId id, std::span<const int16_t> pcm) {
  Sample* s = FindSample(id);
  if (!s || !s->stream || pcm.size() < static_cast<size_t>(s->channels)) return false;
  const size_t frames = pcm.size() / s->channels;
  if (frames > static_cast<size_t>(INT_MAX)) return false;
  const ALuint buffer = MakeBuffer(pcm.first(frames * s->channels), s->channels, s->rate);
  if (!buffer) return false;
  s->queued = true;
  Reclaim(*s);
  s->buffers.push_back(buffer);
  s->pieceFrames.push_back(static_cast<int>(frames));
  if (Channel* c = FindChannel(s->boundChannel); c && c->sample == id) {
    alSourceQueueBuffers(c->source, 1, &buffer);
    if (SourceState(*c) == AL_INITIAL && c->armed && !c->paused)
      alSourcePlay(c->source);
    else
      Resume(*s, *c);
  }
  return true;
}

int QueuedPieces(SampleId id) {
  Sample* s = FindSample(id);
  if (!s) return 0;
  Reclaim(*s);
  return static_cast<int>(s->buffers.size());
}

void ClearPieces(SampleId id) {
  Sample* s = FindSample(id);
  if (!s || !s->stream || s->decoder) return;
  DetachUsers(id);
  DeleteBuffers(*s);
  s->queued = true;
}

int SampleLength(SampleId id) {
  const Sample* s = FindSample(id);
  return s ? s->nominalFrames : 0;
}

void FreeSample(SampleId id) {
  Sample* s = FindSample(id);
  if (!s) return;
  DetachUsers(id);
  DeleteBuffers(*s);
  gDevice.samples.erase(id);
}

// ---- channels ----------------------------------------------------------------------

bool Play(int channel, SampleId id, bool paused) {
  Channel* c = FindChannel(channel);
  Sample* s = FindSample(id);
  if (!c || !s) return false;
  Detach(*c);
  if (s->stream) {
    if (Channel* other = FindChannel(s->boundChannel)) Detach(*other);
    if (s->decoder) Rewind(*s);
    if (!s->buffers.empty())
      alSourceQueueBuffers(c->source, static_cast<ALsizei>(s->buffers.size()), s->buffers.data());
    s->boundChannel = channel;
    alSourcei(c->source, AL_LOOPING, AL_FALSE);
  } else {
    alSourcei(c->source, AL_BUFFER, static_cast<ALint>(s->buffers.front()));
    alSourcei(c->source, AL_LOOPING, s->loop ? AL_TRUE : AL_FALSE);
  }
  alSourceRewind(c->source);
  c->sample = id;
  c->armed = true;
  c->paused = paused;
  if (!paused && !s->buffers.empty()) alSourcePlay(c->source);
  return true;
}

void SetPaused(int channel, bool paused) {
  Channel* c = FindChannel(channel);
  if (!c || !c->armed || c->paused == paused) return;
  c->paused = paused;
  const ALint state = SourceState(*c);
  if (paused) {
    if (state == AL_PLAYING) alSourcePause(c->source);
    return;
  }
  ALint queued = 0;
  alGetSourcei(c->source, AL_BUFFERS_QUEUED, &queued);
  if ((state == AL_INITIAL || state == AL_PAUSED) && queued > 0)
    alSourcePlay(c->source);
  else if (Sample* s = FindSample(c->sample); s && s->boundChannel == channel)
    Resume(*s, *c);
}

void Stop(int channel) {
  if (Channel* c = FindChannel(channel)) {
    alSourceStop(c->source);
    c->armed = false;
    c->dry = false;
  }
}

void SetVolume(int channel, int volume) {
  if (Channel* c = FindChannel(channel))
    alSourcef(c->source, AL_GAIN, static_cast<float>(std::clamp(volume, 0, 255)) / 255.0f);
}

void SetAllVolumes(int volume) {
  for (int i = 0; i < static_cast<int>(gDevice.channels.size()); ++i) SetVolume(i, volume);
}

bool IsPlaying(int channel) {
  const Channel* c = FindChannel(channel);
  return c && c->armed && SourceState(*c) != AL_STOPPED;
}

int64_t CurrentPosition(int channel) {
  const Channel* c = FindChannel(channel);
  if (!c || !c->armed) return 0;
  const ALint state = SourceState(*c);
  if (state != AL_PLAYING && state != AL_PAUSED) return 0;
  ALint offset = 0;
  alGetSourcei(c->source, AL_SAMPLE_OFFSET, &offset);
  return c->consumed + offset;
}

void SetPosition(int channel, const float position[3], bool positioned) {
  Channel* c = FindChannel(channel);
  if (!c) return;
  alSourcei(c->source, AL_SOURCE_RELATIVE, positioned ? AL_FALSE : AL_TRUE);
  if (positioned)
    alSourcefv(c->source, AL_POSITION, position);
  else
    alSource3f(c->source, AL_POSITION, 0.0f, 0.0f, 0.0f);
}

// ---- listener ------------------------------------------------------------------------

void SetListener(const float position[3], const float forward[3], const float top[3]) {
  if (!IsOpenImpl()) return;
  const ALfloat orientation[6] = {forward[0], forward[1], forward[2], top[0], top[1], top[2]};
  alListenerfv(AL_POSITION, position);
  alListener3f(AL_VELOCITY, 0.0f, 0.0f, 0.0f);
  alListenerfv(AL_ORIENTATION, orientation);
}

void Update() {
  if (!IsOpenImpl()) return;
  for (auto& [id, s] : gDevice.samples) {
    if (!s.stream) continue;
    Reclaim(s);
    if (s.decoder) Fill(s);
  }
}

}  // namespace vx::audio
