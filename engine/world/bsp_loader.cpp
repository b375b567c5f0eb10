// The level loader: reads a level file from memory, step by step, into the
// level object (see bsp_loader.h).
//
// Index of this file:
//   globals and box/colour helpers
//   shader manager seam     every call into the level shader manager
//   level subsystems seams  level scripts, entity index, spawning, sky
//   TLoadProgress           stage texts, percentages and stage times
//   TLoader                 one load: header, directory, the numbered steps
//   TQuake3BSP              public operations
//
// Every lump is checked against the file before it is read and every index
// against its array before it is stored; a step that meets a bad value
// fails with its own message and the level is emptied.
#include "engine/world/bsp_loader.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <limits>
#include <set>

#include "engine/common/byte_reader.h"
#include "engine/common/text.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/materials/textures.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/display_settings.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/file_write.h"
#include "engine/world/world_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/bsp_file.h"
#include "engine/world/bsp_loader_local.h"
#include "engine/world/loading_progress.h"
#include "engine/world/patch.h"
#include "engine/world/world_host.h"

namespace vx {

namespace {

TLevelState levelState;

using Clock = std::chrono::steady_clock;

// A texture or effect name of the file: up to 64 bytes, ends at a zero.
std::string FileName64(const char (&name)[bsp::kNameSize]) {
  const void* zero = std::memchr(name, 0, bsp::kNameSize);
  const size_t length =
      zero ? static_cast<size_t>(static_cast<const char*>(zero) - name) : bsp::kNameSize;
  return std::string(name, length);
}

// Lower case with '\' separators, the form the level keeps names in.
std::string LevelName(const std::string& name) {
  std::string out = Lower(name);
  std::replace(out.begin(), out.end(), '/', '\\');
  return out;
}

Vec3 FileToWorld(const Vec3& v) { return {v.x, v.z, -v.y}; }

// -value for a file integer, kept inside int32 (-INT32_MIN does not fit).
int32_t Negated(int32_t value) {
  return value == std::numeric_limits<int32_t>::min() ? std::numeric_limits<int32_t>::max()
                                                      : -value;
}

}  // namespace

const TLevelState& LevelState() { return levelState; }
TLevelState& EditLevelState() { return levelState; }
const TQuake3BSP* Level() { return levelState.level.get(); }
TQuake3BSP* EditLevel() { return levelState.level.get(); }
void FreeLevel() { levelState.level.reset(); }
void ReleaseLevel() {
  if (levelState.level) levelState.level->Clear();
  levelState.level.reset();
}
bool NextSpawnPoint(Vec3& origin, float& angle) {
  return levelState.level && levelState.level->GetSpawnPoint(origin, angle);
}
void RebindLevelShaders() {
  if (levelState.level) levelState.level->RebindShaders();
}
void SetLevelShaderManager(TShaderManager* manager) {
  if (levelState.level) levelState.level->shaderManager = manager;
}

void ConvertBoxInt(int32_t mins[3], int32_t maxs[3]) {
  const int32_t minY = mins[1], maxY = maxs[1];
  mins[1] = mins[2];
  mins[2] = Negated(minY);
  maxs[1] = maxs[2];
  maxs[2] = Negated(maxY);
  for (int axis = 1; axis < 3; ++axis)
    if (mins[axis] > maxs[axis]) std::swap(mins[axis], maxs[axis]);
}

void ConvertBoxFloat(Vec3& mins, Vec3& maxs) {
  mins = FileToWorld(mins);
  maxs = FileToWorld(maxs);
  if (mins.y > maxs.y) std::swap(mins.y, maxs.y);
  if (mins.z > maxs.z) std::swap(mins.z, maxs.z);
}

namespace {

// A channel value as a byte: a negative or NaN value (from a negative or NaN
// gamma) gives 0 rather than an undefined conversion.
uint8_t ChannelByte(float value) {
  return value >= 0.0f ? static_cast<uint8_t>(std::min(value, 255.0f)) : 0;
}

// BrightenColour for one gamma, with the per-value factors computed once:
// lightmaps brighten hundreds of thousands of texels per level.
class TBrightener {
 public:
  explicit TBrightener(float gamma) {
    for (int c = 0; c < 256; ++c) {
      factor_[c] = c * gamma / 255.0f;
      plain_[c] = ChannelByte(factor_[c] * 255.0f);
    }
  }

  void Apply(uint8_t* rgb) const {
    const float f[3] = {factor_[rgb[0]], factor_[rgb[1]], factor_[rgb[2]]};
    const float brightest = std::max({f[0], f[1], f[2]});
    if (!(brightest > 1.0f)) {
      for (int i = 0; i < 3; ++i) rgb[i] = plain_[rgb[i]];
      return;
    }
    // Scaled down as a whole: 1 / the brightest channel keeps the hue.
    const float scale = 1.0f / brightest;
    for (int i = 0; i < 3; ++i) rgb[i] = ChannelByte(f[i] * scale * 255.0f);
  }

