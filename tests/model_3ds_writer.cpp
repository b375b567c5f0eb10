// Writes 3DS chunk trees (see model_3ds_writer.h).
#include "tests/model_3ds_writer.h"

#include <cstring>

namespace tdstest {

namespace {

// Turns a described model into 3DS bytes in two stages. Describe builds a tree of chunks from
// materials and objects, with the helpers here packing each payload through Append; Write then
// flattens the tree recursively and works out the lengths. Append copies a value's bytes in the
// machine's own order, so the little-endian format needs a little-endian host, and the template
// argument at each call fixes the field's width in the file.
template <typename T>
void Append(Bytes& bytes, T value) {
  const size_t at = bytes.size();
  bytes.resize(at + sizeof value);
  std::memcpy(bytes.data() + at, &value, sizeof value);
}

// The closing zero is the only end mark; no length is stored with the text.
void AppendString(Bytes& bytes, const std::string& text) {
  bytes.insert(bytes.end(), text.begin(), text.end());
  bytes.push_back(0);
}

Chunk Leaf(uint16_t id, Bytes data) { return Chunk{id, std::move(data), {}, {}}; }

Chunk Colour(uint16_t id, std::array<uint8_t, 3> rgb) {
  return Chunk{id, {}, {Leaf(0x0011, Bytes(rgb.begin(), rgb.end()))}, {}};
}

Chunk MaterialChunk(const Material& m) {
  Chunk chunk{0xAFFF, {}, {}, {}};
  Bytes name;
  AppendString(name, m.name);
  chunk.children.push_back(Leaf(0xA000, name));
  chunk.children.push_back(Colour(0xA010, m.ambient));
  chunk.children.push_back(Colour(0xA020, m.diffuse));
  chunk.children.push_back(Colour(0xA030, m.specular));
  Bytes percent;
  Append<int16_t>(percent, m.shininessPercent);
  chunk.children.push_back(Chunk{0xA040, {}, {Leaf(0x0030, percent)}, {}});
  if (!m.mapFile.empty()) {
    Bytes file;
    AppendString(file, m.mapFile);
    chunk.children.push_back(Chunk{0xA200, {}, {Leaf(0xA300, file)}, {}});
  }
  return chunk;
}

Chunk ObjectChunk(const Object& o) {
  Bytes vertices;
  // Counts are 16 bits wide, so a list must stay at 65535 entries or fewer; 65536 would be written
  // as 0.
  Append<uint16_t>(vertices, static_cast<uint16_t>(o.vertices.size()));
  for (const auto& v : o.vertices)
    for (float c : v) Append<float>(vertices, c);
  Bytes faces;
  Append<uint16_t>(faces, static_cast<uint16_t>(o.faces.size()));
  for (const auto& f : o.faces) {
    for (uint16_t c : f) Append<uint16_t>(faces, c);
    // Each face takes four 16-bit values, its three indices and this zero, so 8 bytes.
    Append<uint16_t>(faces, 0);
  }
  Chunk faceChunk = Leaf(0x4120, faces);
  if (!o.material.empty()) {
    Bytes group;
    AppendString(group, o.material);
    // The group lists every face by index: for two faces it holds 2, then 0 and 1.
    Append<uint16_t>(group, static_cast<uint16_t>(o.faces.size()));
    for (size_t i = 0; i < o.faces.size(); ++i) Append<uint16_t>(group, static_cast<uint16_t>(i));
    faceChunk.children.push_back(Leaf(0x4130, group));
  }
  // faceChunk is copied into the mesh here, so its material group has to be attached before this
  // line.
  Chunk mesh{0x4100, {}, {Leaf(0x4110, vertices), faceChunk}, {}};
  if (!o.texCoords.empty()) {
    Bytes uv;
    Append<uint16_t>(uv, static_cast<uint16_t>(o.texCoords.size()));
    for (const auto& t : o.texCoords) {
      Append<float>(uv, t[0]);
      Append<float>(uv, t[1]);
    }
    mesh.children.push_back(Leaf(0x4140, uv));
  }
  Bytes name;
  AppendString(name, o.name);
  return Chunk{0x4000, name, {mesh}, {}};
}

}  // namespace

Bytes Write(const Chunk& chunk) {
  Bytes body = chunk.data;
  for (const Chunk& child : chunk.children) {
    const Bytes written = Write(child);
    body.insert(body.end(), written.begin(), written.end());
  }
  Bytes out;
  Append<uint16_t>(out, chunk.id);
  // A length counts the six header bytes too: three colour bytes give 9, and their parent 15. An
  // override changes only this number; the body is still written whole, and the parents' lengths
  // follow the real size.
  Append<uint32_t>(out, chunk.lengthOverride.value_or(static_cast<uint32_t>(body.size() + 6)));
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

Chunk Describe(const Model& model) {
  Bytes version;
  Append<uint32_t>(version, model.version);
  Bytes meshVersion;
  Append<uint32_t>(meshVersion, 3);
  Chunk editor{0x3D3D, {}, {Leaf(0x3D3E, meshVersion)}, {}};
  std::vector<Chunk> materials, objects;
  for (const Material& m : model.materials) materials.push_back(MaterialChunk(m));
  for (const Object& o : model.objects) objects.push_back(ObjectChunk(o));
  // The order matters because the reader matches an object only against materials it has already
  // read.
  auto& first = model.materialsAfterObjects ? objects : materials;
  auto& second = model.materialsAfterObjects ? materials : objects;
  editor.children.insert(editor.children.end(), first.begin(), first.end());
  editor.children.insert(editor.children.end(), second.begin(), second.end());
  // Tests reach into this tree by position: child 0 is the version, child 1 the editor.
  return Chunk{0x4D4D, {}, {Leaf(0x0002, version), editor}, {}};
}

Model Square(float half, std::array<uint8_t, 3> diffuse) {
  Model model;
  model.materials = {{"paint", {0, 0, 0}, diffuse, {0, 0, 0}, 0, ""}};
  Object o;
  o.name = "square";
  o.vertices = {{-half, -half, 0}, {half, -half, 0}, {half, half, 0}, {-half, half, 0}};
  // Both triangles run counter-clockwise seen from +z, which makes the square face that way.
  o.faces = {{0, 1, 2}, {0, 2, 3}};
  o.texCoords = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  o.material = "paint";
  model.objects = {o};
  return model;
}

}  // namespace tdstest
