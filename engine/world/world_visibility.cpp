// What the eye may see: the leaf of a point, cluster visibility, the
// frame's collection of visible faces into the two lists, and the window
// rectangle of the sky faces in view.
#include "engine/world/world_render_local.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/materials/shader_render.h"
#include "engine/materials/textures.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
TFrustum& frustum = EditWorldRender().frustum;
std::vector<TFaceListEntry>& opaqueFaces = EditWorldRender().opaqueFaces;
int32_t& opaqueFaceCount = EditWorldRender().opaqueFaceCount;
std::vector<TFaceListEntry>& shaderFaces = EditWorldRender().shaderFaces;
int32_t& shaderFaceCount = EditWorldRender().shaderFaceCount;

}  // namespace

// ---- collection ---------------------------------------------------------------------------

// Puts face f into the opaque or the shader list (or leaves it out), once
// per frame.
void CollectFace(TQuake3BSP& level, int32_t f, bool withoutLeafs) {
  const auto index = static_cast<size_t>(f);
  const TBSPFace& face = level.faces[index];
  if (level.faceDrawn[index] || CompiledNoDraw(level, face.texture)) return;
  const float key = -Vec3Distance(ShaderRender().renderEye, level.faceCentres[index]);
  int32_t s = -1;
  if (!withoutLeafs || (face.texture > 0 && TextureState().loadCount != 0))
    s = ShaderOfTexture(level, face.texture);
  if (s < 0) {
    opaqueFaces[static_cast<size_t>(opaqueFaceCount++)] = {f, key, face.texture};
    level.faceDrawn[index] = 1;
    return;
  }
  const TShader& shader = LevelShaders()->Items(s);
  if (shader.Sky) {
    EditWorldRender().skyFaces.push_back(f);
    level.faceDrawn[index] = 1;
    return;
  }
  if (shader.SurfaceFlags & kNoDrawFlag) return;
  float shaderKey = key;
  if (shader.Fog || shader.FirstStageBlends || shader.Cull == 0) shaderKey += kLateShaderBias;
  if (shader.PolygonOffset && !shader.Fog) shaderKey += kDecalBias;
  shaderFaces[static_cast<size_t>(shaderFaceCount++)] = {f, shaderKey, face.texture};
  level.faceDrawn[index] = 1;
}

bool LeafVisible(const TQuake3BSP& level, size_t l, int32_t cameraCluster) {
  const TBSPLeaf& leaf = level.leafs[l];
  if (l < level.leafHasBrushModelFace.size() && level.leafHasBrushModelFace[l]) return false;
  if (!IsClusterVisible(cameraCluster, leaf.cluster)) return false;
  return BoxInFrustum(frustum, static_cast<float>(leaf.mins[0]), static_cast<float>(leaf.mins[1]),
                      static_cast<float>(leaf.mins[2]), static_cast<float>(leaf.maxs[0]),
                      static_cast<float>(leaf.maxs[1]), static_cast<float>(leaf.maxs[2]));
}

