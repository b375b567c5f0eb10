// MD3 and 3DS instance lists: loading through the game folders, shader and
// texture set-up, and fixed-function drawing (see models.h).
//
// Index: MD3 loading · MD3 drawing · 3DS loading · 3DS drawing
#include "engine/effects/models.h"
#include "engine/effects/models_local.h"

#include <map>
#include <vector>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"
#include "engine/common/vertex.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/shader_render.h"
#include "engine/materials/textures.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/platform.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_render.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// The one set of lists that the functions in this file work on: Models gives it out read-only,
// EditModels for changing.
TModelState State;

// ---- MD3 loading -----------------------------------------------------------

bool LoadMD3(TMD3Model& model, const std::string& path) {
  model.IsLoaded = false;
  // operator[] puts a null entry in the map for a path not seen before, and `known` refers to that
  // entry. Both failure paths erase it, so a file that failed is read again on the next call, and
  // `known` must not be touched after the erase.
  std::shared_ptr<const TMD3Data>& known = State.md3Files[path];
  if (!known) {
    std::vector<uint8_t> bytes;
    if (!fs::ReadFile(path, bytes)) {
      State.md3Files.erase(path);
      return false;
    }
    auto data = std::make_shared<TMD3Data>();
    std::string error;
    if (!ReadMD3(bytes, *data, error)) {
      Log(LogLevel::kWarning, "effects", "Bad MD3 file " + path + ": " + error);
      State.md3Files.erase(path);
      return false;
    }
    // The entry is filled only after ReadMD3 has succeeded, so later instances of the path never
    // share half-read data.
    known = std::move(data);
  }
  model.FileName = path;
  model.Data = known;
  // LoadMD3Textures and RenderMD3 use one index for Meshes and surfaces, so both lists must keep
  // the same length.
  model.Meshes.assign(model.Data->surfaces.size(), TMD3Mesh{});
  model.TagLinks.assign(static_cast<size_t>(model.Data->header.numTags), 0);
  model.StartFrame = 0;
  // Frames count from 0: a file with 10 frames ends at frame 9.
  model.EndFrame = model.Data->header.numFrames - 1;
  model.IsLoaded = true;
  return true;
}

// Requests each surface's shader and loads the plain texture beside its
// skin name (".jpg" first, then ".tga").
void LoadMD3Textures(TMD3Model& model) {
  for (size_t i = 0; i < model.Data->surfaces.size(); ++i) {
    const TMD3Surface& surface = model.Data->surfaces[i];
    TMD3Mesh& mesh = model.Meshes[i];
    // A surface without a shader name keeps the mesh defaults: empty SkinName, HasTexture false,
    // texture 1.
    if (surface.shaderRefs.empty() || surface.shaderRefs[0].name.empty()) continue;
    const std::string& name = surface.shaderRefs[0].name;
    if (LevelShaders()) LevelShaders()->RequestShader(name);
    mesh.SkinName = name;
    mesh.HasTexture = true;
    mesh.Texture = 1;
    const std::string base = WithoutExtension(name);
    // Without an image, or without a shader manager to load it, HasTexture goes back to false and
    // RenderMD3 binds nothing for the plain draw.
    if ((FindGameFile(base + ".JPG").empty() && FindGameFile(base + ".TGA").empty()) ||
        !LevelShaders()) {
      mesh.HasTexture = false;
      continue;
    }
    // The cache's lookup tries ".jpg" before ".tga" as well.
    mesh.Texture = LevelShaders()->LoadGameTexture(base, false, false);
  }
}

// ---- MD3 drawing ------------------------------------------------------------

// One surface's triangles unrolled for the frame being drawn.
std::vector<TBSPVertex> SurfaceScratch;
// Two floats for each vertex in SurfaceScratch, computed anew for every shader layer.
std::vector<float> SurfaceTexCoords;