 private:
  float factor_[256];
  uint8_t plain_[256];
};

}  // namespace

void BrightenColour(uint8_t* rgb, float gamma) { TBrightener(gamma).Apply(rgb); }

namespace {

// ---- shader manager seam ------------------------------------------------------------
//
// Every call the level makes into the level shader manager. A level object
// without a manager (tools, the fuzzer) binds every texture as a plain image.

// What the level takes from the shader of a texture name.
struct TShaderBinding {
  int32_t index = -1;
  int32_t surfaceFlags = 0;
  uint32_t editorTexture = 0;
  bool sky = false;
  int32_t skyType = -1;
  std::array<std::string, 6> skyNames;  // box images: _rt, _lf, _ft, _bk, _up, _dn
};

// The plain-image texture cache of a level without a shader manager.
TextureCacheMap& FallbackTextureCache() {
  static TextureCacheMap cache;
  return cache;
}

void ResetSkyShaderIndex() { ForgetSkyShader(); }

// Clears the manager's requests and requests every texture name; returns
// the number of requested names.
int32_t RequestLevelShaders(TShaderManager* manager, const std::vector<TBSPTextureInfo>& textures) {
  if (!manager) return 0;
  manager->ClearRequests();
  for (const TBSPTextureInfo& info : textures) manager->RequestShader(info.name);
  return static_cast<int32_t>(manager->RequestedShaders().size());
}

// Parses the requested shaders and loads their textures; returns the number
// of shaders loaded. Script problems are reported by the manager and never
// stop the load.
int32_t LoadLevelShaders(TShaderManager* manager) {
  if (!manager) return 0;
  manager->LoadRequestedShaders();
  return manager->Count();
}

TShaderBinding FindLevelShader(TShaderManager* manager, const std::string& name) {
  TShaderBinding binding;
  if (!manager) return binding;
  const int32_t index = manager->FindShader(name);
  if (!manager->Valid(index)) return binding;
  const TShader& shader = manager->Items(index);
  binding.index = index;
  binding.surfaceFlags = static_cast<int32_t>(shader.SurfaceFlags);
  binding.editorTexture = shader.EditorTexture;
  binding.sky = shader.Sky;
  binding.skyType = shader.SkyType;
  binding.skyNames = shader.SkyNames;
  return binding;
}

void StoreSkyTextures(TShaderManager* manager, int32_t shader, const uint32_t (&textures)[6]) {
  if (!manager || !manager->Valid(shader)) return;
  for (int i = 0; i < 6; ++i) manager->Items(shader).SkyTextures[i] = textures[i];
}

uint32_t LoadPlainTexture(TShaderManager* manager, const std::string& name) {
  if (manager) return manager->LoadGameTexture(name, false, false);
  return LoadGameTexture(FallbackTextureCache(), name, false, false);
}

// The script file (lower-case name without folder and extension) that
// defines the shader of `name`, for maptextures.txt; empty when none does.
std::string ShaderScriptOf(TShaderManager* manager, const std::string& name) {
  if (!manager) return {};
  const int32_t source = manager->FindShaderSource(name);
  if (source < 0 || source >= manager->SourceCount()) return {};
  return manager->Sources()[static_cast<size_t>(source)].FileName;
}

// entitys.txt and maptextures.txt are replaced, never written through: a
// link in their place is not followed.
void WriteDiagnosticFile(const std::string& path, const std::string& text) {
  std::string error;
  if (!platform::ReplaceTextFile(path, text, error))
    Log(LogLevel::kWarning, "world", "Couldn`t write " + path + ": " + error);
}

// ---- steps owned by higher layers ----------------------------------------------------
//
// Steps of a load that the entities and scripts own, through the world's host
// (world_host.h). Each is called where the load order needs it; the neutral
// host does nothing.

// Level scripts: load `aiPath` (the level's path with ".ai" for ".bsp"); when
// it loads, run the "spawn" event of its "player" block, mark the spawn
// events as run and, with Cg_ProcessRTCWScripts on, step the scripts once.
void LoadLevelScriptsSeam(const std::string& aiPath) { WorldHost().LoadScriptsOfLevel(aiPath); }

// Level scripts: the "playerstart" event of the "player" block, then one
// step with Cg_ProcessRTCWScripts on.
void RunPlayerStartScriptsSeam() { WorldHost().StartPlayerOfLevel(); }

// Entity spawning: the name index, SpawnEntities through the class
// registry and the post-spawn steps of the entities and movers.
void SpawnEntitiesSeam(TQuake3BSP& level) { WorldHost().SpawnEntitiesOfLevel(level); }

void TickTimerTwice() {
  if (!Timer()) return;
  Timer()->Tick();
  Timer()->Tick();
}

// The sky of a level: the last texture whose shader has skyparms.
struct TSkyState {
  int32_t skyType = -1;
  uint32_t box[6] = {0, 0, 0, 0, 0, 0};  // _rt, _lf, _ft, _bk, _up, _dn
};

// Binds one texture name: its shader (index, flags, editor texture, sky and
// the sky's box images) or, without one, the plain image of that name.
void BindTextureInfo(TQuake3BSP& level, TShaderManager* manager, TBSPTextureInfo& info, bool upload,
                     TSkyState& sky) {
  const TShaderBinding shader = FindLevelShader(manager, info.name);
  info.shader = shader.index;
  if (shader.index < 0) {
    if (upload) info.texture = LoadPlainTexture(manager, info.name);
    return;
  }
  info.surfaceFlags = shader.surfaceFlags;
  info.texture = shader.editorTexture;
  if (!shader.sky) return;
  level.skyShader = shader.index;
  sky = TSkyState{};
  sky.skyType = shader.skyType;
  if (shader.skyType != 2 || !upload) return;
  // The box images are game-relative names: the game folders' lookup finds
  // them loose or inside an archive (a level folder's absolute path would
  // only find loose files).
  for (int i = 0; i < 6; ++i) sky.box[i] = LoadPlainTexture(manager, shader.skyNames[i]);
  StoreSkyTextures(manager, shader.index, sky.box);
}

// ---- progress -------------------------------------------------------------------------

// Publishes stage texts and percentages, redrawing after every
// max(total / 100, 100) records inside a stage, and times the stages.
class TLoadProgress {
 public:
  explicit TLoadProgress(std::vector<TBSPStageTime>& times) : times_(times) {}

  void SetTotal(int64_t total) {
    total_ = std::max<int64_t>(total, 1);
    step_ = std::max<int64_t>(total / 100, 100);
  }

  void Stage(const std::string& text) {
    CloseStage();
    SetLoadingMessage(text);
    times_.push_back({text, 0.0});
    started_ = Clock::now();
    Report();
  }

  void Advance(int64_t records) {
    done_ += records;
    sinceReport_ += records;
    if (sinceReport_ >= step_) Report();
  }

  void Finish() {
    CloseStage();
    SetLoadingMessage("Finished");
    ReportLoadingProgress(100.0f);
  }

  void CloseStage() {
    if (!times_.empty() && times_.back().milliseconds == 0.0)
      times_.back().milliseconds =
          std::chrono::duration<double, std::milli>(Clock::now() - started_).count();
  }

 private:
  void Report() {
    sinceReport_ = 0;
    const double percent = std::min(100.0, 100.0 * static_cast<double>(done_) / total_);
    ReportLoadingProgress(static_cast<float>(percent));
  }

