// Collision of the player box with the level (see collision.h).
//
// Index of this file:
//   seams          solid entities (movers)
//   the trace      TraceNode / TraceLeaf over the BSP tree
//   player moves   TraceMove, SlideMove, ApplyGravity, GroundCheck, ...
//   volumes        water and ladder volumes, the surface probe
//   the frame      the collision step and the water/ladder step
//
// The level's indices were checked by the loader (bsp_loader.h), so the
// tree, leaf brush and brush side indices are used as they are. Plane
// arithmetic runs in double; results are stored as floats.
#include "engine/world/collision.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/common/log.h"
#include "engine/materials/overlay.h"
#include "engine/materials/shader_manager.h"
#include "engine/platform/window_state.h"
#include "engine/common/cvars.h"
#include "engine/world/world_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/world_host.h"
#include "engine/world/world_render.h"

namespace vx {

namespace {

bool SolidEntityAt(const Vec3& p) { return WorldHost().SolidEntityAt(p); }

// The movers' boxes of one trace; kept to spare an allocation per trace.
std::vector<TSolidBox> gMoverBoxes;

// ---- the trace --------------------------------------------------------------------------

double Dot(const Vec3& a, const Vec3& b) {
  return static_cast<double>(a.x) * b.x + static_cast<double>(a.y) * b.y +
         static_cast<double>(a.z) * b.z;
}

Vec3 Lerp(const Vec3& a, const Vec3& b, double f) {
  return {static_cast<float>(a.x + f * (static_cast<double>(b.x) - a.x)),
          static_cast<float>(a.y + f * (static_cast<double>(b.y) - a.y)),
          static_cast<float>(a.z + f * (static_cast<double>(b.z) - a.z))};
}

class TBoxTrace {
 public:
  TBoxTrace(const TQuake3BSP& level, const Vec3& start, const Vec3& end, const Vec3& extents)
      : level_(level) {
    result.Start = start;
    result.End = end;
    result.Extents = extents;
  }

  void Node(int32_t n, double f0, double f1, const Vec3& p0, const Vec3& p1) {
    if (result.Fraction <= f0) return;
    if (n < 0) {
      Leaf(-(n + 1));
      return;
    }
    const TBSPNode& node = level_.nodes[static_cast<size_t>(n)];
    const TBSPPlane& plane = level_.planes[static_cast<size_t>(node.plane)];
    const Vec3& N = plane.normal;
    const Vec3& E = result.Extents;
    const double s = Dot(N, p0) - plane.distance;
    const double e = Dot(N, p1) - plane.distance;
    const double offset = std::fabs(static_cast<double>(E.x) * N.x) +
                          std::fabs(static_cast<double>(E.y) * N.y) +
                          std::fabs(static_cast<double>(E.z) * N.z);
    if (s >= offset && e >= offset) {
      Node(node.front, f0, f1, p0, p1);
      return;
    }
    if (s < -offset && e < -offset) {
      Node(node.back, f0, f1, p0, p1);
      return;
    }
    // The box straddles the plane somewhere along the way: the near side
    // first, each part widened by the box and the surface epsilon.
    int32_t nearChild = node.front, farChild = node.back;
    double q1 = 1.0, q2 = 0.0;
    if (s < e) {
      nearChild = node.back;
      farChild = node.front;
      const double inv = 1.0 / (s - e);
      q1 = (s - offset - kSurfaceEpsilon) * inv;
      q2 = (s + offset + kSurfaceEpsilon) * inv;
    } else if (s > e) {
      const double inv = 1.0 / (s - e);
      q1 = (s + offset + kSurfaceEpsilon) * inv;
      q2 = (s - offset - kSurfaceEpsilon) * inv;
    }
    q1 = std::clamp(q1, 0.0, 1.0);
    Node(nearChild, f0, f0 + (f1 - f0) * q1, p0, Lerp(p0, p1, q1));
    q2 = std::clamp(q2, 0.0, 1.0);
    Node(farChild, f0 + (f1 - f0) * q2, f1, Lerp(p0, p1, q2), p1);
  }

