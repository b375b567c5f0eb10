// Mirrors: the level's mirror faces, the world drawn reflected in the
// nearest one in view, and that picture laid on its face.
#include "engine/world/world_render_local.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/materials/shader_render.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/world/world_state.h"

namespace vx {

namespace world_pass {

namespace {

// Short names for the pass's state.
TLevelBuffers& buffers = EditWorldRender().buffers;
TArrays& arrays = EditWorldRender().arrays;
TFrustum& frustum = EditWorldRender().frustum;

}  // namespace

// A portal surface entity without a target makes the level's portal faces
// mirrors; with a target they would show a camera's view, which is not
// drawn (the faces show their shader's stages).
void FindMirrorFaces(const TQuake3BSP& level) {
  EditWorldRender().mirrorFaces.clear();
  if (!LevelShaders()) return;
  const bool mirrors = std::any_of(
      level.entities.begin(), level.entities.end(),
      [](const TBSPEntity& e) { return e.ClassName == "misc_portal_surface" && e.Target.empty(); });
  if (!mirrors) return;
  for (size_t f = 0; f < level.faces.size(); ++f) {
    const int32_t s = ShaderOfTexture(level, level.faces[f].texture);
    if (s >= 0 && LevelShaders()->Items(s).Portal && buffers.faceIndexCount[f] >= 3 &&
        buffers.faceShapes[f].flat)
      EditWorldRender().mirrorFaces.push_back(static_cast<int32_t>(f));
  }
  // The clusters each mirror lies in, to skip mirrors hidden from the eye.
  EditWorldRender().mirrorClusters.assign(EditWorldRender().mirrorFaces.size(), {});
  for (const TBSPLeaf& leaf : level.leafs)
    for (int32_t k = 0; k < leaf.leafFaceCount; ++k) {
      const size_t at = static_cast<size_t>(leaf.firstLeafFace) + static_cast<size_t>(k);
      if (leaf.firstLeafFace < 0 || at >= level.leafFaces.size()) break;
      const auto m = std::find(EditWorldRender().mirrorFaces.begin(),
                               EditWorldRender().mirrorFaces.end(), level.leafFaces[at]);
      if (m != EditWorldRender().mirrorFaces.end())
        EditWorldRender()
            .mirrorClusters[static_cast<size_t>(m - EditWorldRender().mirrorFaces.begin())]
            .push_back(leaf.cluster);
    }
}

// ---- mirrors

// The mirror the eye sees this frame, nearest first: in view, in a cluster
// visible from the eye's, with the eye in front of it. Its plane (world, y
// up, facing the eye) goes to `normal` and `distance`; -1 when none.
int32_t PickMirror(const TQuake3BSP& level, int32_t cameraCluster, Vec3& normal, float& distance) {
  int32_t best = -1;
  float bestDistance = 0.0f;
  for (size_t m = 0; m < EditWorldRender().mirrorFaces.size(); ++m) {
    const int32_t f = EditWorldRender().mirrorFaces[m];
    const TFaceShape& shape = buffers.faceShapes[static_cast<size_t>(f)];
    const std::vector<int32_t>& clusters = EditWorldRender().mirrorClusters[m];
    if (!std::any_of(clusters.begin(), clusters.end(),
                     [&](int32_t c) { return IsClusterVisible(cameraCluster, c); }))
      continue;
    if (!BoxInFrustum(frustum, shape.mins.x, shape.mins.y, shape.mins.z, shape.maxs.x, shape.maxs.y,
                      shape.maxs.z))
      continue;
    Vec3 n = shape.normal;
    float d = shape.distance;
    if (Vec3Dot(n, ShaderRender().renderEye) - d < 0.0f) n = n * -1.0f, d = -d;
    if (Vec3Dot(n, ShaderRender().renderEye) - d < 1.0f) continue;  // on the plane
    const float away = Vec3Distance(ShaderRender().renderEye, shape.centre);
    if (best >= 0 && away >= bestDistance) continue;
    best = f, bestDistance = away, normal = n, distance = d;
  }
  return best;
}

namespace {

// The window rectangle (x, y, width, height) the face covers, from its
// vertices; the whole viewport when a vertex lies behind the eye.
std::array<GLint, 4> FaceWindowRect(const TQuake3BSP& level, int32_t f, const float* projection,
                                    const float* modelview, const GLint* viewport) {
  const std::array<GLint, 4> whole = {viewport[0], viewport[1], viewport[2], viewport[3]};
  float x0 = 1.0f, y0 = 1.0f, x1 = -1.0f, y1 = -1.0f;
  const uint32_t first = buffers.faceFirstIndex[static_cast<size_t>(f)];
  for (uint32_t i = 0; i < buffers.faceIndexCount[static_cast<size_t>(f)]; ++i) {
    const Vec3& p = level.vertices[buffers.indices[first + i]].position;
    float view[4], clip[4];
    for (int r = 0; r < 4; ++r)
      view[r] =
          modelview[r] * p.x + modelview[4 + r] * p.y + modelview[8 + r] * p.z + modelview[12 + r];
    for (int r = 0; r < 4; ++r)
      clip[r] = projection[r] * view[0] + projection[4 + r] * view[1] +
                projection[8 + r] * view[2] + projection[12 + r] * view[3];
    if (clip[3] <= 1e-3f) return whole;
    x0 = std::min(x0, clip[0] / clip[3]), x1 = std::max(x1, clip[0] / clip[3]);
    y0 = std::min(y0, clip[1] / clip[3]), y1 = std::max(y1, clip[1] / clip[3]);
  }
  x0 = std::max(x0, -1.0f), y0 = std::max(y0, -1.0f), x1 = std::min(x1, 1.0f),
  y1 = std::min(y1, 1.0f);
  if (x1 <= x0 || y1 <= y0) return {viewport[0], viewport[1], 0, 0};
  const auto px = [&](float v, int axis) {
    return static_cast<GLint>(
        std::floor((v + 1.0f) * 0.5f * static_cast<float>(viewport[2 + axis])));
  };
  const GLint left = px(x0, 0) - 1, bottom = px(y0, 1) - 1;
  const GLint right = std::min(px(x1, 0) + 2, viewport[2]),
              top = std::min(px(y1, 1) + 2, viewport[3]);
  return {viewport[0] + std::max(left, 0), viewport[1] + std::max(bottom, 0),
          right - std::max(left, 0), top - std::max(bottom, 0)};
}

}  // namespace

// Draws the world reflected in the plane (normal, distance) - what lies in
// front of the mirror, seen from the eye's image behind it - copies the
// view into the mirror texture and clears the frame again.
void DrawReflection(TQuake3BSP& level, int32_t cameraCluster, int32_t f, const Vec3& n, float d) {
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  GLint viewport[4] = {0, 0, 0, 0};
  glGetIntegerv(GL_VIEWPORT, viewport);
  // Only the mirror's rectangle of the window is drawn (and kept).
  const std::array<GLint, 4> rect = FaceWindowRect(level, f, projection, modelview, viewport);
  if (rect[2] <= 0 || rect[3] <= 0) return;
  const bool scissor = !glIsEnabled(GL_SCISSOR_TEST);
  if (scissor) {
    glEnable(GL_SCISSOR_TEST);
    glScissor(rect[0], rect[1], rect[2], rect[3]);
  }
  const float reflect[16] = {1 - 2 * n.x * n.x, -2 * n.x * n.y,    -2 * n.x * n.z,    0,
                             -2 * n.y * n.x,    1 - 2 * n.y * n.y, -2 * n.y * n.z,    0,
                             -2 * n.z * n.x,    -2 * n.z * n.y,    1 - 2 * n.z * n.z, 0,
                             2 * d * n.x,       2 * d * n.y,       2 * d * n.z,       1};
  glMultMatrixf(reflect);
  float reflected[16];
  glGetFloatv(GL_MODELVIEW_MATRIX, reflected);
  const Vec3 eye = ShaderRender().renderEye;
  // The reflected pass culls to the mirror's rectangle: the projection
  // narrowed to it (as a pick matrix does) bounds the frustum, not the draw.
  const float w = static_cast<float>(rect[2]), h = static_cast<float>(rect[3]);
  const float cx = static_cast<float>(rect[0] - viewport[0]) + w * 0.5f;
  const float cy = static_cast<float>(rect[1] - viewport[1]) + h * 0.5f;
  const float pick[16] = {static_cast<float>(viewport[2]) / w,
                          0,
                          0,
                          0,
                          0,
                          static_cast<float>(viewport[3]) / h,
                          0,
                          0,
                          0,
                          0,
                          1,
                          0,
                          (static_cast<float>(viewport[2]) - 2.0f * cx) / w,
                          (static_cast<float>(viewport[3]) - 2.0f * cy) / h,
                          0,
                          1};
  float narrowed[16];
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r)
      narrowed[c * 4 + r] = pick[r] * projection[c * 4] + pick[4 + r] * projection[c * 4 + 1] +
                            pick[8 + r] * projection[c * 4 + 2] +
                            pick[12 + r] * projection[c * 4 + 3];
  CalculateFrustumFromMatrices(frustum, narrowed, reflected);
  SetRenderEye(eye - n * (2.0f * (Vec3Dot(n, eye) - d)));
  // Only what lies in front of the mirror shows in it.
  const GLdouble plane[4] = {n.x, n.y, n.z, -d};
  glClipPlane(GL_CLIP_PLANE0, plane);
  glEnable(GL_CLIP_PLANE0);
  glFrontFace(GL_CW);  // a reflection turns every winding round
  level.faceDrawn.assign(level.faces.size(), 0);
  EditWorldRender().inReflection = true;
  RenderNormal(level, cameraCluster);
  EditWorldRender().inReflection = false;
  ReleaseArrays();
  glFrontFace(GL_CCW);
  glDisable(GL_CLIP_PLANE0);

