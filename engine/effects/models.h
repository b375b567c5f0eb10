// Placed MD3 and 3DS models: the two instance lists, loading from the game
// folders, and drawing with the camera's view.
//
// MD3 instances (addmd3, misc_model and the model items) draw their surfaces
// with the surfaces' shaders through the shader-stage operations, or with
// the plain texture beside the skin name when there is no shader (or while
// Cg_SimpleRender is on). Each instance holds its own copy of the model;
// frames blend from `Frame` towards `NextFrame` by `BlendFraction`.
//
// 3DS entries (add3ds) draw lit by OpenGL's default light 0 with their
// objects' materials; an untextured object takes its diffuse colour.
//
// Both lists are per level: the level's end empties them, as do
// "destroymd3" and "destroy3ds". Instances are oriented by their rotation
// about x, then y, then z (degrees) and use the model's own coordinates.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/common/vec_math.h"
#include "engine/effects/md3_file.h"
#include "engine/effects/model_3ds_file.h"

namespace vx {

// What a surface draws with when it has no shader.
struct TMD3Mesh {
  uint32_t Texture = 1;
  std::string SkinName;  // the first shader entry's name
  bool HasTexture = false;
};

struct TMD3Model {
  int32_t Frame = 0, StartFrame = 0, EndFrame = 0, NextFrame = 0;
  float BlendFraction = 0.0f;
  std::string FileName;
  // The file's contents, read-only and shared by every instance of the file
  // (500 misc_model of one MD3 hold it once); never null once loaded.
  std::shared_ptr<const TMD3Data> Data = std::make_shared<const TMD3Data>();
  std::vector<TMD3Mesh> Meshes;  // one per surface of Data
  std::vector<int32_t> TagLinks;
  bool IsLoaded = false;
};

struct TMD3 {
  TMD3Model Model;
  bool Enabled = false;
  Vec3 Position{};
  Vec3 Rotation{};  // degrees about x, y, z
};

struct T3DSObject {
  T3DSObjectData Data;
  bool Shown = true;
  bool HasTexture = false;
  uint32_t Texture = 0;
};

struct T3DSEntry {
  Vec3 Position{};
  float RotationX = 0, RotationY = 0, RotationZ = 0;
  std::vector<T3DSObject> Objects;  // empty when the file did not load
  bool Enabled = false;
};

struct TModelState {
  std::vector<TMD3> md3;
  std::vector<T3DSEntry> models3ds;
  std::map<std::string, std::shared_ptr<const TMD3Data>> md3Files;  // by path, until ClearMD3Models
};
const TModelState& Models();

// Adds an instance of the MD3 file at `path` (a path FindGameFile gave);
// −1, with the list unchanged, when it cannot be read or is no MD3 (one log
// line names the file and the reason). Requests the surfaces' shaders on the
// level shader manager and loads the surfaces' plain textures; the caller
// loads the requested shaders when it wants them now.
int32_t AddMD3Model(const std::string& path);
void ClearMD3Models();
// Puts MD3 instance `index` (from AddMD3Model) at `position`, turned by
// `rotation` (degrees about x, y, z), and shows it.
void PlaceMD3Model(int32_t index, const Vec3& position, const Vec3& rotation);
void DrawMD3Models();
// Draws one model in model coordinates (the caller set the matrix).
void RenderMD3(TMD3Model& model);

// Adds an entry for the 3DS file at `path`; the index is returned even when
// the file did not load (the entry then draws nothing). A file of a newer
// version than 3 is loaded with a warning.
int32_t Add3DSModel(const std::string& path);
void Clear3DSModels();
void Draw3DSModels();

}  // namespace vx