  // One side of a convex volume against the sweep, its start and end at
  // signed distances `s` and `e` from the side: narrows [enter, leave] and
  // keeps the normal of the side entered last. False when the sweep lies
  // wholly in front of the side and so misses the volume.
  static bool ClipSide(double s, double e, const Vec3& normal, double& enter, double& leave,
                       Vec3& enterNormal) {
    if (s > 0.0 && e >= s) return false;
    // A box resting within the epsilon skin of a side may slide along it
    // or leave, but not sink further in.
    const bool sinksInSkin = s >= -kSurfaceEpsilon && e < s;
    if (s <= 0.0 && e <= 0.0 && !sinksInSkin) return true;
    if (s > e) {
      const double f = std::max(0.0, (s - kSurfaceEpsilon) / (s - e));
      if (f > enter) {
        enter = f;
        enterNormal = normal;
      }
    } else {
      const double f = (s + kSurfaceEpsilon) / (s - e);
      if (f < leave) leave = f;
    }
    return true;
  }

  // Clips the sweep against an axis-aligned box as against a brush of six
  // sides. A box the sweep starts inside is passed through: a player caught
  // in a mover can always walk out of it.
  void SolidBox(const TSolidBox& box) {
    const Vec3& E = result.Extents;
    const Vec3 lo = box.mins - E, hi = box.maxs + E;
    const Vec3& a = result.Start;
    if (a.x > lo.x && a.x < hi.x && a.y > lo.y && a.y < hi.y && a.z > lo.z && a.z < hi.z) return;
    const Vec3& b = result.End;
    double enter = -1.0, leave = 1.0;
    Vec3 enterNormal{};
    const float starts[6] = {a.x - hi.x, lo.x - a.x, a.y - hi.y,
                             lo.y - a.y, a.z - hi.z, lo.z - a.z};
    const float ends[6] = {b.x - hi.x, lo.x - b.x, b.y - hi.y, lo.y - b.y, b.z - hi.z, lo.z - b.z};
    const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int i = 0; i < 6; ++i)
      if (!ClipSide(starts[i], ends[i], normals[i], enter, leave, enterNormal)) return;
    if (enter < leave && enter > -1.0 && enter < result.Fraction) {
      result.Fraction = static_cast<float>(std::max(enter, 0.0));
      result.Normal = enterNormal;
      result.Leaf = -1;
      result.Brush = -1;
      result.Contents = 1;
      result.Flags = 0;
      result.Texture = -1;
    }
  }

  TTraceResult result;

 private:
  void Leaf(int32_t leafIndex) {
    const TBSPLeaf& leaf = level_.leafs[static_cast<size_t>(leafIndex)];
    for (int32_t k = leaf.leafBrushCount - 1; k >= 0; --k) {
      const int32_t brushIndex = level_.leafBrushes[static_cast<size_t>(leaf.firstLeafBrush + k)];
      const TBSPBrush& brush = level_.brushes[static_cast<size_t>(brushIndex)];
      if (brush.sideCount == 0) continue;
      const TBSPTextureInfo& texture = level_.textures[static_cast<size_t>(brush.texture)];
      if ((texture.contentFlags & kPlayerSolidMask) == 0) continue;
      if (Brush(leafIndex, brushIndex, brush, texture)) return;
    }
  }

  // Clips the sweep against one brush; true when the trace is finished.
  bool Brush(int32_t leafIndex, int32_t brushIndex, const TBSPBrush& brush,
             const TBSPTextureInfo& texture) {
    const Vec3& E = result.Extents;
    double enter = -1.0, leave = 1.0;
    bool startsOut = false, endsOut = false;
    Vec3 enterNormal{};
    for (int32_t i = brush.sideCount - 1; i >= 0; --i) {
      const TBSPBrushSide& side = level_.brushSides[static_cast<size_t>(brush.firstSide + i)];
      const TBSPPlane& plane = level_.planes[static_cast<size_t>(side.plane)];
      const Vec3& N = plane.normal;
      // The box corner that meets the plane first.
      const Vec3 corner{N.x < 0.0f ? E.x : -E.x, N.y < 0.0f ? E.y : -E.y, N.z < 0.0f ? E.z : -E.z};
      const double dist = plane.distance - Dot(corner, N);
      const double s = Dot(result.Start, N) - dist;
      const double e = Dot(result.End, N) - dist;
      if (s >= -kSurfaceEpsilon) startsOut = true;
      if (e >= -kSurfaceEpsilon) endsOut = true;
      if (!ClipSide(s, e, N, enter, leave, enterNormal)) return false;
    }
    if (!startsOut && !endsOut) {
      result.Fraction = 0.0f;
      result.AllSolid = true;
      Record(leafIndex, brushIndex, brush, texture, enterNormal);
      return true;
    }
    if (enter < leave && enter > -1.0 && enter < result.Fraction) {
      result.Fraction = static_cast<float>(std::max(enter, 0.0));
      Record(leafIndex, brushIndex, brush, texture, enterNormal);
    }
    return result.Fraction == 0.0f;
  }

