// The media commands: music and RoQ playback. Until the sound engine and
// the RoQ player exist they check their arguments and files and say that
// the feature is not available.
#pragma once

namespace vx {

// setmusic, music, playroq.
void RegisterMediaCommands();

}  // namespace vx
