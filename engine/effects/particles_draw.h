// Drawing both kinds of particle systems, and the textures they draw with.
//
// Particles are camera-facing quads, added onto what is behind them
// (GL_ONE, GL_ONE) without writing depth. A system of the first kind whose
// image is also a shader name draws every particle twice. Drawing a frame
// also re-emits dead particles of active systems and advances every system
// one step unless the game is paused.
#pragma once

#include <cstdint>
#include <string>

namespace vx {

// The texture of a system of the first kind: the default image, or the
// script's image and whether a shader of that name exists. An image that
// cannot be loaded leaves texture name 1.
void UseDefaultParticleTexture(int32_t system);
void UseScriptTexture(int32_t system);
// Loads the second kind's image for `system` ("\" + the script's Texture).
void UseScriptTexture2(int32_t system);

// Creates a system of the first kind in the order the console and the
// entities share: `count` particles, Size 0.05, then the script at
// `scriptPath` (its Size, Amount and image) or the default image. Position
// and Active are the caller's.
int32_t CreateParticleSystem(const std::string& scriptPath, int32_t count);

void DrawParticleSystems();   // the first kind
void DrawParticleSystems2();  // the second kind, after the first

}  // namespace vx
