// The media commands (see media_commands.h).
#include "engine/media/media_commands.h"

#include <string>
#include <vector>

#include "engine/common/commands.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"

#include "engine/media/cinematics.h"
#include "engine/media/sound_engine.h"

namespace vx {

namespace {

// Turns console arguments into media files and starts them. Both handlers follow one path: without
// an argument they print usage, without a matching file they log an error, and otherwise they hand
// the found path to the sound engine or the full-screen player. RegisterMediaCommands has to run
// before the names exist, and setmusic and music share one handler.
void CmdSetMusic(const TCommandArgs& args) {
  if (!args.HasArgument()) {
    EngineLog("   Usage SetMusic <Music Filename> ");
    return;
  }
  const std::string name = args.GetArgs();
  const std::vector<std::string> extensions = {".wav", ".mp3", ".ogg"};
  std::string found = FindGameFile(name);
  // The name exactly as typed was tried above and wins. Here the first folder with a hit ends the
  // search, so the order of the list is the precedence.
  for (const char* folder : {"", "/music/", "/sound/music/", "/sound/musical/"}) {
    if (!found.empty()) break;
    found = FindGameFileWithExtensions(folder + name, extensions);
  }
  if (found.empty()) {
    Log(LogLevel::kError, "media", "   File " + name + " Not Found");
    return;
  }
  // Music set by hand keeps playing until it is changed.
  if (SoundEngine()) SoundEngine()->PlayMusicPath(found, true);
}

void CmdPlayRoq(const TCommandArgs& args) {
  Log(LogLevel::kWarning, "media", "Warning: PlayRoq is underdevelopment!");
  if (!args.HasArgument()) {
    EngineLog("Usage: RoqPlay <Filename>");
    return;
  }
  const std::string path = FindCinematicFile(args.GetArgs());
  if (path.empty()) {
    Log(LogLevel::kError, "media", "File Not Found");
    return;
  }
  PlayFullScreenCinematic(path, false);
}

}  // namespace

void RegisterMediaCommands() {
  Commands().RegisterCommand("setmusic", "Changes music", CmdSetMusic);
  Commands().RegisterCommand("music", "Changes music", CmdSetMusic);
  Commands().RegisterCommand("playroq", "Play a ROQ file", CmdPlayRoq);
}

}  // namespace vx
