// The shader managers (see shader_manager.h).
//
// Index: [scripts] discovery and reading; [requests] requests, parsing and
// lookup; [textures] the textures of the parsed shaders; [globals] the two
// managers of the engine.
#include "engine/materials/shader_manager.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "engine/common/text.h"
#include "engine/platform/game_fs.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"

namespace vx {

namespace {

// Finds the game's shader scripts, keeps their text by name and turns the requested ones into
// shaders with loaded textures. Building a manager scans the folders and reads the sources. After
// that, requests collect in a sorted set until a load looks each name up, parses its source and
// fetches its textures through the manager's cache. The two managers and the sky and console
// indices share this one state. Those indices point into lists that each load rebuilds, so they
// have to be looked up again after it.
TShaderManagerState gManagers;

}  // namespace

const TShaderManagerState& ShaderManagerState() { return gManagers; }
TShaderManager* LevelShaders() { return gManagers.level.get(); }
TShaderManager* InterfaceShaders() { return gManagers.interface.get(); }
void SetLevelShaders(std::unique_ptr<TShaderManager> shaders) {
  // The manager held before is destroyed here, together with its textures, so pointers taken
  // earlier from LevelShaders() dangle from this point on.
  gManagers.level = std::move(shaders);
}
void ForgetSkyShader() { gManagers.skyShader = -1; }

namespace {

std::string FileNameOf(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void PrintProblems(const std::vector<std::string>& problems) {
  for (const std::string& problem : problems) Log(LogLevel::kWarning, "shaders", problem);
}

}  // namespace

TShaderManager::TShaderManager(const std::string& basePath) : basePath_(basePath) {
  // An empty path stays empty, since adding a slash would turn it into the root folder.
  if (!basePath_.empty() && basePath_.back() != '/' && basePath_.back() != '\\') basePath_ += '/';
  // The scan must come first, because reading the sources walks the file list that it builds.
  ScanShaderFiles();
  LoadShaderSources();
}

TShaderManager::~TShaderManager() {
  std::vector<GLuint> textures;
  // Only positive cache values are texture names, so anything else is left out of the delete list.
  for (const int32_t texture : textureCache_.Values())
    if (texture > 0) textures.push_back(static_cast<GLuint>(texture));
  // The entry point is tested as well as the window, because it is a loaded function pointer that
  // can still be null.
  if (!textures.empty() && platform::GLWindowExists() && glDeleteTextures)
    glDeleteTextures(static_cast<GLsizei>(textures.size()), textures.data());
}

// ---- [scripts] ---------------------------------------------------------------

bool TShaderManager::ScanShaderFiles() {
  shaders_.clear();
  shaderIndex_.clear();
  shaderFiles_.clear();

  std::vector<std::string> folders;
  const auto addFolder = [&](const std::string& name) {
    const std::string folder = name.empty() ? BaseFolder() : BaseFolder() + '/' + name;
    // Folder names are compared without case, so a game folder called "main" and the fixed "Main"
    // are scanned once, at the earlier position.
    const bool listed = std::any_of(folders.begin(), folders.end(), [&](const std::string& known) {
      return Lower(known) == Lower(folder);
    });
    if (!listed) folders.push_back(folder);
  };
  // An empty name must not reach addFolder here: it stands for the base folder, which would then
  // be searched first instead of last.
  if (!GameFolder().empty()) addFolder(GameFolder());
  if (!BasedOnFolder().empty()) addFolder(BasedOnFolder());
  addFolder("Main");
  addFolder("");

  struct Pattern {
    const char* folder;
    const char* extension;
  };
  static constexpr Pattern kPatterns[] = {
      {"scripts", "shader"}, {"shaders", "shader"}, {"materials", "mtr"}};

  // A game's script replaces the one of the same name in the folders it
  // builds on, so only the first file of each name counts. Inside a folder
  // the files are read by where they come from - loose files, then the
  // archives from the last by name to the first - so that the first
  // definition of a shader name, which wins, is that of the latest patch
  // archive (pak6-patch088 over pak0); files of one archive keep their order.
  std::unordered_set<std::string> seen;
  for (const std::string& folder : folders) {
    struct Found {
      std::string path;
      int32_t rank;
    };
    std::vector<Found> found;
    for (const Pattern& pattern : kPatterns) {
      for (const std::string& relative : fs::ListFiles(folder, pattern.folder, pattern.extension)) {
        // The name is claimed as soon as it is listed, across folders and patterns alike, so
        // "materials/a.mtr" and "scripts/a.shader" both stay, while a second "a.shader" is
        // skipped.
        if (!seen.insert(Lower(FileNameOf(relative))).second) continue;
        const std::string path = folder + '/' + relative;
        found.push_back({path, fs::ArchiveRank(path)});
      }
    }
    // Rank -1 marks a loose file and is raised to the largest key. Ranks 3, -1 and 7 therefore end
    // up as -1, 7, 3. The sort has to be stable to keep the listing order within one archive.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
      const auto key = [](int32_t rank) { return rank == -1 ? INT32_MAX : rank; };
      return key(a.rank) > key(b.rank);
    });
    for (Found& file : found) shaderFiles_.push_back(std::move(file.path));
  }
  return !shaderFiles_.empty();
}