// Writes three separate vertices per triangle, so 100 triangles give 300 entries, and a vertex
// shared by several triangles is blended again for each corner. Working on a copy lets RenderMD3
// deform it without touching the file data that other instances share. The indices are used as
// they stand and must lie within the surface's texCoords.
void UnrollSurface(const TMD3Model& model, const TMD3Surface& surface) {
  SurfaceScratch.resize(surface.triangles.size() * 3);
  size_t n = 0;
  for (const auto& triangle : surface.triangles)
    for (int32_t index : triangle) {
      const TMD3DecodedVertex v =
          InterpolateMD3Vertex(surface, model.Data->header.numFrames, model.Frame, model.NextFrame,
                               model.BlendFraction, index);
      TBSPVertex& out = SurfaceScratch[n++];
      // resize keeps old elements, so this clears what the previous surface left in fields that
      // are not set below.
      out = {};
      out.position = {v.position[0], v.position[1], v.position[2]};
      out.normal = {v.normal[0], v.normal[1], v.normal[2]};
      out.texCoord[0] = surface.texCoords[static_cast<size_t>(index)][0];
      out.texCoord[1] = surface.texCoords[static_cast<size_t>(index)][1];
    }
}

// Sends SurfaceScratch to OpenGL. With null the vertices' own texture coordinates are used;
// otherwise `texCoords` must hold two floats per scratch vertex, s at 2i and t at 2i + 1.
void EmitTriangles(const float* texCoords) {
  glBegin(GL_TRIANGLES);
  for (size_t i = 0; i < SurfaceScratch.size(); ++i) {
    const TBSPVertex& v = SurfaceScratch[i];
    const float s = texCoords ? texCoords[2 * i] : v.texCoord[0];
    const float t = texCoords ? texCoords[2 * i + 1] : v.texCoord[1];
    // t is flipped for both sources: 0.25 goes out as 0.75.
    glTexCoord2f(s, 1.0f - t);
    glNormal3f(v.normal.x, v.normal.y, v.normal.z);
    glVertex3f(v.position.x, v.position.y, v.position.z);
  }
  glEnd();
}

// RenderMD3 takes a negative result as a call for the plain texture. The name is looked up at
// every draw, so no shader index is stored that could go stale.
int32_t SurfaceShader(const TMD3Mesh& mesh, const TMD3Surface& surface) {
  if (FrameVars().simpleRender || !LevelShaders()) return -1;
  std::string name = mesh.SkinName;
  if (name.empty() && !surface.shaderRefs.empty()) name = surface.shaderRefs[0].name;
  if (name.empty()) return -1;
  return LevelShaders()->FindShader(NormaliseShaderName(name));
}

// The order matters: the last test dereferences Camera(), which an earlier one has shown to be
// non-null. With no map, level or camera the instance counts as visible. The given position is
// tested, not the model's extent.
bool IsVisible(const Vec3& position) {
  return !World().mapLoaded || !Level() || !Camera() ||
         IsPointVisible(position, Camera()->GetEyePosition());
}

// Starts from the identity so that one instance's placement does not carry into the next. OpenGL
// multiplies on the right, so a vertex is turned about z first, then y, then x, and then moved.
// Camera() must not be null, which both draw functions check beforehand.
void PlaceInstance(const Vec3& position, float x, float y, float z) {
  glLoadIdentity();
  Camera()->ApplyView();
  glTranslatef(position.x, position.y, position.z);
  glRotatef(x, 1, 0, 0);
  glRotatef(y, 0, 1, 0);
  glRotatef(z, 0, 0, 1);
}

// ---- 3DS --------------------------------------------------------------------

void ApplyMaterial(const T3DSObject& object) {
  const T3DSMaterialData& m = object.Data.material;
  glMaterialfv(GL_FRONT, GL_AMBIENT, m.ambient.data());
  glMaterialfv(GL_FRONT, GL_DIFFUSE, m.diffuse.data());
  glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular.data());
  glMaterialfv(GL_FRONT, GL_EMISSION, m.emission.data());
  glMaterialf(GL_FRONT, GL_SHININESS, m.shininess);
  // Generated coordinates would replace those Draw3DSObject sends with glTexCoord2f.
  glDisable(GL_TEXTURE_GEN_S);
  glDisable(GL_TEXTURE_GEN_T);
  if (object.HasTexture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, object.Texture);
    // The bind above went straight to OpenGL, so the record of the bound texture is updated by
    // hand.
    NoteBoundTexture(static_cast<int32_t>(object.Texture));
  } else {
    glDisable(GL_TEXTURE_2D);
  }
}

