// The cinematics list: opening, advancing, uploading and drawing RoQ videos.
// See cinematics.h.
//
// Index: helpers / decoding / texture / the list / full-screen playback.
#include "engine/common/engine_hooks.h"
#include "engine/world/level_life.h"
#include "engine/media/cinematics.h"

#include <cmath>

#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/window_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/world_state.h"
#include "engine/materials/overlay.h"

namespace vx {

void (*OnCinematicsChanged)() = nullptr;

std::vector<std::unique_ptr<TRoQVideo>> Cinematics;
int16_t LastAudioKind = 0;

namespace {

// The picture turned and halved for the upload; kept between uploads.
std::vector<uint8_t> UploadScratch;

// ---- helpers ---------------------------------------------------------------------

void StopChannel(TRoQVideo& video) {
  // The sound engine stops the video's channel here once it exists.
  video.channel = -1;
}

void ReleaseTexture(TRoQVideo& video) {
  if (video.texture != 0 && glDeleteTextures) glDeleteTextures(1, &video.texture);
  if (LastBoundTexture == static_cast<int32_t>(video.texture)) LastBoundTexture = -1;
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
  if (step == TRoQStep::kError) {
    EngineLog("Roq " + video.name + ": " + video.decoder.Error());
    video.broken = true;
  }
  return step == TRoQStep::kPicture;
}

void NextFrame(int32_t index) {
  TRoQVideo& video = *Cinematics[static_cast<size_t>(index)];
  if (!video.broken) {
    if (DecodeStep(video)) {
      LastAudioKind = video.decoder.AudioKind();
      return;
    }
    if (!video.broken) {
      // The end: back to the first picture, not playing. A file without a
      // single picture ends here for good instead of rewinding every frame.
      RewindVideo(video);
      if (DecodeStep(video)) LastAudioKind = video.decoder.AudioKind();
      else if (!video.broken) {
        EngineLog("Roq " + video.name + ": no picture in the file");
        video.broken = true;
      }
    }
  }
  if (video.broken) video.playing = 0;
  else if (video.loop) {
    video.playing = 1;
    return;
  }
  StopChannel(video);
  if (!video.keepOpen) {
    if (video.fullScreen) StopFullScreenCinematics();
    else FreeCinematic(index);
  }
  if (OnCinematicsChanged) OnCinematicsChanged();
}

// ---- texture ------------------------------------------------------------------------

void CreateTexture(TRoQVideo& video) {
  if (!glGenTextures || !gluBuild2DMipmaps) return;
  const std::vector<uint8_t> black(video.decoder.Picture().size(), 0);
  glGenTextures(1, &video.texture);
  glBindTexture(GL_TEXTURE_2D, video.texture);
  LastBoundTexture = static_cast<int32_t>(video.texture);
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
  if (video.texture == 0) return;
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
  LastBoundTexture = static_cast<int32_t>(video.texture);
  gluBuild2DMipmaps(GL_TEXTURE_2D, 4, static_cast<GLint>(video.decoder.Width()),
                    static_cast<GLint>(height), GL_RGB, GL_BYTE, flipped.data());
}

void UpdateCinematic(int32_t index) {
  if (Paused) return;
  TRoQVideo& video = *Cinematics[static_cast<size_t>(index)];
  if (video.playing == 1) video.elapsed += Timer ? Timer->frameTime : 0.0;
  const double target = std::floor(video.decoder.FramesPerSecond() * video.elapsed);
  HandOverCinematicSound(video);
  if (target >= 0.0 && static_cast<double>(video.decoder.FramesDecoded()) - 1.0 < target) {
    UploadPicture(video);
    if (video.playing == 1) NextFrame(index);
  }
}

}  // namespace

// ---- the list ---------------------------------------------------------------------------

TRoQVideo* CinematicAt(int32_t index) {
  if (index < 0 || static_cast<size_t>(index) >= Cinematics.size()) return nullptr;
  return Cinematics[static_cast<size_t>(index)].get();
}

int32_t OpenCinematic(const std::string& path, bool fullScreen) {
  for (size_t i = 0; i < Cinematics.size(); ++i)
    if (Cinematics[i] && Cinematics[i]->name == path) return static_cast<int32_t>(i);
  if (fullScreen) StopFullScreenCinematics();
  const int32_t index = static_cast<int32_t>(Cinematics.size());
  auto video = std::make_unique<TRoQVideo>();
  video->name = path;
  if (!ReadGameFile(path, video->file)) {
    EngineLog("Roq " + path + ": cannot be read");
    return index;  // one past the list: an empty entry
  }
  if (!video->decoder.Open(video->file)) {
    EngineLog("Roq " + path + ": " + video->decoder.Error());
    return index;
  }
  video->fullScreen = fullScreen;
  CreateTexture(*video);
  Cinematics.push_back(std::move(video));
  NextFrame(index);
  return index;
}

bool DrawCinematics() {
  bool drewFullScreen = false;
  for (size_t i = 0; i < Cinematics.size(); ++i) {
    if (!Cinematics[i]) continue;
    UpdateCinematic(static_cast<int32_t>(i));
    if (i >= Cinematics.size()) break;
    const TRoQVideo* video = Cinematics[i].get();
    if (!video || !video->fullScreen) continue;
    DrawTexturedQuad(video->texture, Vec3{1.0f, 1.0f, 1.0f}, 0.0f, 0.0f,
                     static_cast<float>(WindowWidth), static_cast<float>(WindowHeight), 1.0f);
    drewFullScreen = true;
  }
  return drewFullScreen;
}

void RewindCinematic(int32_t index) {
  TRoQVideo* video = CinematicAt(index);
  if (!video) return;
  RewindVideo(*video);
  NextFrame(index);
}

bool FullScreenCinematicOpen() {
  for (const auto& video : Cinematics)
    if (video && video->fullScreen) return true;
  return false;
}

void StopFullScreenCinematics() {
  for (size_t i = 0; i < Cinematics.size(); ++i) {
    if (!Cinematics[i] || !Cinematics[i]->fullScreen) continue;
    StopChannel(*Cinematics[i]);
    FreeCinematic(static_cast<int32_t>(i));
  }
  if (OnCinematicsChanged) OnCinematicsChanged();
}

void FreeCinematic(int32_t index) {
  if (!CinematicAt(index)) return;
  ReleaseTexture(*Cinematics[static_cast<size_t>(index)]);
  Cinematics[static_cast<size_t>(index)].reset();
  if (static_cast<size_t>(index) + 1 == Cinematics.size()) Cinematics.pop_back();
}

void ClearCinematics() {
  for (auto& video : Cinematics) {
    if (!video) continue;
    StopChannel(*video);
    ReleaseTexture(*video);
  }
  Cinematics.clear();
  LastAudioKind = 0;
}

void HandOverCinematicSound(TRoQVideo& video) {
  // With the sound engine, a video with a channel hands its ring to the
  // stream sample as one block once the channel has played most of the
  // previous block (lastBlock < 1.9 x the play position), restarts the
  // channel and starts a new block. Without it the block is dropped.
  if (video.channel >= 0 || !video.hasAudio) return;
  video.lastBlock = static_cast<int32_t>(video.ringPos);
  video.ringPos = 0;
}

// ---- full-screen playback -------------------------------------------------------------

std::string FindCinematicFile(const std::string& name) {
  for (const std::string& candidate :
       {name, "/video/" + name, "/movies/" + name, name + ".roq", "/video/" + name + ".roq",
        "/movies/" + name + ".roq"}) {
    const std::string path = FindGameFile(candidate);
    if (!path.empty()) return path;
  }
  return "";
}

int32_t PlayFullScreenCinematic(const std::string& path, bool logLoading) {
  const int32_t index = OpenCinematic(path, true);
  TRoQVideo* video = CinematicAt(index);
  if (!video) {
    if (OnCinematicsChanged) OnCinematicsChanged();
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
  // The sound engine's stream sample (2D, stereo, 16-bit) starts here and
  // becomes the video's channel.
  if (OnCinematicsChanged) OnCinematicsChanged();
  return index;
}

TCinematicFrame CinematicFrame;

void RegisterCinematicsHooks() {
  RegisterEngineHook({"cinematics", nullptr, nullptr, [] { CinematicDrawn = DrawCinematics(); },
                      FrameSlot::kAfterOverlay});
  RegisterLevelListener({"cinematics", nullptr, ClearCinematics});
}

}  // namespace vx
