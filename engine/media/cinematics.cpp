// The cinematics list: opening, advancing, uploading and drawing RoQ videos.
// See cinematics.h.
//
// Index: helpers / decoding / texture / the list / sound / full-screen
// playback / shader stages.
#include "engine/media/cinematics.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/world_state.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_manager.h"
#include "engine/media/media_host.h"
#include "engine/media/sound_engine.h"

namespace vx {

namespace {

// The engine-wide list of videos and what the frame and the decoder noted.
struct TCinematicsState {
  std::vector<std::unique_ptr<TRoQVideo>> videos;
  int16_t lastAudioKind = 0;
  TCinematicFrame frame;
};
TCinematicsState gCinematics;

}  // namespace

const std::vector<std::unique_ptr<TRoQVideo>>& Cinematics() { return gCinematics.videos; }
int16_t LastAudioKind() { return gCinematics.lastAudioKind; }
const TCinematicFrame& CinematicFrame() { return gCinematics.frame; }
void ResetCinematicFrame() { gCinematics.frame = {}; }

namespace {

// The picture turned and halved for the upload; kept between uploads.
std::vector<uint8_t> UploadScratch;

// ---- helpers ---------------------------------------------------------------------

// Stops the video's sound and drops what was queued; the channel and the
// stream sample stay the video's, for when it plays again.
void StopChannel(TRoQVideo& video) {
  if (video.channel < 0 || !SoundEngine()) return;
  SoundEngine()->Stop(video.channel);
  SoundEngine()->ClearStreamSample(video.sample);
  video.soundStopped = true;
  video.soundPrimed = false;
}

// The video closes: its channel stops for good and its sample's data goes.
void ReleaseSound(TRoQVideo& video) {
  if (video.channel >= 0 && SoundEngine()) {
    SoundEngine()->Stop(video.channel);
    SoundEngine()->FreeStreamSample(video.sample);
  }
  video.channel = -1;
  video.sample = -1;
}

void ReleaseTexture(TRoQVideo& video) {
  if (video.texture != 0 && glDeleteTextures && platform::GLWindowExists())
    glDeleteTextures(1, &video.texture);
  if (RenderCounters().lastBoundTexture == static_cast<int32_t>(video.texture))
    NoteBoundTexture(-1);
  video.texture = 0;
}

// ---- decoding ---------------------------------------------------------------------

void RewindVideo(TRoQVideo& video) {
  video.decoder.Rewind();
  video.playing = 0;
  video.elapsed = 0.0;
}

// Adds the sound of the last decode to the ring.
void KeepSound(TRoQVideo& video) {
  const std::span<const int16_t> sound = video.decoder.Sound();
  if (sound.empty()) return;
  for (const int16_t value : sound) {
    video.ring[video.ringPos] = value;
    video.ringPos = (video.ringPos + 1) % kCinematicRingSize;
  }
  video.hasAudio = true;
}

// One decode step; false when the video could not give a picture (end or
// fault). A fault is logged once and marks the video broken.
bool DecodeStep(TRoQVideo& video) {
  const TRoQStep step = video.decoder.DecodeNextFrame();
  KeepSound(video);
  if (step == TRoQStep::kPicture) video.pictureUploaded = false;
  if (step == TRoQStep::kError) {
    Log(LogLevel::kError, "cinematics", "Roq " + video.name + ": " + video.decoder.Error());
    video.broken = true;
  }
  return step == TRoQStep::kPicture;
}

void NextFrame(int32_t index) {
  TRoQVideo& video = *gCinematics.videos[static_cast<size_t>(index)];
  if (!video.broken) {
    if (DecodeStep(video)) {
      gCinematics.lastAudioKind = video.decoder.AudioKind();
      return;
    }
    if (!video.broken) {
      // The end: back to the first picture, not playing. A file without a
      // single picture ends here for good instead of rewinding every frame.
      RewindVideo(video);
      if (DecodeStep(video))
        gCinematics.lastAudioKind = video.decoder.AudioKind();
      else if (!video.broken) {
        Log(LogLevel::kError, "cinematics", "Roq " + video.name + ": no picture in the file");
        video.broken = true;
      }
    }
  }
  if (video.broken)
    video.playing = 0;
  else if (video.loop) {
    video.playing = 1;
    return;
  }
  StopChannel(video);
  if (!video.keepOpen) {
    if (video.fullScreen)
      StopFullScreenCinematics();
    else
      FreeCinematic(index);
  }
  MediaHost().CinematicsChanged();
}

// ---- texture ------------------------------------------------------------------------

// The GL entry points outlive the window; textures need its context.
bool CanMakeTextures() { return glGenTextures && gluBuild2DMipmaps && platform::GLWindowExists(); }

void CreateTexture(TRoQVideo& video) {
  if (!CanMakeTextures()) return;
  const std::vector<uint8_t> black(video.decoder.Picture().size(), 0);
  glGenTextures(1, &video.texture);
  glBindTexture(GL_TEXTURE_2D, video.texture);
  NoteBoundTexture(static_cast<int32_t>(video.texture));
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, static_cast<GLint>(video.decoder.Width()),
                    static_cast<GLint>(video.decoder.Height()), GL_RGB, GL_BYTE, black.data());
}

// The latest picture goes up bottom row first, as OpenGL expects, each
// colour byte halved so that 0..255 fills the positive range of GL_BYTE.
void UploadPicture(TRoQVideo& video) {
  if (video.texture == 0 || !CanMakeTextures()) return;
  const std::span<const uint8_t> picture = video.decoder.Picture();
  const size_t stride = static_cast<size_t>(video.decoder.Width()) * 3;
  const uint32_t height = video.decoder.Height();
  std::vector<uint8_t>& flipped = UploadScratch;
  flipped.resize(picture.size());
  for (uint32_t row = 0; row < height; ++row) {
    const uint8_t* in = &picture[(height - 1 - row) * stride];
    uint8_t* out = &flipped[row * stride];
    for (size_t i = 0; i < stride; ++i) out[i] = static_cast<uint8_t>(in[i] >> 1);
  }
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, video.texture);
  NoteBoundTexture(static_cast<int32_t>(video.texture));
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, static_cast<GLint>(video.decoder.Width()),
                    static_cast<GLint>(height), GL_RGB, GL_BYTE, flipped.data());
  video.pictureUploaded = true;
}