void Draw3DSObject(const T3DSObject& object) {
  // Has to come before glBegin, because OpenGL rejects glEnable and glBindTexture inside a
  // glBegin/glEnd pair.
  ApplyMaterial(object);
  const T3DSObjectData& o = object.Data;
  const TColour4& diffuse = o.material.diffuse;
  glBegin(GL_TRIANGLES);
  for (const auto& face : o.faces)
    for (int32_t index : face) {
      // One index serves normals, texture coordinates and vertices, which relies on the three
      // lists having equal length.
      const size_t i = static_cast<size_t>(index);
      glNormal3f(o.normals[i][0], o.normals[i][1], o.normals[i][2]);
      if (object.HasTexture)
        glTexCoord2f(o.texCoords[i][0], o.texCoords[i][1]);
      else
        glColor3f(diffuse[0], diffuse[1], diffuse[2]);
      glVertex3f(o.vertices[i][0], o.vertices[i][1], o.vertices[i][2]);
    }
  glEnd();
}

// A texture map is named relative to its model's folder: an absolute name,
// a drive letter or a ".." part would leave it (and the game folders).
bool StaysBelowFolder(const std::string& name) {
  // Backslashes count as separators too, and a colon anywhere refuses the name, as in
  // "c:wood.tga".
  if (name.empty() || name[0] == '/' || name[0] == '\\' || name.find(':') != std::string::npos)
    return false;
  // Compares whole parts between separators: "skins/../wood.tga" fails at its second part, while
  // "wood..tga" passes. A trailing separator gives an empty last part, which is allowed.
  size_t start = 0;
  while (start <= name.size()) {
    const size_t end = name.find_first_of("/\\", start);
    const std::string part =
        name.substr(start, end == std::string::npos ? std::string::npos : end - start);
    if (part == "..") return false;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return true;
}

}  // namespace

// ---- MD3 public -------------------------------------------------------------

int32_t AddMD3Model(const std::string& path) {
  TMD3 instance;
  if (!LoadMD3(instance.Model, path)) return -1;
  LoadMD3Textures(instance.Model);
  State.md3.push_back(std::move(instance));
  // The new instance stays hidden until PlaceMD3Model sets Enabled.
  return static_cast<int32_t>(State.md3.size() - 1);
}

const TModelState& Models() { return State; }
TModelState& EditModels() { return State; }

void PlaceMD3Model(int32_t index, const Vec3& position, const Vec3& rotation) {
  // Out-of-range indices are ignored, so the −1 of a failed AddMD3Model does nothing here.
  if (index < 0 || static_cast<size_t>(index) >= State.md3.size()) return;
  TMD3& instance = State.md3[static_cast<size_t>(index)];
  instance.Position = position;
  instance.Rotation = rotation;
  instance.Enabled = true;
}

// Makes earlier MD3 indices invalid. File data goes when its last shared_ptr does, and the next
// AddMD3Model reads the file again.
void ClearMD3Models() {
  State.md3.clear();
  State.md3Files.clear();
}

void RenderMD3(TMD3Model& model) {
  // One clock value for the whole model keeps its surfaces and layers in step.
  const double t = ShaderClock();
  for (size_t i = 0; i < model.Data->surfaces.size(); ++i) {
    const TMD3Surface& surface = model.Data->surfaces[i];
    const TMD3Mesh& mesh = model.Meshes[i];
    const int32_t s = SurfaceShader(mesh, surface);
    // Set again for each surface, because the layers of the one before may have changed it.
    SetGLState(
        TGLState().Blend(false).AlphaTest(false).Cull(true).CullFace(GL_FRONT).DepthMask(true));
    NoteBoundTexture(-1);
    UnrollSurface(model, surface);
    if (s < 0) {
      if (mesh.HasTexture) glBindTexture(GL_TEXTURE_2D, mesh.Texture);
      EmitTriangles(nullptr);
      continue;
    }
    TShader& shader = LevelShaders()->Items(s);
    // Deformation runs once on the scratch copy, before the first layer, so that the layers cover
    // the same moved geometry.
    DeformVertices(shader, SurfaceScratch.data(), static_cast<int32_t>(SurfaceScratch.size()), t);
    SurfaceTexCoords.resize(SurfaceScratch.size() * 2);
    // The whole surface is drawn once per layer, in order: two layers send 100 triangles twice.
    // Texture and stage state must be set before the triangles go out.
    for (int32_t d = 0; d < static_cast<int32_t>(shader.Layers.size()); ++d) {
      ComputeStageTexCoords(shader, d, SurfaceScratch.data(),
                            static_cast<int32_t>(SurfaceScratch.size()), TStageVariant::kModel, t,
                            ShaderRender().renderEye, SurfaceTexCoords.data(), 2 * sizeof(float));
      const TLayer& layer = shader.Layers[static_cast<size_t>(d)];
      glBindTexture(GL_TEXTURE_2D, layer.Textures[static_cast<size_t>(layer.CurrentFrame)]);
      ApplyStageState(shader, d);
      EmitTriangles(SurfaceTexCoords.data());
    }
  }
  // Keeps the last surface's layer state from reaching whatever is drawn next.
  SetGLState(TGLState().Blend(false).AlphaTest(false).Cull(true).DepthMask(true));
}