  void Record(int32_t leafIndex, int32_t brushIndex, const TBSPBrush& brush,
              const TBSPTextureInfo& texture, const Vec3& normal) {
    result.Leaf = leafIndex;
    result.Brush = brushIndex;
    result.Normal = normal;
    result.Contents = texture.contentFlags;
    result.Flags = texture.surfaceFlags;
    result.Texture = brush.texture;
  }

  const TQuake3BSP& level_;
};

// The slide of `rest` along the plane with normal `normal`.
Vec3 AlongPlane(const Vec3& rest, const Vec3& normal) {
  Vec3 n = normal;
  Vec3Normalize(n);
  return rest - n * static_cast<float>(Dot(n, rest));
}

// The frame's time unit for gravity: tenths of a second, at most 1.
double GravityTimeUnit() {
  if (!Timer()) return 1.0;
  const double t = Timer()->frameTime * 10.0;
  return (t == 0.0 || t > 1.0) ? 1.0 : t;
}

Vec3 Extents(const Vec4& size) { return {size.x, size.y, size.z}; }

// Whether `p` lies in one of the volumes (entity indices of the level),
// widened by half the player's extents.
bool InVolumeList(const std::vector<int32_t>& list, const Vec3& p) {
  if (!Level()) return false;
  const Vec3 E = Extents(PlayerMotion().size);
  for (const int32_t index : list) {
    if (index < 0 || static_cast<size_t>(index) >= Level()->entities.size()) continue;
    const TBSPEntity& entity = Level()->entities[static_cast<size_t>(index)];
    const Vec3 mins{entity.Mins[0], entity.Mins[1], entity.Mins[2]};
    const Vec3 maxs{entity.Maxs[0], entity.Maxs[1], entity.Maxs[2]};
    Vec3 centre;
    Vec3Midpoint(mins, maxs, centre);
    if (!IsPointVisible(centre, p)) continue;
    if (mins.x - E.x / 2 < p.x && p.x < maxs.x + E.x / 2 && mins.z - E.z / 2 < p.z &&
        p.z < maxs.z + E.z / 2 && mins.y - E.y / 2 < p.y && p.y < maxs.y + E.y / 2)
      return true;
  }
  return false;
}

}  // namespace

bool Quake3Level() { return Level() && Level()->version == 46; }

const Vec4& StandingSize() { return Quake3Level() ? kQuake3StandingSize : kStandingSize; }
const Vec4& CrouchingSize() { return Quake3Level() ? kQuake3CrouchingSize : kCrouchingSize; }

// ---- the trace ------------------------------------------------------------------------------

TTraceResult TraceBox(const Vec3& start, const Vec3& end, const Vec3& extents) {
  if (!Level() || Level()->nodes.empty() || Level()->planes.empty()) {
    TTraceResult free;
    free.Start = start;
    free.End = end;
    free.Extents = extents;
    return free;
  }
  TBoxTrace trace(*Level(), start, end, extents);
  trace.Node(0, 0.0, 1.0, start, end);
  if (trace.result.Fraction > 0.0f && Quake3Level()) {
    gMoverBoxes.clear();
    WorldHost().SolidBoxes(gMoverBoxes);
    for (const TSolidBox& box : gMoverBoxes) trace.SolidBox(box);
  }
  if (trace.result.Fraction != 1.0f) trace.result.End = Lerp(start, end, trace.result.Fraction);
  return trace.result;
}

bool IsBlocked(const Vec3& start, const Vec3& end, const Vec3& extents) {
  return TraceBox(start, end, extents).Fraction != 1.0f || SolidEntityAt(end);
}

// ---- player moves ---------------------------------------------------------------------------