void UpdateCinematic(int32_t index) {
  if (World().paused) return;
  TRoQVideo& video = *gCinematics.videos[static_cast<size_t>(index)];
  if (video.playing == 1) video.elapsed += Timer() ? Timer()->frameTime : 0.0;
  const double target = std::floor(video.decoder.FramesPerSecond() * video.elapsed);
  HandOverCinematicSound(video);
  if (target >= 0.0 && static_cast<double>(video.decoder.FramesDecoded()) - 1.0 < target) {
    UploadPicture(video);
    if (video.playing == 1) NextFrame(index);
  } else if (video.playing != 1 && !video.pictureUploaded) {
    // A video that waits (a dynamic_roq not yet used, or sent back to its
    // start) shows the picture it waits at, not black or where it stopped.
    UploadPicture(video);
  }
}

}  // namespace

// ---- the list ---------------------------------------------------------------------------

TRoQVideo* CinematicAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= gCinematics.videos.size()) return nullptr;
  return gCinematics.videos[static_cast<size_t>(index)].get();
}

int32_t OpenCinematic(const std::string& path, bool fullScreen) {
  for (size_t i = 0; i < gCinematics.videos.size(); ++i)
    if (gCinematics.videos[i] && gCinematics.videos[i]->name == path)
      return static_cast<int32_t>(i);
  if (fullScreen) StopFullScreenCinematics();
  const int32_t index = static_cast<int32_t>(gCinematics.videos.size());
  auto video = std::make_unique<TRoQVideo>();
  video->name = path;
  if (!ReadGameFile(path, video->file)) {
    Log(LogLevel::kError, "cinematics", "Roq " + path + ": cannot be read");
    return index;  // one past the list: an empty entry
  }
  if (!video->decoder.Open(video->file)) {
    Log(LogLevel::kError, "cinematics", "Roq " + path + ": " + video->decoder.Error());
    return index;
  }
  video->fullScreen = fullScreen;
  CreateTexture(*video);
  gCinematics.videos.push_back(std::move(video));
  NextFrame(index);
  return index;
}

bool DrawCinematics() {
  bool drewFullScreen = false;
  for (size_t i = 0; i < gCinematics.videos.size(); ++i) {
    if (!gCinematics.videos[i]) continue;
    UpdateCinematic(static_cast<int32_t>(i));
    if (i >= gCinematics.videos.size()) break;
    const TRoQVideo* video = gCinematics.videos[i].get();
    if (!video || !video->fullScreen) continue;
    DrawTexturedQuad(video->texture, Vec3{1.0f, 1.0f, 1.0f}, 0.0f, 0.0f,
                     static_cast<float>(Window().width), static_cast<float>(Window().height), 1.0f);
    drewFullScreen = true;
  }
  return drewFullScreen;
}

void RewindCinematic(int32_t index) {
  TRoQVideo* video = CinematicAt(index);
  if (!video) return;
  RewindVideo(*video);
  video->ringPos = 0;  // what was decoded before the rewind is never heard
  NextFrame(index);
}

bool FullScreenCinematicOpen() {
  for (const auto& video : gCinematics.videos)
    if (video && video->fullScreen) return true;
  return false;
}

void StopFullScreenCinematics() {
  for (size_t i = 0; i < gCinematics.videos.size(); ++i) {
    if (!gCinematics.videos[i] || !gCinematics.videos[i]->fullScreen) continue;
    FreeCinematic(static_cast<int32_t>(i));
  }
  MediaHost().CinematicsChanged();
}

void FreeCinematic(int32_t index) {
  if (!CinematicAt(index)) return;
  // A menu's video has no sound; any other's stops with it.
  ReleaseSound(*gCinematics.videos[static_cast<size_t>(index)]);
  ReleaseTexture(*gCinematics.videos[static_cast<size_t>(index)]);
  gCinematics.videos[static_cast<size_t>(index)].reset();
  if (static_cast<size_t>(index) + 1 == gCinematics.videos.size()) gCinematics.videos.pop_back();
}

