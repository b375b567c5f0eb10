// The shader managers: script discovery, shader requests, parsing on demand
// and the textures of the parsed shaders.
//
// A `TShaderManager` lists every ".shader" and ".mtr" script of the game
// folders once, when it is created, and keeps the text of every shader found
// in them. Users request shader names (the level loader requests the texture
// name of every surface), then `LoadRequestedShaders` parses the requested
// shaders that have a script into `TShader` items - in the alphabetical order
// of the requested names, which gives the shader indices - and loads the
// textures of their stages through the manager's own texture cache. Every
// load discards the shaders of the previous one, so an index is valid only
// until the next `LoadRequestedShaders`; textures stay loaded and cached
// until the manager goes.
//
// Two managers exist while the engine runs, created by `CreateShaderManagers`
// and replaced on a game change: `LevelShaders` for the level, models and
// particles, and `InterfaceShaders` for the console, menus and overlays.
// Everything here runs on the main thread; texture loading needs the GL
// context. Problems in a script are printed on the console and never stop a
// load (shader_parser.h).
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/materials/shader_parser.h"
#include "engine/materials/textures.h"

namespace vx {

// A texture problem found while loading a shader's textures.
struct TShaderError {
  int32_t ShaderIndex = -1;
  int32_t Stage = 0;  // 1-based; 0 for the whole shader
  std::string ShaderName;
  std::string Message;  // "Error Loading Texture: " + name, or "Error No Textures Loaded"
};

class TShaderManager {
 public:
  // `basePath` is the game's folder (kept for reference, with a trailing
  // '/'); the scripts are searched in the game folders of file_lookup.h.
  // Scans and reads every script at once.
  explicit TShaderManager(const std::string& basePath);
  TShaderManager(const TShaderManager&) = delete;
  TShaderManager& operator=(const TShaderManager&) = delete;
  // Deletes the textures of the cache while the OpenGL window exists (a
  // game change replaces both managers; at shut-down the context is gone).
  ~TShaderManager();

  // ---- scripts ---------------------------------------------------------------

  // Empties the shaders and the file list, then lists "scripts/*.shader",
  // "shaders/*.shader" and "materials/*.mtr" of the game folder, the based-on
  // folder, "Main" and the base folder, in that order, loose files and .pk3
  // entries alike. A file name (without folder, any case) found once hides
  // every later file of that name. Inside one folder loose files come
  // first, then archive entries from the last archive by name to the first,
  // so a later archive's definition of a shader wins over an earlier one's.
  // True when any script was found.
  bool ScanShaderFiles();
  // Empties the sources and reads every listed file in order.
  void LoadShaderSources();
  // Appends the shaders of one script (a path `vx::fs::ReadFile` takes).
  void LoadShaderFile(const std::string& path);

  // ---- requests and loading ------------------------------------------------------

  // Adds NormaliseShaderName(name) in lower case unless it is already there.
  void RequestShader(const std::string& name);
  void ClearRequests();
  // Parses every requested name that has a source, in sorted order, then
  // loads their textures. Sets `SkyShaderIndex` for each shader with
  // "skyparms".
  void LoadRequestedShaders();

  // Index of the first source of that name (any case, any extension), or -1.
  int32_t FindShaderSource(const std::string& name) const;
  // Index of the loaded shader of that name (any case, any extension), or -1.
  int32_t FindShader(const std::string& name) const;

  int32_t Count() const { return static_cast<int32_t>(shaders_.size()); }
  bool Valid(int32_t index) const { return index >= 0 && index < Count(); }
  // The shader at `index`; `Valid(index)` must hold.
  TShader& Items(int32_t index) { return shaders_[static_cast<size_t>(index)]; }
  const TShader& Items(int32_t index) const { return shaders_[static_cast<size_t>(index)]; }

  // The texture of a game-relative image name through this manager's cache
  // (textures.h); 0 when it cannot be loaded.
  uint32_t LoadGameTexture(const std::string& name, bool nearestMag, bool noMipmaps);

  // ---- inspection ---------------------------------------------------------------

  const std::string& BasePath() const { return basePath_; }
  // Full paths of the scripts, in discovery order.
  const std::vector<std::string>& ShaderFiles() const { return shaderFiles_; }
  const std::set<std::string>& RequestedShaders() const { return requested_; }
  const std::vector<TShaderSrc>& Sources() const { return sources_; }
  int32_t SourceCount() const { return static_cast<int32_t>(sources_.size()); }
  // Texture problems of the last texture load (cleared when it starts).
  const std::vector<TShaderError>& Errors() const { return errors_; }
  int32_t ErrorCount() const { return static_cast<int32_t>(errors_.size()); }
  // Resolved file path without extension -> texture.
  const TextureCacheMap& TextureCache() const { return textureCache_; }

 private:
  void ParseShader(const TShaderSrc& source);
  void LoadShaderTextures();
  void AddError(int32_t shader, int32_t stage, const std::string& message);

  std::string basePath_;
  std::vector<std::string> shaderFiles_;
  std::set<std::string> requested_;
  TextureCacheMap textureCache_;
  std::vector<TShaderSrc> sources_;
  std::unordered_map<std::string, int32_t> sourceIndex_;  // lower-case name -> first source
  std::vector<TShaderError> errors_;
  std::vector<TShader> shaders_;
  std::unordered_map<std::string, int32_t> shaderIndex_;  // lower-case name -> shader
};

// The shader managers' state, one instance owned by shader_manager.cpp:
//   level, interface    the two managers (CreateShaderManagers)
//   skyShader           the shader that last carried "skyparms" in either
//                       manager; -1 when none. The level loader resets it
//                       before it requests a level's shaders.
//   console, console2   the console background's interface shaders
//                       "console" and "console2" (-1 = none); the console
//                       draws with them.
struct TShaderManagerState {
  std::unique_ptr<TShaderManager> level;
  std::unique_ptr<TShaderManager> interface;
  int32_t skyShader = -1;
  int32_t console = -1;
  int32_t console2 = -1;
};
// The managers' state now.
const TShaderManagerState& ShaderManagerState();
// The two managers; nullptr before CreateShaderManagers and after
// ReleaseShaderManagers.
TShaderManager* LevelShaders();
TShaderManager* InterfaceShaders();
// Puts `shaders` in the level manager's place (a tool or test that loads a
// level without the whole start-up); nullptr frees it.
void SetLevelShaders(std::unique_ptr<TShaderManager> shaders);
// No shader carries "skyparms" (before a level's shaders are requested).
void ForgetSkyShader();

// Creates both managers for the current game folder, then has the interface
// manager load "console" and "console2" and sets the console's shader
// indices, -1 when absent.
void CreateShaderManagers();
// The interface manager loads what was requested since (the menus'
// pictures); the console's shaders get their new indices.
void ReloadInterfaceShaders();
// Frees both managers; the console shader indices become -1.
void ReleaseShaderManagers();

}  // namespace vx
