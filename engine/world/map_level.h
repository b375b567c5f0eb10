// Text map levels: a text map file loaded, parsed, triangulated and turned
// into a level object that draws, collides and has player starts.
//
// The level object receives one texture info per material (bound to its
// shader or image like a level file's textures), the triangle list as its
// vertices (texture t stored as 1 - t, like a level file's), and one polygon
// face per run of triangles of one primitive with one material. Faces whose
// shader says "nodraw" are left out. There are no lightmaps and no
// visibility data.
//
// Drawing: leaf 0 holds no faces; every primitive with faces is a leaf of
// its own with its box, so the view frustum culls primitive by primitive.
// Collision: one node sends every trace to leaf 0, which holds every brush
// that closed, its bounding planes as brush sides; a brush blocks unless
// every material on it is "nonsolid".
//
// Entities: the key lines go through the entity text parser of level files
// (bsp_entities.h), which gives the entities and the player starts. A
// player start of these files stands on the floor, so its origin is raised
// by kMapStartLift to where a crouched player's centre is.
//
// Failure: a file that is missing, larger than kMaxMapFileBytes, or gives
// no triangle at all is not loaded, with one log line naming it; problems
// of single primitives are logged (the first kMaxMapProblems of them) and
// the rest of the map loads. The level object passed in is only written
// when the load succeeds, so a caller that loads into a new object keeps
// the level it had when the load fails.
#pragma once

#include <string>

#include "engine/world/bsp_loader.h"
#include "engine/world/map_file.h"
#include "engine/world/world_state.h"

namespace vx {

// Half the crouched player's height and one unit of clearance.
inline constexpr float kMapStartLift = kCrouchingSize.y + 1.0f;

// Loads the text map at `fileName` (a path vx::fs resolves) into `level`,
// leaving the parsed map in `map`. True when the level has something to
// draw.
bool LoadMapFile(TD3Map& map, const std::string& fileName, TQuake3BSP& level,
                 const TBSPLoadOptions& options = {});

// Fills `level` from a parsed and triangulated map (the last steps of
// LoadMapFile). False, with `level` untouched, when the map has no triangle.
bool BuildMapLevel(const TD3Map& map, TQuake3BSP& level, const TBSPLoadOptions& options = {});

}  // namespace vx