// The window rectangle that holds the frame's sky faces: the sky shows
// only through them (they are never drawn, so nothing else leaves those
// pixels at the cleared depth). Each face's box is cut at the eye's plane
// and projected; a face whose shape is unknown gives the whole view.
TSkyArea SkyAreaOfFaces() {
  TSkyArea area;
  if (World().wireframe) return area;  // the sky shows between the lines everywhere
  const float* m = frustum.clip;
  float minX = 1.0f, minY = 1.0f, maxX = -1.0f, maxY = -1.0f;
  const auto include = [&](const std::array<float, 4>& c) {
    minX = std::min(minX, c[0] / c[3]);
    maxX = std::max(maxX, c[0] / c[3]);
    minY = std::min(minY, c[1] / c[3]);
    maxY = std::max(maxY, c[1] / c[3]);
  };
  // Points nearer to the eye's plane than this are clipped by the near
  // plane anyway; keeping them only widens the rectangle.
  constexpr float kInFront = 1e-3f;
  for (const int32_t f : EditWorldRender().skyFaces) {
    const auto index = static_cast<size_t>(f);
    if (index >= buffers.faceShapes.size() || buffers.faceIndexCount[index] == 0) return area;
    const TFaceShape& shape = buffers.faceShapes[index];
    std::array<std::array<float, 4>, 8> clip;
    for (size_t k = 0; k < 8; ++k) {
      const float x = k & 1 ? shape.maxs.x : shape.mins.x;
      const float y = k & 2 ? shape.maxs.y : shape.mins.y;
      const float z = k & 4 ? shape.maxs.z : shape.mins.z;
      for (size_t r = 0; r < 4; ++r)
        clip[k][r] = m[r] * x + m[4 + r] * y + m[8 + r] * z + m[12 + r];
      if (clip[k][3] >= kInFront) include(clip[k]);
    }
    for (size_t k = 0; k < 8; ++k) {
      for (const size_t bit : {1u, 2u, 4u}) {
        if (k & bit) continue;
        const std::array<float, 4>& a = clip[k];
        const std::array<float, 4>& b = clip[k | bit];
        if ((a[3] >= kInFront) == (b[3] >= kInFront)) continue;
        const float u = (kInFront - a[3]) / (b[3] - a[3]);
        std::array<float, 4> cut;
        for (size_t r = 0; r < 4; ++r) cut[r] = a[r] + u * (b[r] - a[r]);
        cut[3] = kInFront;
        include(cut);
      }
    }
  }
  area.whole = false;
  if (minX >= maxX || minY >= maxY) return area;  // no sky face in front of the eye
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // A few pixels more than the projected bounds: rasterisation rounds.
  constexpr float kMargin = 2.0f;
  const auto window = [](float ndc, GLint origin, GLint size) {
    return static_cast<float>(origin) +
           (std::clamp(ndc, -1.0f, 1.0f) + 1.0f) * 0.5f * static_cast<float>(size);
  };
  const float x0 = std::max(std::floor(window(minX, viewport[0], viewport[2]) - kMargin),
                            static_cast<float>(viewport[0]));
  const float y0 = std::max(std::floor(window(minY, viewport[1], viewport[3]) - kMargin),
                            static_cast<float>(viewport[1]));
  const float x1 = std::min(std::ceil(window(maxX, viewport[0], viewport[2]) + kMargin),
                            static_cast<float>(viewport[0] + viewport[2]));
  const float y1 = std::min(std::ceil(window(maxY, viewport[1], viewport[3]) + kMargin),
                            static_cast<float>(viewport[1] + viewport[3]));
  area.x = static_cast<int32_t>(x0);
  area.y = static_cast<int32_t>(y0);
  area.width = std::max(0, static_cast<int32_t>(x1) - area.x);
  area.height = std::max(0, static_cast<int32_t>(y1) - area.y);
  return area;
}

}  // namespace world_pass

using namespace world_pass;

// ---- visibility --------------------------------------------------------------------------------

int32_t FindLeaf(const Vec3& point) {
  if (!Level() || Level()->nodes.empty() || Level()->planes.empty()) return -1;
  const TQuake3BSP& level = *Level();
  int32_t index = 0;
  // Children always lie after their node, so the walk ends within the node
  // count; the bound only guards a level that broke that rule.
  for (size_t steps = 0; index >= 0 && steps <= level.nodes.size(); ++steps) {
    if (static_cast<size_t>(index) >= level.nodes.size()) return -1;
    const TBSPNode& node = level.nodes[static_cast<size_t>(index)];
    const TBSPPlane& plane = level.planes[static_cast<size_t>(node.plane)];
    index = Vec3Dot(plane.normal, point) - plane.distance >= 0.0f ? node.front : node.back;
  }
  return index < 0 ? -(index + 1) : -1;
}

bool IsClusterVisible(int32_t from, int32_t to) {
  if (!Level() || Level()->visibility.size() < 2 || from < 0) return true;
  if (to < 0) return false;
  const TQuake3BSP& level = *Level();
  const size_t byte = static_cast<size_t>(from) * static_cast<size_t>(level.bytesPerCluster) +
                      static_cast<size_t>(to / 8);
  // A cluster beyond the table is shown rather than hidden.
  if (byte >= level.visibility.size()) return true;
  return (level.visibility[byte] >> (to % 8)) & 1;
}

bool IsPointVisible(const Vec3& a, const Vec3& b) {
  if (!Level() || Level()->nodes.empty() || Level()->planes.empty()) return true;
  const auto clusterOf = [](const Vec3& p) {
    const int32_t leaf = FindLeaf(p);
    return leaf >= 0 && static_cast<size_t>(leaf) < Level()->leafs.size()
               ? Level()->leafs[static_cast<size_t>(leaf)].cluster
               : -1;
  };
  return IsClusterVisible(clusterOf(a), clusterOf(b));
}

Vec3 ViewEyePosition() {
  float m[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  // The modelview is R p + T; the eye is -R^T T.
  const float tx = m[12], ty = m[13], tz = m[14];
  return {-(m[0] * tx + m[1] * ty + m[2] * tz), -(m[4] * tx + m[5] * ty + m[6] * tz),
          -(m[8] * tx + m[9] * ty + m[10] * tz)};
}

}  // namespace vx