  std::vector<TBSPStageTime>& times_;
  Clock::time_point started_ = Clock::now();
  int64_t total_ = 1;
  int64_t step_ = 100;
  int64_t done_ = 0;
  int64_t sinceReport_ = 0;
};

// ---- one load -------------------------------------------------------------------------

// A lump's record count is its length divided by the record size, rounded
// down: a partial record at the end is never read.
struct TLumpView {
  const uint8_t* data = nullptr;
  size_t length = 0;
  bool valid = false;    // the directory entry lies inside the file
  int64_t declared = 0;  // the directory's length, whether valid or not
  size_t Count(size_t recordSize) const { return valid ? length / recordSize : 0; }
  TByteReader Bytes() const { return TByteReader(data, length); }
};

class TLoader {
 public:
  TLoader(TQuake3BSP& level, std::span<const uint8_t> file, const std::string& relativePath,
          const TBSPLoadOptions& options)
      : level_(level),
        file_(file),
        path_(relativePath),
        options_(options),
        progress_(level.stageTimes),
        brighten_(LightingScale(DisplaySettings().gamma)) {}

  bool Run();

 private:
  bool Fail(const std::string& message);
  bool ReadHeader();
  void ReadDirectory();
  int64_t Count(int lump, size_t recordSize) const {
    return static_cast<int64_t>(lumps_[lump].Count(recordSize));
  }
  // Records of a later lump, for checking indices into it before it is
  // read. A lump whose entry is bad fails its own step later, so each
  // step's message names the lump that is broken.
  int64_t Declared(int lump, size_t recordSize) const {
    return lumps_[lump].declared / static_cast<int64_t>(recordSize);
  }

  bool LoadEntities();
  bool LoadTextures();
  bool LoadPlanes();
  bool LoadNodes();
  bool LoadLeafs();
  bool LoadIndexLump(int lump, std::vector<int32_t>& target, int64_t limit);
  bool LoadModels();
  bool LoadBrushes();
  bool LoadBrushSides();
  bool LoadVertices();
  bool LoadEffects();
  void ProcessTextures();
  bool LoadFaces();
  bool CheckFace(TBSPFace& face) const;
  bool LoadLightmaps();
  bool LoadVisibility();
  void ProcessEffects();
  void SetUpFogVolume(size_t effect);
  void SetUpWorld();
  void WriteMapTextures() const;
  // The manager once it has parsed this level's shaders; a load without
  // uploads never asks it to, so its shaders belong to another load.
  TShaderManager* LoadedShaders() const {
    return options_.uploadTextures ? level_.shaderManager : nullptr;
  }