TMoveResult TraceMove(const Vec3& start, const Vec3& end, const Vec3& extents) {
  TMoveResult move;
  move.Position = end;
  move.Trace = TraceBox(start, end, extents);
  if (move.Trace.Fraction != 1.0f) {
    move.Hit = true;
    // The sweep up to the point reached is free by construction; whether
    // the box fits there is asked at the point itself, so that rounding of
    // that point cannot turn a short move into none.
    move.Position = IsBlocked(move.Trace.End, move.Trace.End, extents) ? start : move.Trace.End;
  }
  return move;
}

Vec3 SlideMove(const Vec3& from, const Vec3& to, const Vec3& extents) {
  if (IsBlocked(from, from, extents)) return from;
  const TMoveResult r = TraceMove(from, to, extents);
  // Bumping into a mover runs its touch. In Quake III levels the trace has
  // met the mover already, so the move steps onto it or slides along it.
  if (SolidEntityAt(to) && !Quake3Level()) return from;
  if (!r.Hit) return to;

  if (!PlayerMotion().jumping) {
    const Vec3 up{0.0f, kStepHeight, 0.0f};
    const TMoveResult raised = TraceMove(from + up, to + up, extents);
    if (!raised.Hit) {
      const TMoveResult down = TraceMove(to + up, to, extents);
      if (down.Trace.Fraction != 1.0f) return down.Trace.End;
    }
  }

  // Quake III levels slide on from the point the move reached, so the
  // player comes up to a wall or a step's edge instead of stopping up to a
  // frame's move short of it (and, within the surface epsilon of an edge,
  // for good).
  const Vec3 base = Quake3Level() ? r.Position : from;
  const Vec3 rest = (to - from) * (1.0f - r.Trace.Fraction);
  const Vec3 slide = AlongPlane(rest, r.Trace.Normal);
  const TTraceResult t = TraceBox(base, base + slide, extents);
  if (t.Fraction != 0.0f && !IsBlocked(t.End, t.End, extents)) return t.End;
  return base;
}

Vec3 ApplyGravity(const Vec3& position, const Vec3& extents) {
  if (PlayerMotion().onLadder) {
    LandPlayer();
    return position;
  }
  if (IsBlocked(position, position, extents)) return position;

  const double t = GravityTimeUnit();
  const Vec3 target = position + Vec3{0.0f, static_cast<float>(PlayerMotion().fallSpeed * t), 0.0f};
  // The trace may run a mover's touch, which may launch the player: the
  // speed is read again after it.
  const TMoveResult r = TraceMove(position, target, extents);

  long double limit = kAirFallLimit;
  if (PlayerMotion().inWater) {
    EndJump();
    limit = kWaterFallLimit;
  }
  long double fallSpeed = PlayerMotion().fallSpeed;
  if (fallSpeed > limit) fallSpeed -= 3.0L * t;
  if (fallSpeed < limit) fallSpeed += t;
  UpdateFallSpeed(fallSpeed);

  if (r.Position.y != position.y) return r.Position;

  // Stopped by a slope: slide down along it when that drops far enough.
  const Vec3 rest = (target - position) * (1.0f - r.Trace.Fraction);
  const Vec3 slide = AlongPlane(rest, r.Trace.Normal);
  const TTraceResult t2 = TraceBox(position, position + slide, extents);
  if (std::fabs(t2.End.y - position.y) > FrameVars().slideDown && t2.Fraction != 0.0f &&
      !IsBlocked(t2.End, t2.End, extents))
    return t2.End;
  return position;
}

void GroundCheck(const Vec3& position, const Vec3& extents) {
  if (PlayerMotion().inWater || IsBlocked(position, position, extents)) return;
  const Vec3 below = position - Vec3{0.0f, 1.0f, 0.0f};
  const TMoveResult r = TraceMove(position, below, extents);
  if (r.Trace.Brush != -1 || SolidEntityAt(below)) {
    LandPlayer();
  }
}

bool CanStand(const Vec3& position, const Vec3& standingExtents) {
  return !IsBlocked(position, position + Vec3{0.0f, standingExtents.y, 0.0f}, standingExtents);
}

