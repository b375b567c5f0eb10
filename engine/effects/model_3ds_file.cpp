// 3DS chunk reader (see model_3ds_file.h): walks the chunk tree with every
// length cut to its parent, builds objects and materials, then the normals.
#include "engine/effects/model_3ds_file.h"

#include <cmath>

#include "engine/common/byte_reader.h"

namespace vx {

namespace {

constexpr size_t kChunkHeaderSize = 6;
// Deeper nesting than any exporter writes; it keeps a crafted file from
// exhausting the stack through nested meshes or texture maps.
constexpr int kMaxDepth = 32;

struct Chunk {
  uint16_t id = 0;
  size_t dataBegin = 0;  // after the header
  size_t end = 0;        // cut to the parent's end
};

class Reader {
 public:
  Reader(std::span<const uint8_t> data, T3DSData& model) : data_(data), model_(model) {}

  bool Run() {
    Chunk main;
    if (!NextChunk(0, data_.Size(), main) || main.id != chunk3ds::kMain) return false;
    MainLevel(main.dataBegin, main.end, 0);
    for (T3DSObjectData& object : model_.objects) Finish(object);
    return true;
  }

 private:
  // Reads the chunk header at `at` inside a parent ending at `end`. False
  // when no header fits or its length is below the header's own size.
  bool NextChunk(size_t at, size_t end, Chunk& chunk) {
    if (end < at || end - at < kChunkHeaderSize) return false;
    const uint32_t length = data_.U32At(at + 2);
    if (length < kChunkHeaderSize) return false;
    chunk.id = data_.U16At(at);
    chunk.dataBegin = at + kChunkHeaderSize;
    chunk.end = at + length;
    if (length > end - at) {
      chunk.end = end;
      ++model_.cutChunks;
    }
    return true;
  }

  // The text up to the first zero inside [begin, end); `next` is just past
  // the zero (or `end` when the chunk has none).
  std::string ReadString(size_t begin, size_t end, size_t& next) const {
    size_t stop = begin;
    while (stop < end && data_.U8At(stop) != 0) ++stop;
    next = stop < end ? stop + 1 : end;
    return std::string(reinterpret_cast<const char*>(data_.Bytes().data() + begin), stop - begin);
  }

  void MainLevel(size_t at, size_t end, int depth) {
    if (depth > kMaxDepth) return;
    Chunk chunk;
    while (NextChunk(at, end, chunk)) {
      switch (chunk.id) {
        case chunk3ds::kVersion:
          if (data_.Fits(chunk.dataBegin, 1, 4) && chunk.dataBegin + 4 <= chunk.end) {
            model_.version = data_.U32At(chunk.dataBegin);
            if (model_.version > kMax3DSVersion) model_.versionTooNew = true;
          }
          break;
        case chunk3ds::kEditor: {
          // The mesh version chunk comes first and says nothing we use.
          Chunk first;
          size_t rest = chunk.dataBegin;
          if (NextChunk(rest, chunk.end, first)) rest = first.end;
          MainLevel(rest, chunk.end, depth + 1);
          break;
        }
        case chunk3ds::kObject: {
          model_.objects.emplace_back();
          size_t childrenAt = chunk.dataBegin;
          model_.objects.back().name = ReadString(chunk.dataBegin, chunk.end, childrenAt);
          ObjectLevel(childrenAt, chunk.end, depth + 1);
          break;
        }
        case chunk3ds::kMaterial:
          materials_.emplace_back();
          MaterialLevel(chunk.dataBegin, chunk.end, depth + 1);
          break;
        default:
          break;
      }
      at = chunk.end;
    }
  }

  void ObjectLevel(size_t at, size_t end, int depth) {
    if (depth > kMaxDepth) return;
    T3DSObjectData& object = model_.objects.back();
    Chunk chunk;
    while (NextChunk(at, end, chunk)) {
      size_t next = chunk.end;
      const size_t room = chunk.end - chunk.dataBegin;
      const uint16_t count = room >= 2 ? data_.U16At(chunk.dataBegin) : 0;
      const size_t items = chunk.dataBegin + 2;
      switch (chunk.id) {
        case chunk3ds::kTriangleMesh:
          ObjectLevel(chunk.dataBegin, chunk.end, depth + 1);
          break;
        case chunk3ds::kVertices: {
          const size_t n = FittingRecords(count, 12, items, chunk.end);
          object.vertices.resize(n);
          for (size_t i = 0; i < n; ++i) {
            const size_t v = items + i * 12;
            object.vertices[i] = {data_.F32At(v), data_.F32At(v + 8), -data_.F32At(v + 4)};
          }
          break;
        }
        case chunk3ds::kFaces: {
          const size_t n = FittingRecords(count, 8, items, chunk.end);
          object.faces.resize(n);
          for (size_t i = 0; i < n; ++i) {
            const size_t f = items + i * 8;
            object.faces[i] = {data_.U16At(f), data_.U16At(f + 2), data_.U16At(f + 4)};
          }
          // Nested chunks (the face material groups) are read as siblings.
          if (room >= 2) next = items + n * 8;
          break;
        }
        case chunk3ds::kFaceMaterial: {
          size_t unused = 0;
          const std::string name = ReadString(chunk.dataBegin, chunk.end, unused);
          for (const T3DSMaterialData& material : materials_) {
            if (material.name != name) continue;
            object.material = material;
            object.material.emission = {};
            object.material.transparency = 0;
            object.hasMaterial = true;
            break;
          }
          break;
        }
        case chunk3ds::kTexCoords: {
          const size_t n = FittingRecords(count, 8, items, chunk.end);
          object.texCoords.resize(n);
          for (size_t i = 0; i < n; ++i)
            object.texCoords[i] = {data_.F32At(items + i * 8), data_.F32At(items + i * 8 + 4)};
          break;
        }
        default:
          break;
      }
      at = next;
    }
  }

