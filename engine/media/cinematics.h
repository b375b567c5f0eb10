// The cinematics: every open RoQ video, its OpenGL texture and its sound.
//
// A cinematic is opened from a game file, decoded picture by picture as its
// time passes (at most one picture per frame: when the engine runs slower
// than the video, the video slows down) and its picture uploaded into its
// own texture. Full-screen cinematics (the game's intro, "playroq") are drawn
// over the whole window by `DrawCinematics`; the others lend their texture to
// level surfaces and menu items.
//
// The list is indexed: an entry may be empty (closed, or an open that
// failed) and the list only shrinks when its last entry closes or it is
// cleared. While any entry exists the world counts as active.
//
// A broken file logs one line naming it and the fault; the video then stops
// as it would at its end, except that it never starts again.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/vec_math.h"
#include "engine/media/roq_decoder.h"

namespace vx {

class TShaderManager;

inline constexpr uint32_t kCinematicRingSize = 65536;

struct TRoQVideo {
  TRoQDecoder decoder;
  std::vector<uint8_t> file;  // the whole file; the decoder reads from it
  double elapsed = 0.0;       // seconds played since the last rewind
  int32_t playing = 0;        // 1 while the video plays
  uint32_t texture = 0;
  bool keepOpen = true;  // stays open (at its first picture) when it ends
  bool loop = false;     // starts again at its end
  bool fullScreen = false;
  bool broken = false;           // the data is bad; it is not decoded again
  bool pictureUploaded = false;  // the texture holds the latest decoded picture
  int32_t channel = -1;          // sound-engine channel of its stream, -1 none
  int32_t sample = -1;           // its stream sample in the sound engine, -1 none
  bool soundStopped = false;     // the channel was stopped; Play puts it back
  bool soundPrimed = false;      // the stream has its lead and takes every piece
  std::string name;              // the path it was opened from
  // Decoded sound not yet handed to the sound stream: left/right pairs.
  std::vector<int16_t> ring = std::vector<int16_t>(kCinematicRingSize, 0);
  uint32_t ringPos = 0;
  bool hasAudio = false;
  int32_t lastBlock = 0;  // ring values in the block last handed over
};

// The engine-wide list; a null entry is empty.
const std::vector<std::unique_ptr<TRoQVideo>>& Cinematics();
// AudioKind of the most recently decoded picture of any cinematic.
int16_t LastAudioKind();

// Opens a video (or returns the index of the open one with that path).
// Full-screen, it first closes the other full-screen videos. The new one is
// not playing; its first picture is decoded. A file that cannot be read or
// decoded leaves an empty entry, whose index is returned all the same.
int32_t OpenCinematic(const std::string& path, bool fullScreen);

// The cinematic at `index`, or null when the index is out of the list or
// the entry is empty.
TRoQVideo* CinematicAt(int32_t index);

// Per frame: advances every cinematic and draws the full-screen ones; true
// when a full-screen video drew itself over the window this frame. Whenever
// a video opens or closes the media host hears it
// (`TMediaHost::CinematicsChanged`: the shell recomputes what is there to
// show).
bool DrawCinematics();

// Back to the first picture, not playing (unless it loops).
void RewindCinematic(int32_t index);

bool FullScreenCinematicOpen();
void StopFullScreenCinematics();
// Closes one cinematic without touching its sound.
void FreeCinematic(int32_t index);
// Closes all and empties the list (level reset).
void ClearCinematics();

// Set by the frame step: a cinematic drew itself over the window this frame
// (the HUD stays hidden).
struct TCinematicFrame {
  bool drawn = false;
};
const TCinematicFrame& CinematicFrame();
void ResetCinematicFrame();

// The frame step after the 2D layers: DrawCinematics, its answer kept in
// `CinematicDrawn`. (All close when a level ends: ClearCinematics.)
void RunCinematicsFrame();

// Finds a video by the names a user gives ("intro", "video/intro.roq"): the
// name, then under "video/" and "movies/", then each with ".roq" added.
// The full path, or "" when there is none.
std::string FindCinematicFile(const std::string& name);

// Opens `path` full-screen, playing, and logs its header; used by the intro
// and "playroq". Returns the index, -1 when it could not be opened (logged).
int32_t PlayFullScreenCinematic(const std::string& path, bool logLoading);

// Gives a video a stream sample of the sound engine and a channel playing
// it, placed at `at` when `positioned` (a dynamic_roq surface), else heard
// everywhere. False, with the video left silent, without a sound device,
// when the tables are full, or when the video already has its channel.
bool StartCinematicSound(TRoQVideo& video, bool positioned, const Vec3& at = {});

// Per update of a video: the sound decoded since the last call goes to its
// stream sample as one piece, queued behind the pieces still playing, so the
// sound runs on without gaps at the stream's 22050 Hz. The first piece
// waits until it holds two pictures' sound: the stream then stays a picture
// ahead of the mixer, which a frame that decodes no picture does not drain. A video that stops
// playing stops its channel and drops what was queued; when it plays again
// the channel starts again with the new pieces. Without a channel the
// decoded sound is dropped.
void HandOverCinematicSound(TRoQVideo& video);

// The level's "videomap" stages: each stage gets the texture of its video,
// opened once per file (stages naming the same file share it), looping and
// playing, without sound. A missing or broken file leaves the stage without
// a texture and logs one line. Called when a level begins (by the shell's
// world host); the level's end closes the videos.
void StartShaderVideos(TShaderManager& shaders);

}  // namespace vx