void ClearCinematics() {
  for (auto& video : gCinematics.videos) {
    if (!video) continue;
    ReleaseSound(*video);
    ReleaseTexture(*video);
  }
  gCinematics.videos.clear();
  gCinematics.lastAudioKind = 0;
}

// ---- sound ------------------------------------------------------------------------------

bool StartCinematicSound(TRoQVideo& video, bool positioned, const Vec3& at) {
  if (!SoundEngine() || !SoundEngine()->Initialised() || video.channel >= 0) return false;
  const int32_t sample =
      SoundEngine()->AllocStreamSample(positioned ? TStreamMode::Stereo3D : TStreamMode::Stereo2D);
  if (sample < 0) return false;
  const int32_t channel = SoundEngine()->Play(-1, sample, at, positioned);
  if (channel < 0) {
    SoundEngine()->FreeStreamSample(sample);
    return false;
  }
  video.sample = sample;
  video.channel = channel;
  video.soundStopped = false;
  video.soundPrimed = false;
  return true;
}

void HandOverCinematicSound(TRoQVideo& video) {
  if (video.channel < 0 || !SoundEngine()) {
    video.ringPos = 0;  // nobody listens
    return;
  }
  if (video.playing != 1) {
    if (!video.soundStopped) StopChannel(video);
    return;
  }
  if (video.soundStopped) {
    // Playing again (a dynamic_roq used after it stopped): the stream goes
    // back on its channel, where it was placed.
    const std::vector<TChannel>& channels = SoundEngine()->Channels();
    const size_t channel = static_cast<size_t>(video.channel);
    const Vec3 at = channel < channels.size() ? channels[channel].position : Vec3{};
    const bool positioned = channel < channels.size() && channels[channel].positioned;
    if (SoundEngine()->Play(video.channel, video.sample, at, positioned) < 0) return;
    video.soundStopped = false;
  }
  if (!video.hasAudio || video.ringPos == 0) return;
  if (!video.soundPrimed) {
    const uint32_t lead =
        2 * 2 * kRoQSampleRate / std::max<uint32_t>(video.decoder.FramesPerSecond(), 1);
    if (video.ringPos < lead) return;
    video.soundPrimed = true;
  }
  // The ring has wrapped only when a single update decoded more than it
  // holds, which one picture's sound never does.
  SoundEngine()->QueueStreamPiece(video.sample,
                                  std::span<const int16_t>(video.ring.data(), video.ringPos));
  video.lastBlock = static_cast<int32_t>(video.ringPos);
  video.ringPos = 0;
}

// ---- full-screen playback -------------------------------------------------------------

std::string FindCinematicFile(const std::string& name) {
  for (const std::string& candidate : {name, "/video/" + name, "/movies/" + name, name + ".roq",
                                       "/video/" + name + ".roq", "/movies/" + name + ".roq"}) {
    const std::string path = FindGameFile(candidate);
    if (!path.empty()) return path;
  }
  return "";
}

int32_t PlayFullScreenCinematic(const std::string& path, bool logLoading) {
  const int32_t index = OpenCinematic(path, true);
  TRoQVideo* video = CinematicAt(index);
  if (!video) {
    MediaHost().CinematicsChanged();
    return -1;
  }
  if (logLoading) {
    EngineLog("");
    EngineLog("Loading Roq: " + path);
    EngineLog("");
  }
  EngineLog("--- Roq Header ---");
  EngineLog("FPS: " + std::to_string(video->decoder.FramesPerSecond()));
  EngineLog("Width: " + std::to_string(video->decoder.Width()));
  EngineLog("Height: " + std::to_string(video->decoder.Height()));
  video->playing = 1;
  video->keepOpen = false;
  video->loop = false;
  StartCinematicSound(*video, false);
  MediaHost().CinematicsChanged();
  return index;
}

void RunCinematicsFrame() { gCinematics.frame.drawn = DrawCinematics(); }

// ---- shader stages ------------------------------------------------------------------------

void StartShaderVideos(TShaderManager& shaders) {
  for (int32_t index = 0; index < shaders.Count(); ++index) {
    for (TLayer& layer : shaders.Items(index).Layers) {
      if (!layer.VideoMap || layer.Names.empty()) continue;
      layer.Textures[0] = 0;
      std::string name = layer.Names[0];
      std::replace(name.begin(), name.end(), '\\', '/');
      const std::string path = FindCinematicFile(name);
      if (path.empty()) {
        Log(LogLevel::kError, "cinematics",
            "Roq File Not Found: " + name + " (shader " + shaders.Items(index).Name + ")");
        continue;
      }
      TRoQVideo* video = CinematicAt(OpenCinematic(path, false));
      if (!video) continue;  // the open logged why
      video->playing = 1;
      video->keepOpen = true;
      video->loop = true;
      layer.Textures[0] = video->texture;
    }
  }
}

}  // namespace vx