void TShaderManager::LoadShaderSources() {
  sources_.clear();
  sourceIndex_.clear();
  for (const std::string& path : shaderFiles_) LoadShaderFile(path);
}

void TShaderManager::LoadShaderFile(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!fs::ReadFile(path, bytes)) return;  // vx::fs reports read errors itself
  // Remembers where this file's shaders begin, so that only the new entries are indexed below.
  const size_t first = sources_.size();
  std::vector<std::string> problems;
  ParseShaderScript(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
                    ScriptFileName(path), sources_, problems);
  PrintProblems(problems);
  // The first source of a name wins, so a later file cannot replace it.
  for (size_t i = first; i < sources_.size(); ++i)
    sourceIndex_.emplace(Lower(sources_[i].Name), static_cast<int32_t>(i));
}

// ---- [requests] ---------------------------------------------------------------

void TShaderManager::RequestShader(const std::string& name) {
  // Requests are stored in the form the lookups use: "textures/Base/Wall.tga" becomes
  // "textures\base\wall", so spellings that differ in case, slashes or extension make one request.
  // A name like ".tga" shrinks to nothing and is dropped.
  std::string normalised = Lower(NormaliseShaderName(name));
  if (!normalised.empty()) requested_.insert(std::move(normalised));
}

// Shaders that are already loaded stay usable; the next load is what discards them.
void TShaderManager::ClearRequests() { requested_.clear(); }

void TShaderManager::LoadRequestedShaders() {
  shaders_.clear();
  shaderIndex_.clear();
  for (const std::string& name : requested_) {
    // A requested name without a script is passed over silently and gets no index, so FindShader
    // returns -1 for it.
    const int32_t source = FindShaderSource(name);
    if (source >= 0) ParseShader(sources_[static_cast<size_t>(source)]);
  }
  if (!shaders_.empty()) LoadShaderTextures();
}

void TShaderManager::ParseShader(const TShaderSrc& source) {
  std::vector<std::string> problems;
  // The namespace must be spelled out, because the member of the same name hides the free
  // function.
  TShader shader = vx::ParseShader(source.Name, source.Body, problems);
  PrintProblems(problems);
  // The count before the push is the index the shader will have. Sky and name index are set from
  // it first, as the push moves the shader away.
  const int32_t index = Count();
  if (shader.Sky) gManagers.skyShader = index;
  shaderIndex_.emplace(Lower(shader.Name), index);
  shaders_.push_back(std::move(shader));
}

int32_t TShaderManager::FindShaderSource(const std::string& name) const {
  const auto found = sourceIndex_.find(Lower(NormaliseShaderName(name)));
  return found == sourceIndex_.end() ? -1 : found->second;
}

int32_t TShaderManager::FindShader(const std::string& name) const {
  const auto found = shaderIndex_.find(Lower(NormaliseShaderName(name)));
  return found == shaderIndex_.end() ? -1 : found->second;
}

// ---- [textures] ---------------------------------------------------------------

uint32_t TShaderManager::LoadGameTexture(const std::string& name, bool nearestMag, bool noMipmaps) {
  // Qualified to reach the free function; the bare name would find this member.
  return vx::LoadGameTexture(textureCache_, name, nearestMag, noMipmaps);
}

void TShaderManager::AddError(int32_t shader, int32_t stage, const std::string& message) {
  // Copies the name from the list, so the shader must already be stored at that index.
  errors_.push_back({shader, stage, shaders_[static_cast<size_t>(shader)].Name, message});
}