  TQuake3BSP& level_;
  std::span<const uint8_t> file_;
  const std::string path_;
  const TBSPLoadOptions options_;
  TLoadProgress progress_;
  const TBrightener brighten_;
  TLumpView lumps_[bsp::kLumpCount];
  std::vector<std::string> effectNames_;
  std::vector<bsp::FileEffect> effects_;
  TSkyState sky_;
};

bool TLoader::Fail(const std::string& message) {
  progress_.CloseStage();
  level_.Clear();
  level_.loadError = message;
  Log(LogLevel::kError, "world", message);
  if (options_.messageBoxes) platform::ShowMessageBox("Error", message);
  return false;
}

bool TLoader::ReadHeader() {
  char magic[5] = {0, 0, 0, 0, 0};
  if (!file_.empty()) std::memcpy(magic, file_.data(), std::min<size_t>(4, file_.size()));
  const int32_t version = file_.size() >= bsp::kHeaderSize ? TByteReader(file_).I32At(4) : 0;
  const std::string tag(magic);
  if (tag == "IBSP" && (version == bsp::kIBSPVersionQ3 || version == bsp::kIBSPVersionRTCW)) {
    level_.isIBSP = true;
  } else if (tag == "RBSP" && version == bsp::kRBSPVersion) {
    level_.isIBSP = false;
  } else {
    return Fail("Wrong header information! Tag: " + tag + " Version: " + std::to_string(version));
  }
  level_.version = version;
  EngineLog("");
  EngineLog("--- Header ---");
  EngineLog(level_.isIBSP ? "Type: IBSP" : "Type: RBSP");
  EngineLog("Version: " + std::to_string(version));
  return true;
}

// A directory entry that is cut off by the end of the file, or whose range
// leaves the file, makes its lump invalid; the step that reads it fails.
void TLoader::ReadDirectory() {
  for (int i = 0; i < bsp::kLumpCount; ++i) {
    const size_t entry = bsp::kHeaderSize + i * bsp::kDirectoryEntrySize;
    if (entry + bsp::kDirectoryEntrySize > file_.size()) continue;
    const int64_t offset = TByteReader(file_).I32At(entry);
    const int64_t length = TByteReader(file_).I32At(entry + 4);
    lumps_[i].declared = std::max<int64_t>(length, 0);
    if (offset < 0 || length < 0 || offset + length > static_cast<int64_t>(file_.size())) continue;
    lumps_[i].data = file_.data() + offset;
    lumps_[i].length = static_cast<size_t>(length);
    lumps_[i].valid = true;
  }
}

bool TLoader::Run() {
  level_.Clear();
  level_.stageTimes.clear();
  level_.loadError.clear();
  ResetSkyShaderIndex();
  if (!ReadHeader()) return false;
  ReadDirectory();

  const bool ibsp = level_.isIBSP;
  const int64_t total =
      static_cast<int64_t>(lumps_[bsp::kLumpEntities].Count(1)) +
      2 * Count(bsp::kLumpTextures, bsp::kTextureSize) + Count(bsp::kLumpPlanes, bsp::kPlaneSize) +
      Count(bsp::kLumpNodes, bsp::kNodeSize) + Count(bsp::kLumpLeafs, bsp::kLeafSize) +
      Count(bsp::kLumpLeafFaces, bsp::kIndexSize) + Count(bsp::kLumpLeafBrushes, bsp::kIndexSize) +
      Count(bsp::kLumpModels, bsp::kModelSize) + Count(bsp::kLumpBrushes, bsp::kBrushSize) +
      Count(bsp::kLumpBrushSides, ibsp ? bsp::kBrushSideSize : bsp::kRBSPBrushSideSize) +
      Count(bsp::kLumpVertices, ibsp ? bsp::kVertexSize : bsp::kRBSPVertexSize) +
      Count(bsp::kLumpMeshVertices, bsp::kIndexSize) +
      2 * Count(bsp::kLumpEffects, bsp::kEffectSize) +
      Count(bsp::kLumpFaces, ibsp ? bsp::kFaceSize : bsp::kRBSPFaceSize) +
      Count(bsp::kLumpLightmaps, bsp::kLightmapSize) + Count(bsp::kLumpVisibility, 1);
  progress_.SetTotal(total);

  progress_.Stage("Loading Entitys");
  if (!LoadEntities()) return Fail("Error in entities");
  progress_.Stage("Loading Textures");
  if (!LoadTextures()) return Fail("Error in textures");
  progress_.Stage("Loading Planes");
  if (!LoadPlanes()) return Fail("Error in planes");
  progress_.Stage("Loading Nodes");
  if (!LoadNodes()) return Fail("Error in nodes");
  progress_.Stage("Loading Leafs");
  if (!LoadLeafs()) return Fail("Error in leafs");
  progress_.Stage("Loading Leaf Faces");
  if (!LoadIndexLump(bsp::kLumpLeafFaces, level_.leafFaces,
                     Declared(bsp::kLumpFaces, ibsp ? bsp::kFaceSize : bsp::kRBSPFaceSize)))
    return Fail("Error in leaf faces");
  progress_.Stage("Loading Leaf Brushes");
  if (!LoadIndexLump(bsp::kLumpLeafBrushes, level_.leafBrushes,
                     Declared(bsp::kLumpBrushes, bsp::kBrushSize)))
    return Fail("Error in leaf brushes");
  progress_.Stage("Loading Models");
  if (!LoadModels()) return Fail("Error in models");
  progress_.Stage("Loading Brushes");
  if (!LoadBrushes()) return Fail("Error in brushes");
  progress_.Stage("Loading Brush Sides");
  if (!LoadBrushSides()) return Fail("Error in brush sides");
  progress_.Stage("Loading Vertex");
  if (!LoadVertices()) return Fail("Error in vertices");
  progress_.Stage("Loading MeshVerts");
  if (!LoadIndexLump(bsp::kLumpMeshVertices, level_.meshVertices,
                     std::numeric_limits<int64_t>::max()))
    return Fail("Error in mesh vertices");
  progress_.Stage("Loading Effects");
  if (!LoadEffects()) return Fail("Error in mesh vertices");
  progress_.Stage("Reading Required Shaders");
  const int32_t loadedShaders =
      options_.uploadTextures ? LoadLevelShaders(level_.shaderManager) : 0;
  EngineLog("Loaded shaders = " + std::to_string(loadedShaders));
  EngineLog("Effects = " + std::to_string(effectNames_.size()));
  progress_.Stage("Processing Textures");
  ProcessTextures();
  progress_.Stage("Loading Faces");
  if (!LoadFaces()) return Fail("Error in faces");
  progress_.Stage("Loading Lightmaps");
  if (!LoadLightmaps()) return Fail("Error in lightmaps");
  progress_.Stage("Loading Vis Data");
  if (!LoadVisibility()) return Fail("Error in lightmaps");
  progress_.Stage("Processing Effects");
  ProcessEffects();
  progress_.Stage("Setting Up World");
  SetUpWorld();
  TickTimerTwice();
  progress_.Stage("Processing Scripts");
  RunPlayerStartScriptsSeam();
  progress_.Stage("Processing Enities");
  SpawnEntitiesSeam(level_);
  progress_.Finish();
  return true;
}

// ---- steps --------------------------------------------------------------------------

bool TLoader::LoadEntities() {
  const TLumpView& lump = lumps_[bsp::kLumpEntities];
  if (!lump.valid) return false;
  TEntityText text =
      ParseEntities(std::string_view(reinterpret_cast<const char*>(lump.data), lump.length));
  level_.entityText = std::move(text.lines);
  level_.entities = std::move(text.entities);
  level_.spawnPoints = std::move(text.spawnPoints);
  level_.currentSpawnPoint = text.currentSpawnPoint;
  if (options_.writeFiles && !BaseFolder().empty()) {
    std::string out;
    for (const std::string& line : level_.entityText) out += line + "\r\n";
    WriteDiagnosticFile(BaseFolder() + "/entitys.txt", out);
  }
  progress_.Advance(static_cast<int64_t>(lump.length));

  TickTimerTwice();
  const std::string aiPath =
      (path_.size() >= 4 ? path_.substr(0, path_.size() - 4) : path_) + ".ai";
  LoadLevelScriptsSeam(aiPath);
  return true;
}

bool TLoader::LoadTextures() {
  const TLumpView& lump = lumps_[bsp::kLumpTextures];
  if (!lump.valid) return false;
  const size_t count = lump.Count(bsp::kTextureSize);
  level_.textures.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const bsp::FileTexture record = lump.Bytes().At<bsp::FileTexture>(i * bsp::kTextureSize);
    TBSPTextureInfo& info = level_.textures[i];
    info.name = LevelName(FileName64(record.name));
    info.surfaceFlags = record.surfaceFlags;
    info.contentFlags = record.contentFlags;
    info.fileSurfaceFlags = record.surfaceFlags;
  }
  progress_.Advance(static_cast<int64_t>(count));
  const int32_t required = RequestLevelShaders(level_.shaderManager, level_.textures);
  EngineLog("");
  EngineLog("--- Shaders ---");
  EngineLog("Required shaders = " + std::to_string(required));
  return true;
}

bool TLoader::LoadPlanes() {
  const TLumpView& lump = lumps_[bsp::kLumpPlanes];
  if (!lump.valid) return false;
  level_.planes.resize(lump.Count(bsp::kPlaneSize));
  lump.Bytes().CopyAt(0, level_.planes.size(), level_.planes.data());
  for (TBSPPlane& plane : level_.planes) plane.normal = FileToWorld(plane.normal);
  progress_.Advance(static_cast<int64_t>(level_.planes.size()));
  return true;
}

bool TLoader::LoadNodes() {
  const TLumpView& lump = lumps_[bsp::kLumpNodes];
  if (!lump.valid) return false;
  level_.nodes.resize(lump.Count(bsp::kNodeSize));
  lump.Bytes().CopyAt(0, level_.nodes.size(), level_.nodes.data());
  const int64_t nodeCount = static_cast<int64_t>(level_.nodes.size());
  const int64_t leafCount = Declared(bsp::kLumpLeafs, bsp::kLeafSize);
  const int64_t planeCount = static_cast<int64_t>(level_.planes.size());
  for (int64_t i = 0; i < nodeCount; ++i) {
    TBSPNode& node = level_.nodes[i];
    if (node.plane < 0 || node.plane >= planeCount) return false;
    for (const int64_t child : {int64_t{node.front}, int64_t{node.back}}) {
      // A child node always follows its parent, so walks down the tree end.
      if (child >= 0 ? (child <= i || child >= nodeCount) : (-(child + 1) >= leafCount))
        return false;
    }
    ConvertBoxInt(node.mins, node.maxs);
  }
  progress_.Advance(nodeCount);
  return true;
}

bool TLoader::LoadLeafs() {
  const TLumpView& lump = lumps_[bsp::kLumpLeafs];
  if (!lump.valid) return false;
  level_.leafs.resize(lump.Count(bsp::kLeafSize));
  lump.Bytes().CopyAt(0, level_.leafs.size(), level_.leafs.data());
  const int64_t leafFaceCount = Declared(bsp::kLumpLeafFaces, bsp::kIndexSize);
  const int64_t leafBrushCount = Declared(bsp::kLumpLeafBrushes, bsp::kIndexSize);
  for (TBSPLeaf& leaf : level_.leafs) {
    const int64_t firstFace = leaf.firstLeafFace, faceCount = leaf.leafFaceCount;
    const int64_t firstBrush = leaf.firstLeafBrush, brushCount = leaf.leafBrushCount;
    if (firstFace < 0 || faceCount < 0 || firstFace + faceCount > leafFaceCount) return false;
    if (firstBrush < 0 || brushCount < 0 || firstBrush + brushCount > leafBrushCount) return false;
    ConvertBoxInt(leaf.mins, leaf.maxs);
  }
  progress_.Advance(static_cast<int64_t>(level_.leafs.size()));
  return true;
}

// Leaf faces, leaf brushes and mesh vertices: int32 values in [0, limit).
// Mesh vertices are offsets from their face's first vertex and are checked
// with the faces.
bool TLoader::LoadIndexLump(int lumpIndex, std::vector<int32_t>& target, int64_t limit) {
  const TLumpView& lump = lumps_[lumpIndex];
  if (!lump.valid) return false;
  target.resize(lump.Count(bsp::kIndexSize));
  lump.Bytes().CopyAt(0, target.size(), target.data());
  if (limit != std::numeric_limits<int64_t>::max())
    for (const int32_t index : target)
      if (index < 0 || index >= limit) return false;
  progress_.Advance(static_cast<int64_t>(target.size()));
  return true;
}

bool TLoader::LoadModels() {
  const TLumpView& lump = lumps_[bsp::kLumpModels];
  if (!lump.valid) return false;
  level_.models.resize(lump.Count(bsp::kModelSize));
  lump.Bytes().CopyAt(0, level_.models.size(), level_.models.data());
  const int64_t faceCount =
      Declared(bsp::kLumpFaces, level_.isIBSP ? bsp::kFaceSize : bsp::kRBSPFaceSize);
  const int64_t brushCount = Declared(bsp::kLumpBrushes, bsp::kBrushSize);
  for (TBSPModel& model : level_.models) {
    const int64_t firstFace = model.firstFace, faces = model.faceCount;
    const int64_t firstBrush = model.firstBrush, brushes = model.brushCount;
    if (firstFace < 0 || faces < 0 || firstFace + faces > faceCount) return false;
    if (firstBrush < 0 || brushes < 0 || firstBrush + brushes > brushCount) return false;
    ConvertBoxFloat(model.mins, model.maxs);
  }
  progress_.Advance(static_cast<int64_t>(level_.models.size()));
  return true;
}

bool TLoader::LoadBrushes() {
  const TLumpView& lump = lumps_[bsp::kLumpBrushes];
  if (!lump.valid) return false;
  level_.brushes.resize(lump.Count(bsp::kBrushSize));
  lump.Bytes().CopyAt(0, level_.brushes.size(), level_.brushes.data());
  const int64_t sideCount =
      Declared(bsp::kLumpBrushSides, level_.isIBSP ? bsp::kBrushSideSize : bsp::kRBSPBrushSideSize);
  const int64_t textureCount = static_cast<int64_t>(level_.textures.size());
  for (const TBSPBrush& brush : level_.brushes) {
    const int64_t first = brush.firstSide, count = brush.sideCount;
    if (first < 0 || count < 0 || first + count > sideCount) return false;
    if (brush.texture < 0 || brush.texture >= textureCount) return false;
  }
  progress_.Advance(static_cast<int64_t>(level_.brushes.size()));
  return true;
}

bool TLoader::LoadBrushSides() {
  const TLumpView& lump = lumps_[bsp::kLumpBrushSides];
  if (!lump.valid) return false;
  if (level_.isIBSP) {
    level_.brushSides.resize(lump.Count(bsp::kBrushSideSize));
    lump.Bytes().CopyAt(0, level_.brushSides.size(), level_.brushSides.data());
  } else {
    level_.brushSides.resize(lump.Count(bsp::kRBSPBrushSideSize));
    for (size_t i = 0; i < level_.brushSides.size(); ++i) {
      const bsp::RBSPBrushSide record =
          lump.Bytes().At<bsp::RBSPBrushSide>(i * bsp::kRBSPBrushSideSize);
      level_.brushSides[i] = {record.plane, record.texture};
    }
  }
  const int64_t planeCount = static_cast<int64_t>(level_.planes.size());
  const int64_t textureCount = static_cast<int64_t>(level_.textures.size());
  for (const TBSPBrushSide& side : level_.brushSides) {
    if (side.plane < 0 || side.plane >= planeCount) return false;
    if (side.texture < 0 || side.texture >= textureCount) return false;
  }
  progress_.Advance(static_cast<int64_t>(level_.brushSides.size()));
  return true;
}

bool TLoader::LoadVertices() {
  const TLumpView& lump = lumps_[bsp::kLumpVertices];
  if (!lump.valid) return false;
  const size_t recordSize = level_.isIBSP ? bsp::kVertexSize : bsp::kRBSPVertexSize;
  const size_t count = lump.Count(recordSize);
  level_.vertices.resize(count);
  for (size_t i = 0; i < count; ++i) {
    TBSPVertex& v = level_.vertices[i];
    const size_t source = i * recordSize;
    if (level_.isIBSP) {
      v = lump.Bytes().At<TBSPVertex>(source);
    } else {
      const bsp::RBSPVertex record = lump.Bytes().At<bsp::RBSPVertex>(source);
      v.position = {record.position[0], record.position[1], record.position[2]};
      v.texCoord[0] = record.texCoord[0];
      v.texCoord[1] = record.texCoord[1];
      v.lightmapCoord[0] = record.lightmapCoord[0][0];
      v.lightmapCoord[1] = record.lightmapCoord[0][1];
      v.normal = {record.normal[0], record.normal[1], record.normal[2]};
      std::memcpy(v.colour, record.colour[0], 4);
    }
    v.position = FileToWorld(v.position);
    v.texCoord[1] = 1.0f - v.texCoord[1];
    brighten_.Apply(v.colour);
    v.normal = FileToWorld(v.normal);
    progress_.Advance(1);
  }
  return true;
}

bool TLoader::LoadEffects() {
  const TLumpView& lump = lumps_[bsp::kLumpEffects];
  if (!lump.valid) return false;
  const size_t count = lump.Count(bsp::kEffectSize);
  effectNames_.resize(count);
  effects_.resize(count);
  for (size_t i = 0; i < count; ++i) {
    bsp::FileEffect& record = effects_[i];
    record = lump.Bytes().At<bsp::FileEffect>(i * bsp::kEffectSize);
    effectNames_[i] = LevelName(FileName64(record.name));
  }
  progress_.Advance(static_cast<int64_t>(count));
  return true;
}

void TLoader::ProcessTextures() {
  for (TBSPTextureInfo& info : level_.textures) {
    BindTextureInfo(level_, LoadedShaders(), info, options_.uploadTextures, sky_);
    progress_.Advance(1);
  }
  if (options_.writeFiles && !BaseFolder().empty()) WriteMapTextures();
}

// "maptextures.txt": the level's path, an empty line, then "name - script"
// per texture, each line once.
void TLoader::WriteMapTextures() const {
  std::string out = path_ + "\r\n\r\n";
  std::set<std::string> written;
  for (const TBSPTextureInfo& info : level_.textures) {
    const std::string line = info.name + " - " + ShaderScriptOf(LoadedShaders(), info.name);
    if (written.insert(line).second) out += line + "\r\n";
  }
  WriteDiagnosticFile(BaseFolder() + "/maptextures.txt", out);
}

// Checks one face's indices (the patch grid for patches, vertex and index
// ranges otherwise). An effect or lightmap index that names no effect or
// lightmap of the file becomes -1 (none): shipped levels have fog indices
// without fog volumes, and a level may carry no lightmaps at all.
bool TLoader::CheckFace(TBSPFace& face) const {
  const int64_t textureCount = static_cast<int64_t>(level_.textures.size());
  const int64_t effectCount = static_cast<int64_t>(effectNames_.size());
  const int64_t lightmapCount = Declared(bsp::kLumpLightmaps, bsp::kLightmapSize);
  if (face.texture < 0 || face.texture >= textureCount) return false;
  if (face.effect < 0 || face.effect >= effectCount) face.effect = -1;
  if (face.lightmap < 0 || face.lightmap >= lightmapCount) face.lightmap = -1;
  if (face.type == kFacePatch) return PatchFits(face, level_.vertices.size());

  const int64_t first = face.firstVertex, count = face.vertexCount;
  const int64_t firstIndex = face.firstMeshVertex, indexCount = face.meshVertexCount;
  if (first < 0 || count < 0 || first + count > static_cast<int64_t>(level_.vertices.size()))
    return false;
  if (firstIndex < 0 || indexCount < 0 ||
      firstIndex + indexCount > static_cast<int64_t>(level_.meshVertices.size()))
    return false;
  for (int64_t k = 0; k < indexCount; ++k) {
    const int32_t offset = level_.meshVertices[firstIndex + k];
    if (offset < 0 || offset >= count) return false;
  }
  return true;
}

bool TLoader::LoadFaces() {
  const auto started = Clock::now();
  const TLumpView& lump = lumps_[bsp::kLumpFaces];
  if (!lump.valid) return false;
  const size_t count = lump.Count(level_.isIBSP ? bsp::kFaceSize : bsp::kRBSPFaceSize);
  level_.faces.resize(count);
  if (level_.isIBSP) {
    lump.Bytes().CopyAt(0, count, level_.faces.data());
  } else {
    for (size_t i = 0; i < count; ++i) {
      const bsp::RBSPFace r = lump.Bytes().At<bsp::RBSPFace>(i * bsp::kRBSPFaceSize);
      TBSPFace& f = level_.faces[i];
      f.texture = r.texture;
      f.effect = r.effect;
      f.type = r.type;
      f.firstVertex = r.firstVertex;
      f.vertexCount = r.vertexCount;
      f.firstMeshVertex = r.firstMeshVertex;
      f.meshVertexCount = r.meshVertexCount;
      f.lightmap = r.lightmap[0];
      f.lightmapCorner[0] = r.lightmapX[0];
      f.lightmapCorner[1] = r.lightmapY[0];
      f.lightmapSize[0] = r.lightmapWidth;
      f.lightmapSize[1] = r.lightmapHeight;
      f.lightmapOrigin = {r.lightmapOrigin[0], r.lightmapOrigin[1], r.lightmapOrigin[2]};
      for (int k = 0; k < 2; ++k)
        f.lightmapVecs[k] = {r.lightmapVecs[k][0], r.lightmapVecs[k][1], r.lightmapVecs[k][2]};
      f.normal = {r.normal[0], r.normal[1], r.normal[2]};
      f.patchSize[0] = r.patchWidth;
      f.patchSize[1] = r.patchHeight;
    }
  }

  level_.faceDrawn.assign(count, 0);
  level_.faceCentres.assign(count, Vec3{});
  level_.faceInBrushModel.assign(count, 0);
  level_.faceDynamicTexture.assign(count, 0);
  level_.faceEntityObject.assign(count, -1);

  // Tessellated patches may add a few times the file's vertices; a file
  // whose patches share control points endlessly must not exhaust memory.
  const int64_t vertexLimit = 8 * static_cast<int64_t>(level_.vertices.size()) + 65536;
  // One allocation for all patches instead of one per piece.
  int64_t patchVertices = 0, patchIndices = 0;
  for (const TBSPFace& face : level_.faces)
    if (face.type == kFacePatch && face.patchSize[0] > 0 && face.patchSize[1] > 0 &&
        face.patchSize[0] <= 65535 && face.patchSize[1] <= 65535) {
      patchVertices += PatchVertexCount(face);
      patchIndices += PatchIndexCount(face);
    }
  if (patchVertices > 0 &&
      static_cast<int64_t>(level_.vertices.size()) + patchVertices <= vertexLimit) {
    level_.vertices.reserve(level_.vertices.size() + static_cast<size_t>(patchVertices));
    level_.meshVertices.reserve(level_.meshVertices.size() + static_cast<size_t>(patchIndices));
  }
  for (size_t i = 0; i < count; ++i) {
    TBSPFace& face = level_.faces[i];
    if (!CheckFace(face)) return false;
    face.normal = FileToWorld(face.normal);
    if (face.type == kFacePatch) {
      if (static_cast<int64_t>(level_.vertices.size()) + PatchVertexCount(face) > vertexLimit)
        return false;
      TessellatePatchFace(face, level_.vertices, level_.meshVertices);
    }
    Vec3 lo{99999.0f, 99999.0f, 99999.0f}, hi{-99999.0f, -99999.0f, -99999.0f};
    for (int32_t k = 0; k < face.meshVertexCount; ++k) {
      const Vec3& p = level_
                          .vertices[static_cast<size_t>(face.firstVertex) +
                                    level_.meshVertices[face.firstMeshVertex + k]]
                          .position;
      lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
      hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    level_.faceCentres[i] = (lo + hi) * 0.5f;
    progress_.Advance(1);
  }

  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count();
  EngineLog("");
  EngineLog("--- Faces ---");
  EngineLog("Preparing faces " + std::to_string(ms) + " ms");
  return true;
}

bool TLoader::LoadLightmaps() {
  const TLumpView& lump = lumps_[bsp::kLumpLightmaps];
  if (!lump.valid) return false;
  const size_t count = lump.Count(bsp::kLightmapSize);
  level_.ReleaseLightmaps();
  level_.lightmaps.assign(count, 0);
  if (count > 0 && options_.uploadTextures) {
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  }
  std::vector<uint8_t> texels(bsp::kLightmapSize);
  for (size_t i = 0; i < count; ++i) {
    lump.Bytes().CopyAt(i * bsp::kLightmapSize, bsp::kLightmapSize, texels.data());
    for (size_t t = 0; t < texels.size(); t += 3) brighten_.Apply(&texels[t]);
    if (options_.uploadTextures) {
      // One level, filtered linearly both ways: a lightmap is stretched over
      // many pixels almost everywhere, and the rare minified one is smooth
      // enough not to shimmer. Without mip levels the driver samples it
      // without working out a level of detail per pixel, a good part of what
      // a lightmapped pixel costs on a software rasteriser.
      const GLuint id = NewBoundTexture(GL_LINEAR, GL_LINEAR, GL_REPEAT);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, bsp::kLightmapSide, bsp::kLightmapSide, 0, GL_RGB,
                   GL_UNSIGNED_BYTE, texels.data());
      level_.lightmaps[i] = id;
    }
    progress_.Advance(1);
  }
  return true;
}

bool TLoader::LoadVisibility() {
  const TLumpView& lump = lumps_[bsp::kLumpVisibility];
  if (!lump.valid) return false;
  if (lump.length < 1) return true;  // no visibility data: every cluster is visible
  if (lump.length < 8) return false;
  const TByteReader bytes = lump.Bytes();
  const int64_t clusters = bytes.I32At(0);
  const int64_t rowBytes = bytes.I32At(4);
  if (clusters < 0 || rowBytes < 0 || clusters * rowBytes > static_cast<int64_t>(lump.length) - 8)
    return false;
  // Every cluster a leaf names must have its row and its bit.
  if (rowBytes * 8 < clusters) return false;
  for (const TBSPLeaf& leaf : level_.leafs)
    if (leaf.cluster >= clusters) return false;
  level_.clusterCount = static_cast<int32_t>(clusters);
  level_.bytesPerCluster = static_cast<int32_t>(rowBytes);
  level_.visibility.assign(lump.data + 8, lump.data + 8 + clusters * rowBytes);
  progress_.Advance(static_cast<int64_t>(lump.length));
  return true;
}

void TLoader::ProcessEffects() {
  level_.fogs.resize(effectNames_.size());
  for (size_t i = 0; i < effectNames_.size(); ++i) {
    level_.fogs[i].name = effectNames_[i];
    level_.fogs[i].shader = FindLevelShader(LoadedShaders(), effectNames_[i]).index;
    SetUpFogVolume(i);
    progress_.Advance(1);
  }
}

// The fog volume of effect `effect`: its shader's fog and the plane of the
// brush side it is seen through. A brush of -1 is a fog that fills the
// level; any other brush or side outside the file's lists leaves the volume
// unusable (its faces are drawn without fog) with one log line.
void TLoader::SetUpFogVolume(size_t effect) {
  TBSPFog& fog = level_.fogs[effect];
  const bsp::FileEffect& record = effects_[effect];
  const TShaderManager* shaders = LoadedShaders();
  if (!shaders || !shaders->Valid(fog.shader)) return;
  const TShader& shader = shaders->Items(fog.shader);
  if (!shader.Fog) return;
  if (record.brush == -1) {
    fog.volume = MakeFogVolume(shader, false, {}, 0.0f);
    return;
  }
  if (record.brush < 0 || static_cast<size_t>(record.brush) >= level_.brushes.size()) {
    Log(LogLevel::kWarning, "world",
        "Fog volume " + std::to_string(effect) + " of " + path_ + ": brush " +
            std::to_string(record.brush) + " is not in the level; drawn without fog");
    return;
  }
  fog.brush = record.brush;
  const TBSPBrush& brush = level_.brushes[static_cast<size_t>(record.brush)];
  if (record.visibleSide < 0) {
    fog.volume = MakeFogVolume(shader, false, {}, 0.0f);
    return;
  }
  if (record.visibleSide >= brush.sideCount) {
    Log(LogLevel::kWarning, "world",
        "Fog volume " + std::to_string(effect) + " of " + path_ + ": side " +
            std::to_string(record.visibleSide) + " is not a side of brush " +
            std::to_string(record.brush) + "; drawn without fog");
    return;
  }
  fog.visibleSide = record.visibleSide;
  // The loader has checked every brush's sides and every side's plane.
  const TBSPBrushSide& side =
      level_.brushSides[static_cast<size_t>(brush.firstSide + record.visibleSide)];
  const TBSPPlane& plane = level_.planes[static_cast<size_t>(side.plane)];
  fog.volume = MakeFogVolume(shader, true, plane.normal, plane.distance);
}

void TLoader::SetUpWorld() {
  if (!level_.models.empty()) {
    const TBSPModel& world = level_.models[0];
    levelState.worldSize = std::max(
        {world.maxs.x - world.mins.x, world.maxs.y - world.mins.y, world.maxs.z - world.mins.z});
    levelState.viewDistance = std::round(3.0f * levelState.worldSize);
  }
  for (size_t m = 1; m < level_.models.size(); ++m) {
    const TBSPModel& model = level_.models[m];
    for (int32_t f = 0; f < model.faceCount; ++f) level_.faceInBrushModel[model.firstFace + f] = 1;
  }
  level_.leafHasBrushModelFace.assign(level_.leafs.size(), 0);
  for (size_t l = 0; l < level_.leafs.size(); ++l) {
    const TBSPLeaf& leaf = level_.leafs[l];
    for (int32_t k = 0; k < leaf.leafFaceCount; ++k)
      if (level_.faceInBrushModel[level_.leafFaces[leaf.firstLeafFace + k]]) {
        level_.leafHasBrushModelFace[l] = 1;
        break;
      }
  }
}

}  // namespace