  void MaterialLevel(size_t at, size_t end, int depth) {
    if (depth > kMaxDepth) return;
    T3DSMaterialData& material = materials_.back();
    Chunk chunk;
    while (NextChunk(at, end, chunk)) {
      size_t unused = 0;
      switch (chunk.id) {
        case chunk3ds::kMaterialName:
          material.name = ReadString(chunk.dataBegin, chunk.end, unused);
          break;
        case chunk3ds::kMapFile:
          material.mapName = ReadString(chunk.dataBegin, chunk.end, unused);
          break;
        case chunk3ds::kAmbient:
          ReadColour(chunk, material.ambient);
          break;
        case chunk3ds::kDiffuse:
          ReadColour(chunk, material.diffuse);
          break;
        case chunk3ds::kSpecular:
          ReadColour(chunk, material.specular);
          break;
        case chunk3ds::kShininess: {
          int percent = 0;
          if (ReadPercentage(chunk, percent)) material.shininess = 128.0f - 1.28f * percent;
          break;
        }
        case chunk3ds::kTransparency: {
          int percent = 0;
          if (ReadPercentage(chunk, percent)) material.transparency = 1.0f - percent / 100.0f;
          break;
        }
        case chunk3ds::kTextureMap:
          MaterialLevel(chunk.dataBegin, chunk.end, depth + 1);
          break;
        default:
          break;
      }
      at = chunk.end;
    }
  }

  // A colour chunk holds one sub-chunk whose first three bytes are R, G, B.
  void ReadColour(const Chunk& chunk, TColour4& colour) {
    Chunk sub;
    if (!NextChunk(chunk.dataBegin, chunk.end, sub) || sub.end - sub.dataBegin < 3) return;
    colour = {data_.U8At(sub.dataBegin) / 255.0f, data_.U8At(sub.dataBegin + 1) / 255.0f,
              data_.U8At(sub.dataBegin + 2) / 255.0f, 1.0f};
  }

  bool ReadPercentage(const Chunk& chunk, int& percent) {
    Chunk sub;
    if (!NextChunk(chunk.dataBegin, chunk.end, sub) || sub.end - sub.dataBegin < 2) return false;
    percent = data_.I16At(sub.dataBegin);
    return true;
  }

  // How many of `count` records of `size` bytes fit between `begin` and
  // `end`; a shortfall counts as a cut chunk.
  size_t FittingRecords(size_t count, size_t size, size_t begin, size_t end) {
    if (begin > end) return 0;
    const size_t fit = (end - begin) / size;
    if (fit >= count) return count;
    ++model_.cutChunks;
    return fit;
  }

  // Drops faces that point past the vertex list and pads the texture
  // coordinates, so drawing can index without checks.
  void Finish(T3DSObjectData& object) {
    const size_t vertexCount = object.vertices.size();
    std::erase_if(object.faces, [&](const std::array<int32_t, 3>& face) {
      for (int32_t index : face)
        if (static_cast<size_t>(index) >= vertexCount) {
          ++model_.droppedFaces;
          return true;
        }
      return false;
    });
    object.texCoords.resize(vertexCount);
    Compute3DSNormals(object);
  }

  TByteReader data_;
  T3DSData& model_;
  std::vector<T3DSMaterialData> materials_;
};

}  // namespace

bool Read3DS(std::span<const uint8_t> data, T3DSData& model) {
  model = {};
  if (Reader(data, model).Run()) return true;
  model = {};
  return false;
}

void Compute3DSNormals(T3DSObjectData& object) {
  using V = std::array<float, 3>;
  const size_t n = object.vertices.size();
  std::vector<V> sums(n, V{0, 0, 0});
  std::vector<int32_t> counts(n, 0);
  for (const std::array<int32_t, 3>& face : object.faces) {
    const V& a = object.vertices[face[0]];
    const V& b = object.vertices[face[1]];
    const V& c = object.vertices[face[2]];
    const V u{a[0] - c[0], a[1] - c[1], a[2] - c[2]};
    const V w{c[0] - b[0], c[1] - b[1], c[2] - b[2]};
    const V normal{u[1] * w[2] - u[2] * w[1], u[2] * w[0] - u[0] * w[2], u[0] * w[1] - u[1] * w[0]};
    for (int32_t index : face) {
      for (size_t k = 0; k < 3; ++k) sums[index][k] += normal[k];
      ++counts[index];
    }
  }
  object.normals.assign(n, V{0, 0, 0});
  for (size_t i = 0; i < n; ++i) {
    if (counts[i] == 0) continue;
    V v = sums[i];
    for (float& x : v) x /= -static_cast<float>(counts[i]);
    const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (length > 0 && std::isfinite(length))
      for (float& x : v) x /= length;
    object.normals[i] = v;
  }
}

}  // namespace vx
