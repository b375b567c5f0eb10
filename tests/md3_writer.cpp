// Writes MD3 files from a description (see md3_writer.h).
#include "tests/md3_writer.h"

#include <cmath>
#include <cstring>

namespace md3test {

namespace {

// Turns a Model into the bytes of an MD3 file. SurfaceSize and SurfaceOffset work out positions
// from the counts alone; WriteMD3 uses them to allocate the whole file zeroed, and then writes
// each field at its absolute place. The block sizes and their order are used both there and in
// WriteMD3, so a change to the layout has to be made in both. Fields that are not written stay
// zero.
constexpr size_t kHeader = 108, kFrame = 56, kTag = 112, kSurfaceHeader = 108, kShader = 68;

// T decides how many bytes are written, which is why callers spell it out. The value is copied in
// the host's byte order, and the caller must keep offset plus size within the vector.
template <typename T>
void Put(Bytes& bytes, size_t offset, T value) {
  std::memcpy(bytes.data() + offset, &value, sizeof value);
}

// Longer names are cut at width. Shorter ones get their terminator from the zeroed buffer, and a
// name of exactly width bytes has none.
void PutName(Bytes& bytes, size_t offset, const std::string& name, size_t width) {
  std::memcpy(bytes.data() + offset, name.data(), std::min(name.size(), width));
}

// The texture coordinates set the vertex count. A triangle takes 12 bytes, a texture coordinate 8,
// and a vertex 8 in every frame: a Square with one frame is 108 + 68 + 24 + 32 + 32 = 264.
size_t SurfaceSize(const Model& model, const Surface& s) {
  const size_t verts = s.texCoords.size();
  return kSurfaceHeader + s.shaders.size() * kShader + s.triangles.size() * 12 + verts * 8 +
         verts * static_cast<size_t>(model.frameCount) * 8;
}

}  // namespace

void PutI32(Bytes& bytes, size_t offset, int32_t value) { Put(bytes, offset, value); }

// An index equal to the number of surfaces gives the end of the file, which WriteMD3 uses as the
// total size. Tags count once per frame.
size_t SurfaceOffset(const Model& model, size_t index) {
  size_t at = kHeader + static_cast<size_t>(model.frameCount) * kFrame +
              static_cast<size_t>(model.frameCount) * model.tagNames.size() * kTag;
  for (size_t i = 0; i < index; ++i) at += SurfaceSize(model, model.surfaces[i]);
  return at;
}

Bytes WriteMD3(const Model& model) {
  const size_t total = SurfaceOffset(model, model.surfaces.size());
  Bytes bytes(total, 0);
  PutName(bytes, 0, model.ident, 4);
  Put<int32_t>(bytes, 4, model.version);
  PutName(bytes, 8, "generated", 64);
  Put<int32_t>(bytes, 76, model.frameCount);
  Put<int32_t>(bytes, 80, static_cast<int32_t>(model.tagNames.size()));
  Put<int32_t>(bytes, 84, static_cast<int32_t>(model.surfaces.size()));
  Put<int32_t>(bytes, 92, static_cast<int32_t>(kHeader));
  Put<int32_t>(bytes, 96, static_cast<int32_t>(kHeader + model.frameCount * kFrame));
  Put<int32_t>(bytes, 100, static_cast<int32_t>(SurfaceOffset(model, 0)));
  Put<int32_t>(bytes, 104, static_cast<int32_t>(total));
  for (int32_t f = 0; f < model.frameCount; ++f) {
    const size_t at = kHeader + f * kFrame;
    // The radius is a fixed 1, not measured from the vertices; the bounds and origin before it
    // stay zero.
    Put<float>(bytes, at + 36, 1.0f);
    PutName(bytes, at + 40, "frame" + std::to_string(f), 16);
  }
  size_t at = kHeader + model.frameCount * kFrame;
  for (int32_t f = 0; f < model.frameCount; ++f)
    for (const std::string& tag : model.tagNames) {
      PutName(bytes, at, tag, 64);
      // Ones at 76, 92 and 108 are the diagonal of the 3 x 3 axis after the name and origin, so
      // every tag is unrotated and sits at the origin.
      Put<float>(bytes, at + 76, 1.0f);
      Put<float>(bytes, at + 92, 1.0f);
      Put<float>(bytes, at + 108, 1.0f);
      at += kTag;
    }
  for (size_t i = 0; i < model.surfaces.size(); ++i) {
    const Surface& s = model.surfaces[i];
    const size_t start = SurfaceOffset(model, i);
    const size_t verts = s.texCoords.size();
    PutName(bytes, start, "IDP3", 4);
    PutName(bytes, start + 4, s.name, 64);
    Put<int32_t>(bytes, start + 72, model.frameCount);
    Put<int32_t>(bytes, start + 76, static_cast<int32_t>(s.shaders.size()));
    Put<int32_t>(bytes, start + 80, static_cast<int32_t>(verts));
    Put<int32_t>(bytes, start + 84, static_cast<int32_t>(s.triangles.size()));
    // Offsets inside a surface count from its own start, not from the file's. For a Square they
    // are 108, 176, 200 and 232, and the order must match the sum in SurfaceSize.
    const size_t ofsShaders = kSurfaceHeader;
    const size_t ofsTriangles = ofsShaders + s.shaders.size() * kShader;
    const size_t ofsSt = ofsTriangles + s.triangles.size() * 12;
    const size_t ofsXyz = ofsSt + verts * 8;
    Put<int32_t>(bytes, start + 88, static_cast<int32_t>(ofsTriangles));
    Put<int32_t>(bytes, start + 92, static_cast<int32_t>(ofsShaders));
    Put<int32_t>(bytes, start + 96, static_cast<int32_t>(ofsSt));
    Put<int32_t>(bytes, start + 100, static_cast<int32_t>(ofsXyz));
    Put<int32_t>(bytes, start + 104, static_cast<int32_t>(SurfaceSize(model, s)));
    for (size_t k = 0; k < s.shaders.size(); ++k) {
      PutName(bytes, start + ofsShaders + k * kShader, s.shaders[k], 64);
      Put<int32_t>(bytes, start + ofsShaders + k * kShader + 64, static_cast<int32_t>(k));
    }
    for (size_t k = 0; k < s.triangles.size(); ++k)
      for (size_t c = 0; c < 3; ++c)
        Put<int32_t>(bytes, start + ofsTriangles + k * 12 + c * 4, s.triangles[k][c]);
    for (size_t k = 0; k < verts; ++k) {
      Put<float>(bytes, start + ofsSt + k * 8, s.texCoords[k][0]);
      Put<float>(bytes, start + ofsSt + k * 8 + 4, s.texCoords[k][1]);
    }
    for (int32_t f = 0; f < model.frameCount; ++f)
      for (size_t k = 0; k < verts; ++k) {
        // Frames or vertices the description leaves out become default vertices at the origin, so
        // the block always fills the size reserved for frameCount frames.
        const Vertex v = f < static_cast<int32_t>(s.frames.size()) && k < s.frames[f].size()
                             ? s.frames[f][k]
                             : Vertex{};
        // Vertices are stored frame after frame: with 4 vertices, vertex 2 of frame 1 is entry 6,
        // 48 bytes in.
        const size_t o = start + ofsXyz + (f * verts + k) * 8;
        // Rounded to the nearest 1/64 unit and stored in 16 bits, so coordinates must lie from
        // -512 to just under 512.
        for (size_t c = 0; c < 3; ++c)
          Put<int16_t>(bytes, o + c * 2, static_cast<int16_t>(std::lround(v.position[c] * 64)));
        bytes[o + 6] = v.longitude;
        bytes[o + 7] = v.latitude;
      }
  }
  return bytes;
}

Model Square(float half, const std::string& shader) {
  Model model;
  Surface s;
  s.name = "square";
  s.shaders = {shader};
  s.triangles = {{0, 2, 1}, {0, 3, 2}};  // clockwise seen from +z: the front
  s.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  // The corners go in the same order as the texture coordinates above. Both normal bytes stay 0,
  // which decodes to +z.
  s.frames = {{{{-half, -half, 0}}, {{half, -half, 0}}, {{half, half, 0}}, {{-half, half, 0}}}};
  model.surfaces = {s};
  return model;
}

}  // namespace md3test