// ---- TQuake3BSP -------------------------------------------------------------------------

bool TQuake3BSP::LoadBSP(const std::string& levelFolder, const std::string& relativePath,
                         const TBSPLoadOptions& options) {
  ResetSkyShaderIndex();
  folder = levelFolder + "/";
  const std::string fullPath = levelFolder + "/" + relativePath;
  std::vector<uint8_t> bytes;
  if (!fs::ReadFile(fullPath, bytes)) {
    Clear();
    loadError = "Could not find the BSP file!\r" + fullPath;
    Log(LogLevel::kError, "world", "Could not find the BSP file! " + fullPath);
    if (options.messageBoxes) platform::ShowMessageBox("Error", loadError);
    return false;
  }
  return LoadBSPFromMemory(bytes, relativePath, options);
}

bool TQuake3BSP::LoadBSPFromMemory(std::span<const uint8_t> file, const std::string& relativePath,
                                   const TBSPLoadOptions& options) {
  TLoader loader(*this, file, relativePath, options);
  return loader.Run();
}

void TQuake3BSP::RebindShaders() {
  TSkyState sky;
  for (TBSPTextureInfo& info : textures) BindTextureInfo(*this, shaderManager, info, true, sky);
}

bool TQuake3BSP::GetSpawnPoint(Vec3& origin, float& angle) {
  if (spawnPoints.empty()) return false;
  if (currentSpawnPoint < 0 || currentSpawnPoint >= static_cast<int32_t>(spawnPoints.size()))
    currentSpawnPoint = 0;
  origin = spawnPoints[currentSpawnPoint].origin;
  angle = spawnPoints[currentSpawnPoint].angle;
  currentSpawnPoint = (currentSpawnPoint + 1) % static_cast<int32_t>(spawnPoints.size());
  return true;
}