void TShaderManager::LoadShaderTextures() {
  errors_.clear();
  for (int32_t index = 0; index < Count(); ++index) {
    TShader& shader = shaders_[static_cast<size_t>(index)];
    if (!shader.EditorImage.empty())
      shader.EditorTexture = LoadGameTexture(shader.EditorImage, shader.NoPicmip, shader.NoMipmap);
    // Normal, diffuse and specular maps are sampled without mipmaps.
    if (!shader.BumpMap.empty()) shader.BumpTexture = LoadGameTexture(shader.BumpMap, false, true);
    if (!shader.DiffuseMap.empty())
      shader.DiffuseTexture = LoadGameTexture(shader.DiffuseMap, false, true);
    if (!shader.SpecularMap.empty())
      shader.SpecularTexture = LoadGameTexture(shader.SpecularMap, false, true);

    // A Doom 3 material with only a diffuse map is drawn as one plain stage
    // of that map.
    if (shader.BumpTexture == 0 && shader.Layers.empty() && !shader.DiffuseMap.empty()) {
      // The made-up stage goes in before the loop below, which then treats it like a scripted one.
      // LayerCount has to be set by hand, because the parser counted the stages earlier.
      TLayer layer;
      layer.Names = {shader.DiffuseMap};
      layer.FrameCount = 1;
      shader.Layers.push_back(std::move(layer));
      shader.LayerCount = 1;
    }

    int loaded = 0;
    const bool singleStage = shader.Layers.size() == 1;
    for (size_t stage = 0; stage < shader.Layers.size(); ++stage) {
      TLayer& layer = shader.Layers[stage];
      if (layer.FrameCount == 0 || layer.Names.empty()) continue;
      // Bump and diffuse stages hand their image to the shader's own map fields, replacing what a
      // shader-level keyword loaded above, and get no stage texture.
      if (layer.BumpStage) {
        shader.BumpMap = ExtractBumpName(layer.Names[0]);
        shader.BumpTexture = LoadGameTexture(shader.BumpMap, false, true);
        continue;
      }
      if (layer.DiffuseStage) {
        shader.DiffuseMap = layer.Names[0];
        shader.DiffuseTexture = LoadGameTexture(shader.DiffuseMap, false, true);
        continue;
      }
      if (layer.VideoMap) {
        // The video's texture is set when the level starts its videos.
        ++loaded;
        continue;
      }
      // The smallest of the three limits keeps the frame index inside both the name list and the
      // texture array.
      const size_t frames =
          std::min({static_cast<size_t>(layer.FrameCount), layer.Names.size(), kMaxLayerFrames});
      for (size_t frame = 0; frame < frames; ++frame) {
        const std::string& name = layer.Names[frame];
        if (!name.empty() && name[0] == '$') {  // "$lightmap": the level's lightmap, no file
          layer.LightmapStage = true;
          continue;
        }
        uint32_t texture = LoadGameTexture(name, shader.NoPicmip, shader.NoMipmap);
        // In a shader with a single stage, a missing image falls back to the diffuse map. If that
        // one was loaded, no error is recorded.
        if (texture == 0 && singleStage) texture = shader.DiffuseTexture;
        layer.Textures[frame] = texture;
        if (texture == 0)
          AddError(index, static_cast<int32_t>(stage) + 1, "Error Loading Texture: " + name);
        else
          ++loaded;
        layer.LightmapStage = false;
      }
    }
    // Video stages were counted too, so a shader whose only stage is a video is not reported
    // although it has no texture yet.
    if (loaded == 0) AddError(index, 0, "Error No Textures Loaded");
  }
}

// ---- [globals] -----------------------------------------------------------------

void CreateShaderManagers() {
  const std::string folder = BaseFolder() + '/' + GameFolderName();
  gManagers.level = std::make_unique<TShaderManager>(folder);
  gManagers.interface = std::make_unique<TShaderManager>(folder);
  // Requested before the reload below, which would otherwise find nothing to parse and leave both
  // console indices at -1.
  gManagers.interface->RequestShader("console");
  gManagers.interface->RequestShader("console2");
  ReloadInterfaceShaders();
}

void ReloadInterfaceShaders() {
  if (!gManagers.interface) return;
  gManagers.interface->LoadRequestedShaders();
  // The indices must be fetched again because they follow the alphabetical order of the requests.
  // If "console" was 0 and a scripted shader "back" is requested, "console" moves to 1.
  gManagers.console = gManagers.interface->FindShader("console");
  gManagers.console2 = gManagers.interface->FindShader("console2");
}

void ReleaseShaderManagers() {
  gManagers.interface.reset();
  gManagers.level.reset();
  // The indices pointed into the freed interface manager, so they are cleared along with it.
  gManagers.console = -1;
  gManagers.console2 = -1;
}

}  // namespace vx