  if (EditWorldRender().mirrorTexture == 0) glGenTextures(1, &EditWorldRender().mirrorTexture);
  glBindTexture(GL_TEXTURE_2D, EditWorldRender().mirrorTexture);
  NoteBoundTexture(-1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // The texture holds the whole viewport; only the mirror's rectangle is
  // copied into it.
  if (EditWorldRender().mirrorSize[0] != viewport[2] ||
      EditWorldRender().mirrorSize[1] != viewport[3]) {
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, viewport[2], viewport[3], 0, GL_RGB, GL_UNSIGNED_BYTE,
                 nullptr);
    EditWorldRender().mirrorSize = {viewport[2], viewport[3]};
  }
  glCopyTexSubImage2D(GL_TEXTURE_2D, 0, rect[0] - viewport[0], rect[1] - viewport[1], rect[0],
                      rect[1], rect[2], rect[3]);
  SetGLState(TGLState().DepthMask(true).ColourMask(true));
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (scissor) glDisable(GL_SCISSOR_TEST);

  glLoadMatrixf(modelview);
  CalculateFrustumFromMatrices(frustum, projection, modelview);
  SetRenderEye(eye);
  level.faceDrawn.assign(level.faces.size(), 0);
  ResetWorldState();
}

// Lays the reflected view on the frame's mirror face, each vertex at the
// place of the view it covers, before the face's own stages blend over it.
void DrawMirrorPicture(const TQuake3BSP& level) {
  const int32_t f = EditWorldRender().frameMirror;
  if (f < 0 || EditWorldRender().inReflection || !level.faceDrawn[static_cast<size_t>(f)]) return;
  float projection[16], modelview[16];
  glGetFloatv(GL_PROJECTION_MATRIX, projection);
  glGetFloatv(GL_MODELVIEW_MATRIX, modelview);
  const auto transform = [](const float* m, const float in[4], float out[4]) {
    for (int r = 0; r < 4; ++r)
      out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
  };
  vx::UseClientArrays();
  arrays = TArrays::kNone;
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, EditWorldRender().mirrorTexture);
  NoteBoundTexture(-1);
  SetGLState(TGLState()
                 .DepthTest(true)
                 .DepthFunc(GL_LEQUAL)
                 .DepthMask(true)
                 .Blend(false)
                 .AlphaTest(false)
                 .Cull(false)
                 .PolygonOffset(0.1f, 100.0f));
  glColor4ub(255, 255, 255, 255);
  const uint32_t first = buffers.faceFirstIndex[static_cast<size_t>(f)];
  glBegin(GL_TRIANGLES);
  for (uint32_t i = 0; i < buffers.faceIndexCount[static_cast<size_t>(f)]; ++i) {
    const Vec3& p = level.vertices[buffers.indices[first + i]].position;
    const float world[4] = {p.x, p.y, p.z, 1.0f};
    float view[4], clip[4];
    transform(modelview, world, view);
    transform(projection, view, clip);
    glTexCoord4f((clip[0] + clip[3]) * 0.5f, (clip[1] + clip[3]) * 0.5f, 0.0f, clip[3]);
    glVertex3f(p.x, p.y, p.z);
  }
  glEnd();
}

}  // namespace world_pass

}  // namespace vx
