// MD3 reader: header, frames, tags and surfaces from a byte span, every
// bound checked before it is read (see md3_file.h for the layout followed).
#include "engine/effects/md3_file.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/common/text.h"
#include "engine/common/byte_reader.h"

namespace vx {

namespace {

// The result is always false, so a failed check can set its message and leave in a single return
// statement.
bool Fail(std::string& error, std::string text) {
  error = std::move(text);
  return false;
}

// Nothing is checked here; callers test the whole record with Fits before they read a vector from
// it.
std::array<float, 3> ReadVec3(const TByteReader& data, size_t offset) {
  return {data.F32At(offset), data.F32At(offset + 4), data.F32At(offset + 8)};
}

// Needs kMD3HeaderSize bytes, which ReadModel checks first. The last field starts at 104 and ends
// at 108, exactly that size.
TMD3Header ReadHeader(const TByteReader& data) {
  TMD3Header h;
  h.ident = data.NameAt(0, 4);
  h.version = data.I32At(4);
  h.name = data.NameAt(8, 64);
  h.flags = data.I32At(72);
  h.numFrames = data.I32At(76);
  h.numTags = data.I32At(80);
  h.numSurfaces = data.I32At(84);
  h.numSkins = data.I32At(88);
  h.ofsFrames = data.I32At(92);
  h.ofsTags = data.I32At(96);
  h.ofsSurfaces = data.I32At(100);
  h.ofsEnd = data.I32At(104);
  return h;
}

// Offsets count from the surface's start `at`, and ReadSurface has already made sure that the 108
// header bytes are there.
TMD3SurfaceHeader ReadSurfaceHeader(const TByteReader& data, size_t at) {
  TMD3SurfaceHeader h;
  h.ident = data.NameAt(at, 4);
  h.name = data.NameAt(at + 4, 64);
  h.flags = data.I32At(at + 68);
  h.numFrames = data.I32At(at + 72);
  h.numShaders = data.I32At(at + 76);
  h.numVerts = data.I32At(at + 80);
  h.numTriangles = data.I32At(at + 84);
  h.ofsTriangles = data.I32At(at + 88);
  h.ofsShaders = data.I32At(at + 92);
  h.ofsSt = data.I32At(at + 96);
  h.ofsXyzNormals = data.I32At(at + 100);
  h.ofsEnd = data.I32At(at + 104);
  return h;
}

// True when every array of a surface lies within its first `size` bytes.
bool DataInside(const TMD3SurfaceHeader& h, int32_t frameCount, uint64_t size) {
  // The cast relies on ReadSurface having refused negative offsets; a negative one would turn into
  // a huge unsigned value.
  const auto ends = [&](int64_t offset, uint64_t count, size_t width) {
    return static_cast<uint64_t>(offset) + count * width <= size;
  };
  const uint64_t verts = static_cast<uint64_t>(h.numVerts);
  // Shader entries are measured from the end of the header because that is where they are read.
  // One shader therefore needs a surface of at least 108 + 68 = 176 bytes.
  return kMD3SurfaceHeaderSize + static_cast<uint64_t>(h.numShaders) * kMD3ShaderSize <= size &&
         ends(h.ofsTriangles, static_cast<uint64_t>(h.numTriangles), kMD3TriangleSize) &&
         ends(h.ofsSt, verts, kMD3TexCoordSize) &&
         ends(h.ofsXyzNormals, verts * static_cast<uint64_t>(frameCount), kMD3VertexSize);
}

// Reads the surface starting at `at`; `frameCount` is the model's.
bool ReadSurface(const TByteReader& data, size_t at, int32_t frameCount, TMD3Surface& surface,
                 std::string& error) {
  if (!data.Fits(at, 1, kMD3SurfaceHeaderSize)) return Fail(error, "header past the end");
  const TMD3SurfaceHeader h = ReadSurfaceHeader(data, at);
  // Signs are tested before the casts to unsigned below, where a count of -1 would become an
  // enormous number. ofsShaders is left out of the next test because it is never followed.
  if (h.numShaders < 0 || h.numVerts < 0 || h.numTriangles < 0)
    return Fail(error, "negative count");
  if (h.ofsTriangles < 0 || h.ofsSt < 0 || h.ofsXyzNormals < 0)
    return Fail(error, "negative offset");
  const size_t shadersAt = at + kMD3SurfaceHeaderSize;
  if (!data.Fits(shadersAt, static_cast<uint64_t>(h.numShaders), kMD3ShaderSize))
    return Fail(error, "shader entries past the end");
  if (!data.Fits(at + static_cast<uint64_t>(h.ofsTriangles), static_cast<uint64_t>(h.numTriangles),
                 kMD3TriangleSize))
    return Fail(error, "triangles past the end");
  if (!data.Fits(at + static_cast<uint64_t>(h.ofsSt), static_cast<uint64_t>(h.numVerts),
                 kMD3TexCoordSize))
    return Fail(error, "texture coordinates past the end");
  // Both factors are widened before multiplying, so the product cannot overflow 32 bits. The
  // model's frame count is used, not the surface's own: 100 vertices in 10 frames need 8000 bytes.
  if (!data.Fits(at + static_cast<uint64_t>(h.ofsXyzNormals),
                 static_cast<uint64_t>(h.numVerts) * static_cast<uint64_t>(frameCount),
                 kMD3VertexSize))
    return Fail(error, "vertices past the end");

  // All ranges have been checked by now, so the allocations below are bounded by the size of the
  // data.
  surface.header = h;
  surface.shaderRefs.resize(static_cast<size_t>(h.numShaders));
  for (size_t i = 0; i < surface.shaderRefs.size(); ++i) {
    const size_t entry = shadersAt + i * kMD3ShaderSize;
    surface.shaderRefs[i] = {data.NameAt(entry, 64), data.I32At(entry + 64)};
  }
  surface.triangles.resize(static_cast<size_t>(h.numTriangles));
  for (size_t i = 0; i < surface.triangles.size(); ++i) {
    const size_t entry = at + static_cast<size_t>(h.ofsTriangles) + i * kMD3TriangleSize;
    for (size_t k = 0; k < 3; ++k) {
      const int32_t index = data.I32At(entry + 4 * k);
      // Triangles can later index vertices and texture coordinates directly: with 12 vertices, 0
      // to 11 pass and 12 refuses the file.
      if (index < 0 || index >= h.numVerts)
        return Fail(error, "triangle " + std::to_string(i) + " uses vertex " +
                               std::to_string(index) + " of " + std::to_string(h.numVerts));
      surface.triangles[i][k] = index;
    }
  }
  surface.texCoords.resize(static_cast<size_t>(h.numVerts));
  for (size_t i = 0; i < surface.texCoords.size(); ++i) {
    const size_t entry = at + static_cast<size_t>(h.ofsSt) + i * kMD3TexCoordSize;
    surface.texCoords[i] = {data.F32At(entry), data.F32At(entry + 4)};
  }
  // Vertex v of frame f lands at f * numVerts + v, the order InterpolateMD3Vertex counts on.
  surface.vertices.resize(static_cast<size_t>(h.numVerts) * static_cast<size_t>(frameCount));
  for (size_t i = 0; i < surface.vertices.size(); ++i) {
    const size_t entry = at + static_cast<size_t>(h.ofsXyzNormals) + i * kMD3VertexSize;
    TMD3Vertex& v = surface.vertices[i];
    v.x = data.I16At(entry);
    v.y = data.I16At(entry + 2);
    v.z = data.I16At(entry + 4);
    v.longitude = data.U8At(entry + 6);
    v.latitude = data.U8At(entry + 7);
  }
  return true;
}

// Fills `model` in place while `at` moves through frames, tags and surfaces in that order. A
// failure can leave it half filled, which ReadMD3 cleans up.
bool ReadModel(const TByteReader& data, TMD3Data& model, std::string& error) {
  if (data.Size() < kMD3HeaderSize) return Fail(error, "shorter than its header");
  model.header = ReadHeader(data);
  const TMD3Header& h = model.header;
  // Case is ignored, so "idp3" is accepted too, while the header keeps the ident as stored.
  if (Upper(h.ident) != "IDP3") return Fail(error, "not an MD3 file (ident is not IDP3)");
  if (h.version != kMD3Version)
    return Fail(error, "unsupported version " + std::to_string(h.version));
  if (h.numFrames <= 0) return Fail(error, "no frames");
  if (h.numTags < 0 || h.numSurfaces < 0) return Fail(error, "negative count");

  size_t at = kMD3HeaderSize;
  if (!data.Fits(at, static_cast<uint64_t>(h.numFrames), kMD3FrameSize))
    return Fail(error, "frames past the end");
  model.frames.resize(static_cast<size_t>(h.numFrames));
  for (TMD3Frame& frame : model.frames) {
    frame.mins = ReadVec3(data, at);
    frame.maxs = ReadVec3(data, at + 12);
    frame.localOrigin = ReadVec3(data, at + 24);
    frame.radius = data.F32At(at + 36);
    frame.name = data.NameAt(at + 40, 16);
    at += kMD3FrameSize;
  }
  // Every frame has its own set of tags, and the product is taken in 64 bits because two 32-bit
  // counts could overflow.
  const uint64_t tagCount = static_cast<uint64_t>(h.numFrames) * static_cast<uint64_t>(h.numTags);
  if (!data.Fits(at, tagCount, kMD3TagSize)) return Fail(error, "tags past the end");
  model.tags.resize(static_cast<size_t>(tagCount));
  for (TMD3Tag& tag : model.tags) {
    tag.name = data.NameAt(at, 64);
    tag.origin = ReadVec3(data, at + 64);
    // The nine axis floats start after the name (64) and the origin (12), at 76, and end at 112,
    // the tag size.
    for (size_t k = 0; k < 9; ++k) tag.axis[k] = data.F32At(at + 76 + 4 * k);
    at += kMD3TagSize;
  }
  // A surface is at least its header, which bounds the count before any
  // allocation is made for it.
  if (!data.Fits(at, static_cast<uint64_t>(h.numSurfaces), kMD3SurfaceHeaderSize))
    return Fail(error, "surfaces past the end");
  model.surfaces.resize(static_cast<size_t>(h.numSurfaces));
  for (size_t i = 0; i < model.surfaces.size(); ++i) {
    TMD3Surface& surface = model.surfaces[i];
    std::string surfaceError;
    if (!ReadSurface(data, at, h.numFrames, surface, surfaceError))
      return Fail(error, "surface " + std::to_string(i) + ": " + surfaceError);
    // ofsEnd is used only as the step to the next surface, so the last surface's value is neither
    // followed nor checked.
    const int32_t size = surface.header.ofsEnd;
    const bool last = i + 1 == model.surfaces.size();
    // A step smaller than the header would put the next surface inside this one, or with zero read
    // the same one again.
    if (!last && (size < static_cast<int32_t>(kMD3SurfaceHeaderSize) ||
                  !data.Fits(at, 1, static_cast<uint64_t>(size))))
      return Fail(error, "surface " + std::to_string(i) + ": bad size " + std::to_string(size));
    // Surfaces follow one another, each holding its own data: headers that
    // all point at one block would multiply it (500 of them, +270 MB).
    if (!last && !DataInside(surface.header, h.numFrames, static_cast<uint64_t>(size)))
      return Fail(error, "surface " + std::to_string(i) + ": data outside the surface");
    if (!last) at += static_cast<size_t>(size);
  }
  return true;
}

// The inner max keeps the upper bound from falling below the lower one, which std::clamp does not
// allow. With 5 frames, 7 becomes 4 and -1 becomes 0; with no frames the result is 0.
int32_t ClampFrame(int32_t frame, int32_t frameCount) {
  return std::clamp(frame, 0, std::max(frameCount - 1, 0));
}

}  // namespace

// The model is emptied before reading, so nothing of an earlier one remains, and again on failure,
// so no partly read one gets out.
bool ReadMD3(std::span<const uint8_t> data, TMD3Data& model, std::string& error) {
  model = {};
  error.clear();
  if (ReadModel(TByteReader(data), model, error)) return true;
  model = {};
  return false;
}

TMD3DecodedVertex DecodeMD3Vertex(const TMD3Vertex& vertex) {
  // A byte of 255 stands for a full turn, so 64 is about 90.4 degrees.
  constexpr double kByteToRadians = 2.0 * std::numbers::pi / 255.0;
  const double lng = vertex.longitude * kByteToRadians;
  const double lat = vertex.latitude * kByteToRadians;
  TMD3DecodedVertex out;
  out.position = {vertex.x / 64.0f, vertex.y / 64.0f, vertex.z / 64.0f};
  // Longitude is the angle away from the z axis and latitude the turn around it: longitude 0 gives
  // (0, 0, 1) whatever the latitude.
  out.normal = {static_cast<float>(std::cos(lat) * std::sin(lng)),
                static_cast<float>(std::sin(lat) * std::sin(lng)),
                static_cast<float>(std::cos(lng))};
  return out;
}

TMD3DecodedVertex InterpolateMD3Vertex(const TMD3Surface& surface, int32_t frameCount,
                                       int32_t frame, int32_t nextFrame, float fraction,
                                       int32_t index) {
  const size_t verts = static_cast<size_t>(surface.header.numVerts);
  // With 12 vertices per frame, vertex 5 of frame 2 is entry 2 * 12 + 5 = 29. `index` must stay
  // below numVerts, or it runs on into the next frame.
  const size_t a = static_cast<size_t>(ClampFrame(frame, frameCount)) * verts + index;
  const size_t b = static_cast<size_t>(ClampFrame(nextFrame, frameCount)) * verts + index;
  // An entry outside the array yields a vertex with zero position and zero normal.
  if (a >= surface.vertices.size() || b >= surface.vertices.size()) return {};
  const TMD3DecodedVertex va = DecodeMD3Vertex(surface.vertices[a]);
  // Exactly on a frame there is nothing to blend, so the second decode is skipped.
  if (fraction == 0.0f) return va;
  const TMD3DecodedVertex vb = DecodeMD3Vertex(surface.vertices[b]);
  TMD3DecodedVertex out;
  // The blend is linear and `fraction` is not clamped: from 10 to 20 at 0.25 gives 12.5. Normals
  // are not rescaled, so halfway between two perpendicular ones the length is about 0.71.
  for (size_t k = 0; k < 3; ++k) {
    out.position[k] = va.position[k] + fraction * (vb.position[k] - va.position[k]);
    out.normal[k] = va.normal[k] + fraction * (vb.normal[k] - va.normal[k]);
  }
  return out;
}

}  // namespace vx
