// Collision of the player box with the level.
//
// The player is an axis-aligned box given by its half-extents around a
// centre point (the camera position, camera.h); the extents are the first
// three values of the current player size (player_motion.h): standing
// (8, 45, 8), crouching (8, 16, 8). A swept box is traced through the BSP
// tree of the loaded level (`Level`) against the brushes whose contents
// block the player; the player move built on it slides along walls, climbs
// steps of up to 16 units, falls, jumps and lands. The water and ladder
// tests read the level's water and ladder volumes and the shader contents
// in front of the player.
//
// Units are level units (y up). Boxes come to rest 1/32 unit in front of a
// surface, so a box that touches a brush within that margin still counts as
// free. The fall speed (player_motion.h) is in units per tenth of a second;
// gravity reads the frame time of `Timer`. A level without nodes or planes
// stops nothing. All of it runs on the main thread inside the frame.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/common/vec_math.h"

namespace vx {

class TCamera;

// Brushes whose content flags share a bit with this mask stop the player.
inline constexpr int32_t kPlayerSolidMask = 0x02010003;
inline constexpr float kSurfaceEpsilon = 0.03125f;
// Liquid content flags of a level's brushes.
inline constexpr int32_t kContentsLava = 8;
inline constexpr int32_t kContentsSlime = 16;
inline constexpr int32_t kContentsWater = 32;
inline constexpr float kStepHeight = 16.0f;
inline constexpr long double kAirFallLimit = -35.0L;
inline constexpr long double kWaterFallLimit = -10.0L;

struct TTraceResult {
  float Fraction = 1.0f;  // part of the way that is free; 1 = nothing hit
  Vec3 Start;
  Vec3 End;               // the requested end; after a hit, the point reached
  Vec3 Extents;           // half-extents of the box
  Vec3 Normal;            // plane that stopped the box; zero when nothing was hit
  bool AllSolid = false;  // the box started and stayed inside a brush
  int32_t Leaf = -1;      // leaf of the brush that was hit
  int32_t Brush = -1;
  int32_t Contents = -1;  // content flags of the brush's texture
  int32_t Flags = 0;      // surface flags of the brush's texture
  int32_t Texture = 0;    // the brush's texture index
};

struct TMoveResult {
  bool Hit = false;
  Vec3 Position;  // where the box may go
  TTraceResult Trace;
};

// The movers reach collision through the world's host (world_host.h):
// `SolidEntityAt` (a player position inside a solid mover; that mover's
// touch runs) and `SolidBoxes` (the solid movers' boxes where they are now,
// level coordinates). In Quake III levels the trace stops at those boxes as
// at the level's brushes, so the player lands on, steps onto and slides
// along movers.
struct TSolidBox {
  Vec3 mins;
  Vec3 maxs;
};

// Quake III levels (IBSP 46) play as Quake III's data expects: its player
// box, movers in the trace, liquids from brush contents. Other levels keep
// the original design's rules.
bool Quake3Level();
// The current level's player box presets (kStandingSize and kCrouchingSize,
// or Quake III's in Quake III levels).
const Vec4& StandingSize();
const Vec4& CrouchingSize();

// The liquid of the level's brushes at `p` (water, slime or lava contents
// of the brush; the strongest when several overlap), kNoLiquid outside any.
int32_t LiquidAt(const Vec3& p);

// Sweeps the box from `start` to `end` through the level's solid brushes.
TTraceResult TraceBox(const Vec3& start, const Vec3& end, const Vec3& extents);
// True when the sweep hits something or `end` lies in a solid entity's box.
// With start = end: whether the box fits there.
bool IsBlocked(const Vec3& start, const Vec3& end, const Vec3& extents);
// The sweep; a hit ends at the point reached, or at `start` when that point
// is itself blocked.
TMoveResult TraceMove(const Vec3& start, const Vec3& end, const Vec3& extents);

// The horizontal part of a player move: `to` when free, else a step up of
// at most 16 units (not while jumping), else a slide along the wall hit,
// else `from`.
Vec3 SlideMove(const Vec3& from, const Vec3& to, const Vec3& extents);
// Moves the box vertically by the player's fall speed for this frame and
// updates that speed (gravity, or the slower sink in water; on a ladder the
// player holds on, as landed).
// A fall stopped by a slope slides down it when that drops more than
// Cg_SlideDown units.
Vec3 ApplyGravity(const Vec3& position, const Vec3& extents);
// Lands the player: with ground (or a solid entity) 1 unit below, the fall
// speed becomes the air limit and the jump ends. Never moves the box.
void GroundCheck(const Vec3& position, const Vec3& extents);
// Whether the standing box fits when growing up from the crouched centre
// `position`: no ceiling closer than 90 units above it.
bool CanStand(const Vec3& position, const Vec3& standingExtents);
// With the player crouched at the camera position and room to stand (see
// CanStand): raises the camera by the difference of the two half-heights,
// makes the standing size current and the top speed the walking speed.
// True when the player stood up.
bool StandUpIfRoom(TCamera& camera);
// A blocked box that would fit crouched is moved down from its raised
// position until it fits; otherwise the position is returned unchanged.
Vec3 FitPlayerBox(const Vec3& position, const Vec3& extents);

// Inside one of the level's water (ladder) volumes, widened by half the
// player's extents, that can be seen from `p`.
bool InWaterVolume(const Vec3& p);
bool OnLadderVolume(const Vec3& p);
// Sets the player in water / on a ladder (never clears them) from the shader contents of
// the solid brush 1 unit in front of the player.
void ProbeSurfaceContents(const TCamera& camera);

// The frame's player move against the level, in its fixed order: slide from
// `previous` to the camera position, fall back to `previous` when that ends
// inside a solid; the result becomes `previous`; gravity and jumping; the
// ground test; again back to `previous` when inside a solid. Uses the
// current player size.
void ResolvePlayerMove(TCamera& camera, Vec3& previous);
// The frame's water and ladder tests at the camera, then the surface probe;
// then the liquids of the level's brushes: the player swims while the
// centre of the box is in one (PlayerMotion().liquid), and the eye's liquid
// (PlayerMotion().eyeLiquid) tints the view. Swimming up out of a liquid ends in a hop, so
// that the player can climb onto the bank.
void UpdateWaterAndLadder(const TCamera& camera);
// Over the 3D view: the colour of the liquid the eye is in, if any, unless
// the eye is in a fog volume, whose fog colours the view.
void DrawLiquidTint();
// Turning collision back on with the player inside a solid: the nearest
// free spot within `reach` units (searched outwards), or false when there is
// none and the player stays where it is.
bool FindFreeSpot(const Vec3& position, const Vec3& extents, float reach, Vec3& free);

}  // namespace vx