bool StandUpIfRoom(TCamera& camera) {
  const Vec4& standing = StandingSize();
  if (!CanStand(camera.Position, Extents(standing))) return false;
  camera.Position.y += standing.y - PlayerMotion().size.y;
  SetPlayerSize(standing);
  camera.MaxSpeed = kWalkSpeed;
  return true;
}

Vec3 FitPlayerBox(const Vec3& position, const Vec3& extents) {
  if (!IsBlocked(position, position, extents)) return position;
  const float crouchedHeight = CrouchingSize().y;
  const Vec3 crouched{extents.x, crouchedHeight, extents.z};
  if (IsBlocked(position, position, crouched)) return position;
  const Vec3 raised{position.x, position.y + extents.y - crouchedHeight, position.z};
  const TMoveResult r = TraceMove(raised, position, extents);
  // A raised box that is itself stuck (a ceiling too) has no better place.
  if (r.Trace.Fraction == 1.0f || IsBlocked(r.Trace.End, r.Trace.End, extents)) return position;
  return r.Trace.End;
}

// ---- volumes ------------------------------------------------------------------------------------

bool InWaterVolume(const Vec3& p) { return Level() && InVolumeList(Level()->WaterList, p); }

bool OnLadderVolume(const Vec3& p) { return Level() && InVolumeList(Level()->LadderList, p); }

void ProbeSurfaceContents(const TCamera& camera) {
  if (!Level()) return;
  const Vec3 probe = camera.Position + TCamera::DirectionFromAngles(camera.Yaw, 0.0f, 1.0f);
  const TTraceResult t = TraceBox(probe, probe, Extents(PlayerMotion().size));
  if (t.Fraction == 1.0f) return;
  if (t.Texture < 0 || static_cast<size_t>(t.Texture) >= Level()->textures.size()) return;
  const int32_t shader = Level()->textures[static_cast<size_t>(t.Texture)].shader;
  const TShaderManager* shaders = Level()->shaderManager;
  if (shader < 0 || !shaders || !shaders->Valid(shader)) return;
  const int32_t c = shaders->Items(shader).Contents;
  if ((c & 2) == 2) {
    SetOnLadder(true);
  } else if ((c & 4) == 4 || (c & 8) == 8 || (c & 16) == 16) {
    SetInWater(true);  // water, slime or lava
  } else if (c != 0 && LogHasConsole()) {
    PrintOnce("world", "HSurface: " + std::to_string(c));
  }
}

// ---- liquids ----------------------------------------------------------------------------------

namespace {

// Whether p lies in one of the level's fog volumes (inside every side of its
// brush).
bool InFogVolume(const Vec3& p) {
  if (!Level()) return false;
  for (const TBSPFog& fog : Level()->fogs) {
    if (!fog.volume.usable || fog.brush < 0 ||
        static_cast<size_t>(fog.brush) >= Level()->brushes.size())
      continue;
    const TBSPBrush& brush = Level()->brushes[static_cast<size_t>(fog.brush)];
    bool inside = brush.sideCount > 0;
    for (int32_t i = 0; i < brush.sideCount && inside; ++i) {
      const auto side = static_cast<size_t>(brush.firstSide + i);
      if (side >= Level()->brushSides.size()) return false;
      const auto plane = static_cast<size_t>(Level()->brushSides[side].plane);
      if (plane >= Level()->planes.size()) return false;
      inside = Dot(p, Level()->planes[plane].normal) - Level()->planes[plane].distance < 0.0;
    }
    if (inside) return true;
  }
  return false;
}

}  // namespace

int32_t LiquidAt(const Vec3& p) {
  if (!Level() || Level()->nodes.empty() || Level()->leafs.empty()) return kNoLiquid;
  const int32_t leafIndex = FindLeaf(p);
  if (leafIndex < 0 || static_cast<size_t>(leafIndex) >= Level()->leafs.size()) return kNoLiquid;
  const TBSPLeaf& leaf = Level()->leafs[static_cast<size_t>(leafIndex)];
  int32_t liquid = kNoLiquid;
  for (int32_t k = 0; k < leaf.leafBrushCount; ++k) {
    const int32_t brushIndex = Level()->leafBrushes[static_cast<size_t>(leaf.firstLeafBrush + k)];
    const TBSPBrush& brush = Level()->brushes[static_cast<size_t>(brushIndex)];
    const int32_t contents = Level()->textures[static_cast<size_t>(brush.texture)].contentFlags;
    const int32_t kind = (contents & kContentsLava)    ? kLava
                         : (contents & kContentsSlime) ? kSlime
                         : (contents & kContentsWater) ? kWater
                                                       : kNoLiquid;
    if (kind <= liquid || brush.sideCount == 0) continue;
    bool inside = true;
    for (int32_t i = 0; i < brush.sideCount && inside; ++i) {
      const TBSPBrushSide& side = Level()->brushSides[static_cast<size_t>(brush.firstSide + i)];
      const TBSPPlane& plane = Level()->planes[static_cast<size_t>(side.plane)];
      inside = Dot(p, plane.normal) - plane.distance < 0.0;
    }
    if (inside) liquid = kind;
  }
  return liquid;
}