void TQuake3BSP::ReleaseLightmaps() {
  // Without a window the context has taken the textures with it.
  std::vector<GLuint> uploaded;
  for (const uint32_t texture : lightmaps)
    if (texture != 0) uploaded.push_back(texture);
  if (!uploaded.empty() && platform::GLWindowExists() && glDeleteTextures)
    glDeleteTextures(static_cast<GLsizei>(uploaded.size()), uploaded.data());
  lightmaps.clear();
}

void TQuake3BSP::Clear() {
  meshVertices.clear();
  vertices.clear();
  faces.clear();
  faceDynamicTexture.clear();
  entityText.clear();
  entities.clear();
  TriggerList.clear();
  WaterList.clear();
  LadderList.clear();
  nodes.clear();
  leafs.clear();
  planes.clear();
  leafFaces.clear();
  models.clear();
  fogs.clear();
  clusterCount = 0;
  bytesPerCluster = 0;
  visibility.clear();
  faceDrawn.clear();
  textures.clear();
  brushes.clear();
  brushSides.clear();
  leafBrushes.clear();
  ReleaseLightmaps();
  faceCentres.clear();
  faceInBrushModel.clear();
  faceEntityObject.clear();
  leafHasBrushModelFace.clear();
  spawnPoints.clear();
  currentSpawnPoint = 0;
  skyShader = -1;
  isIBSP = true;
}

int32_t BindLevelTextures(TQuake3BSP& level, bool upload) {
  RequestLevelShaders(level.shaderManager, level.textures);
  TShaderManager* manager = upload ? level.shaderManager : nullptr;
  const int32_t loaded = LoadLevelShaders(manager);
  TSkyState sky;
  for (TBSPTextureInfo& info : level.textures) BindTextureInfo(level, manager, info, upload, sky);
  return loaded;
}

}  // namespace vx
