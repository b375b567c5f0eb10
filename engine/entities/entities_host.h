// What the entities layer needs from the layers above it (the console and
// the shell), behind one interface. The shell supplies it
// (shell/entities_host_impl.cpp); a test sets a small host of its own that
// overrides only what it watches.
//
// Two kinds of calls live here:
// - calls up (the player, level changes, the field of view's projection,
//   the menus' world-active rule, queued line, console and key bindings):
//   their defaults are neutral, the shell overrides them;
// - the few reads of the layers below that the script and menu readers are
//   tested through (game files, the menu loader's fonts, variables and
//   shaders, the scripts' music, script sound and alerts): their defaults
//   call the lower layer directly, the shell leaves them alone, and a test
//   host feeds fixtures or records what the scripts asked for.
// Everything else the entities call directly (the sound engine, the file
// lookup for models and sounds, the game type, the log, the frame time, the
// player's camera that trigger_camera and camera scripts fly).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/common/vec_math.h"

namespace vx {

class TEntitiesHost {
 public:
  virtual ~TEntitiesHost() = default;

  // ---- player (the centre of its box; the extents are the world's player size) ------------
  virtual Vec3 PlayerPosition() const { return {}; }
  virtual void SetPlayerPosition(const Vec3& position) {}
  virtual Vec3 EyePosition() const { return PlayerPosition(); }
  virtual Vec3 ViewForward(float length) const { return {0.0f, 0.0f, -length}; }
  // Places the player at `origin` looking along `yaw`, at rest and crouched
  // until the next stand-up check.
  virtual void TeleportPlayer(const Vec3& origin, float yaw) {}
  // Moves the player horizontally by `delta`, stopped by walls.
  virtual void CarryPlayer(const Vec3& delta) {}
  // Sets the field of view in degrees and rebuilds the projection.
  virtual void SetFieldOfView(int32_t degrees) {}

  // ---- level change -----------------------------------------------------------------------
  // A level-change entity: a change carried out at the start of the next
  // frame, arriving at `spawnTarget` or at `position` when `usePosition`.
  virtual void RequestLevelChange(const std::string& map, const std::string& spawnTarget,
                                  bool usePosition, const Vec3& position) {}
  // A level script's changelevel: a change after `delaySeconds` (one asked
  // for during the load waits for its first frame).
  virtual void RequestScriptLevelChange(const std::string& map, float delaySeconds) {}

  // ---- menus ------------------------------------------------------------------------------
  // A menu opened or closed: the world-active rule runs again.
  virtual void UpdateWorldActive() {}
  // A menu action's console line, run at the end of the frame.
  virtual void QueueCommandLine(const std::string& line) {}
  // The console has the keyboard.
  virtual bool ConsoleHasKeys() const { return false; }
  // The key bindings: the keys (virtual-key code and name) bound to a console
  // line, and binding a key to a line ("" unbinds; false when the key cannot
  // be bound). A host without bindings disables key-bind widgets.
  virtual bool HasKeyBindings() const { return false; }
  virtual std::vector<std::pair<int, std::string>> KeysBoundTo(const std::string& line) const {
    return {};
  }
  virtual bool BindKey(int key, const std::string& line) { return false; }

  // ---- game files (defaults: the game's file lookup) ----------------------------------------
  // A game-relative name as a full path, "" when no game folder has it; and
  // reading such a path.
  virtual std::string FindFile(const std::string& name) const;
  virtual bool ReadFile(const std::string& path, std::string& text) const;

  // ---- the menu loader's questions (defaults: the engine's fonts, variables, shaders) -------
  // Loaded fonts: their number and the index of the one nearest a size.
  virtual int32_t FontCount() const;
  virtual int32_t FindFont(int32_t size) const;
  virtual bool CvarExists(const std::string& name) const;
  // A background or cursor shader to load into the interface shader set.
  virtual void RequestShader(const std::string& name) const;
  // The game description's cursor.
  virtual std::string DefaultCursor() const;

  // ---- what level scripts do (defaults: the sound engine, the level's entities) -------------
  // mu_start, mu_play, mu_queue: the music channel plays `name` once.
  virtual void PlayMusic(const std::string& name);
  // playsound: load `name` (already through the sound scripts) into the
  // script-sound slot, then play it.
  virtual void PlayScriptSound(const std::string& name);
  virtual bool ScriptSoundPlaying() const;
  // abortifloadgame waits for the level.
  virtual bool LevelLoaded() const;
  // alertentity: fires the entities named `name` (none before they spawn).
  virtual void AlertEntity(const std::string& name);
  // The field of view the player chose (Cg_Fov), whole degrees.
  virtual int32_t PlayerFieldOfView() const;
};

// The host now: the one set by `SetEntitiesHost`, else a default one (never
// null).
TEntitiesHost& EntitiesHost();
// Sets the host (nullptr: the default one). The host is not owned.
void SetEntitiesHost(TEntitiesHost* host);

}  // namespace vx