void DrawMD3Models() {
  if (State.md3.empty() || !Camera()) return;
  // ApplyMaterial leaves texturing off after an untextured 3DS object, so it is turned on here.
  glEnable(GL_TEXTURE_2D);
  for (TMD3& instance : State.md3) {
    if (!instance.Enabled || !IsVisible(instance.Position)) continue;
    PlaceInstance(instance.Position, instance.Rotation.x, instance.Rotation.y, instance.Rotation.z);
    RenderMD3(instance.Model);
  }
}

// ---- 3DS public -------------------------------------------------------------

int32_t Add3DSModel(const std::string& path) {
  // Added before the file is read, which is why a failed load still has an index.
  State.models3ds.emplace_back();
  const int32_t index = static_cast<int32_t>(State.models3ds.size() - 1);
  std::vector<uint8_t> bytes;
  T3DSData data;
  if (!fs::ReadFile(path, bytes) || !Read3DS(bytes, data)) return index;
  if (data.versionTooNew) {
    Log(LogLevel::kWarning, "effects", "Unsupported file version. (" + path + ")");
    platform::ShowMessageBox("Warning", "Unsupported file version.");
  }
  if (data.droppedFaces > 0 || data.cutChunks > 0)
    Log(LogLevel::kWarning, "effects",
        "3DS file " + path + ": " + std::to_string(data.droppedFaces) +
            " faces past their vertices dropped, " + std::to_string(data.cutChunks) +
            " chunks longer than their parent cut");
  // Texture maps are named relative to the model's folder.
  const size_t slash = path.find_last_of("/\\");
  const std::string folder = slash == std::string::npos ? "" : path.substr(0, slash);
  // This reference stays valid because nothing is added to models3ds below.
  T3DSEntry& entry = State.models3ds.back();
  // Objects that share a texture map share its texture.
  std::map<std::string, std::pair<bool, uint32_t>> textures;
  for (T3DSObjectData& objectData : data.objects) {
    T3DSObject object;
    object.Data = std::move(objectData);
    // `map` refers into `object`, so the push_back that moves `object` has to stay after its last
    // use.
    const std::string& map = object.Data.material.mapName;
    if (!map.empty()) {
      // try_emplace adds {false, 0} only for a new name, and the key is lower case: "Wood.tga" and
      // "WOOD.TGA" load once, by the first spelling. A refused map stays false, so it is not
      // logged again for this file.
      auto [it, fresh] = textures.try_emplace(Lower(map));
      if (fresh && !StaysBelowFolder(map))
        Log(LogLevel::kWarning, "effects",
            "3DS file " + path + ": texture map " + map + " is outside the game folders");
      else if (fresh)
        it->second.first = LoadTexture(folder + "/" + map, it->second.second, false, false);
      object.HasTexture = it->second.first;
      object.Texture = it->second.second;
    }
    entry.Objects.push_back(std::move(object));
  }
  return index;
}

void Clear3DSModels() { State.models3ds.clear(); }

void Draw3DSModels() {
  if (State.models3ds.empty() || !Camera()) return;
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  SetGLState(TGLState().Cull(false));
  for (const T3DSEntry& entry : State.models3ds) {
    // Add3DSModel leaves Enabled false, so an entry shows only after it has been set through
    // EditModels.
    if (!entry.Enabled || !IsVisible(entry.Position)) continue;
    PlaceInstance(entry.Position, entry.RotationX, entry.RotationY, entry.RotationZ);
    for (const T3DSObject& object : entry.Objects)
      if (object.Shown) Draw3DSObject(object);
  }
  // Lighting goes off again so that later drawing is not lit.
  glDisable(GL_LIGHT0);
  glDisable(GL_LIGHTING);
}

}  // namespace vx