void DrawLiquidTint() {
  struct TTint {
    Vec3 colour;
    float alpha;
  };
  static constexpr TTint kTints[] = {{{0.0f, 0.0f, 0.0f}, 0.0f},
                                     {{0.1f, 0.3f, 0.5f}, 0.3f},
                                     {{0.2f, 0.5f, 0.05f}, 0.45f},
                                     {{0.9f, 0.25f, 0.0f}, 0.6f}};
  if (PlayerMotion().eyeLiquid <= kNoLiquid || PlayerMotion().eyeLiquid > kLava ||
      !World().mapLoaded)
    return;
  // A liquid filled with a fog volume is coloured by its fog, by the
  // distance through it, as the level's author set it; a tint over that
  // would also colour what lies above the surface.
  if (Camera() && InFogVolume(Camera()->GetEyePosition())) return;
  const TTint& tint = kTints[PlayerMotion().eyeLiquid];
  DrawColouredQuad(tint.colour, 0.0f, 0.0f, static_cast<float>(Window().width),
                   static_cast<float>(Window().height), tint.alpha);
}

bool FindFreeSpot(const Vec3& position, const Vec3& extents, float reach, Vec3& free) {
  if (!IsBlocked(position, position, extents)) {
    free = position;
    return true;
  }
  // Rings of growing size around the position, up first (a player in a
  // floor belongs on top of it), then the sides and down.
  constexpr float kStep = 4.0f;
  for (float r = kStep; r <= reach; r += kStep) {
    const Vec3 offsets[] = {{0, r, 0},  {r, 0, 0},  {-r, 0, 0},  {0, 0, r},  {0, 0, -r},
                            {r, r, 0},  {-r, r, 0}, {0, r, r},   {0, r, -r}, {r, 0, r},
                            {-r, 0, r}, {r, 0, -r}, {-r, 0, -r}, {0, -r, 0}};
    for (const Vec3& offset : offsets) {
      const Vec3 p = position + offset;
      if (!IsBlocked(p, p, extents)) {
        free = p;
        return true;
      }
    }
  }
  return false;
}

// ---- the frame ----------------------------------------------------------------------------------

void ResolvePlayerMove(TCamera& camera, Vec3& previous) {
  const Vec3 E = Extents(PlayerMotion().size);
  camera.Position = SlideMove(previous, camera.Position, E);
  if (IsBlocked(camera.Position, camera.Position, E)) camera.Position = previous;
  previous = camera.Position;
  camera.Position = ApplyGravity(camera.Position, E);
  GroundCheck(camera.Position, E);
  if (IsBlocked(camera.Position, camera.Position, E)) camera.Position = previous;
}

void UpdateWaterAndLadder(const TCamera& camera) {
  SetInWater(InWaterVolume(camera.Position));
  SetOnLadder(OnLadderVolume(camera.Position));
  ProbeSurfaceContents(camera);
  const int32_t wasIn = PlayerMotion().liquid;
  SetPlayerLiquids(LiquidAt(camera.Position), LiquidAt(camera.GetEyePosition()));
  if (PlayerMotion().liquid != kNoLiquid) {
    SetInWater(true);
  } else if (wasIn != kNoLiquid && World().collisionOn &&
             (camera.Velocity.y > 0.0f || PlayerMotion().fallSpeed > 0.0L)) {
    // Out at the surface while swimming up: a hop, as from the ground.
    StartJump(kJumpValue);
  }
}

}  // namespace vx
