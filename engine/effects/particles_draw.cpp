// Drawing of both particle kinds (see particles_draw.h).
//
// Every particle of a system shares the system's placement (view, emitter
// position, the script's spin) and the rotation that turns its quad to the
// camera, so the quads are built on the CPU from one rotated corner set and
// sent in one batch per system and pass; the picture is the one a matrix per
// particle would give.
#include "engine/effects/particles_draw.h"

#include <array>
#include <cmath>

#include "engine/common/vec_math.h"
#include "engine/effects/particles.h"
#include "engine/materials/shader_manager.h"
#include "engine/materials/textures.h"
#include "engine/platform/file_lookup.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/gl_state_setter.h"
#include "engine/platform/gl_state.h"
#include "engine/platform/hires_timer.h"
#include "engine/world/bsp_loader.h"
#include "engine/world/camera.h"
#include "engine/world/collision.h"
#include "engine/world/world_render.h"
#include "engine/world/world_state.h"

namespace vx {

namespace {

// Loads particle images, sets up systems of the first kind and draws both kinds, with the
// simulation step built into the drawing. For each system the frame code places the matrix at the
// emitter, sends one camera-facing quad per living particle, and then, unless the game is paused,
// refills dead slots and advances the rest through the functions of particles.cpp. Calling a draw
// function twice in a frame would therefore also run the particles twice as fast. Textures must be
// chosen after a system has its script, since the script names the image.
uint32_t LoadParticleImage(const std::string& name) {
  uint32_t texture = 1;
  const std::string path = FindGameFile(name);
  if (!path.empty()) LoadTexture(path, texture, false, false);
  return texture;
}

// Without a timer the result is 0, which ParticleStep turns into one full step and ParticleSeconds
// into half a second.
double FrameSeconds() { return Timer() ? Timer()->frameTime : 0.0; }

// Solid space of the loaded level, or empty without one.
TParticleBlockTest LevelBlockTest() {
  // The update functions test this result before calling it, so an empty one switches the solid
  // test off.
  if (!World().mapLoaded || !Level()) return {};
  return [](const std::array<float, 3>& at, float half) {
    const Vec3 point{at[0], at[1], at[2]};
    // Start and end are the same point, so this asks about a box at rest, not one that moves.
    return IsBlocked(point, point, Vec3{half, half, half});
  };
}

// The camera-facing rotation: about y by `yaw`, then about x by `pitch`
// (degrees), applied to the quad's corners.
std::array<Vec3, 4> FacingCorners(float yawDegrees, float pitchDegrees) {
  const float a = DegToRad(yawDegrees), b = DegToRad(pitchDegrees);
  const float ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
  // The corners are ±1, so a particle's Size is half the width of its quad: Size 0.05 draws 0.1
  // units. EmitQuads pairs its texture coordinates with these corners by index, so both orders
  // must change together.
  const std::array<std::array<float, 2>, 4> unit{{{1, 1}, {-1, 1}, {-1, -1}, {1, -1}}};
  std::array<Vec3, 4> out{};
  for (size_t i = 0; i < 4; ++i) {
    const float x = unit[i][0], y = unit[i][1];
    // Rx(b) first on the corner, then Ry(a), as glRotatef(a, y) · glRotatef(b, x) does.
    const float y1 = y * cb, z1 = y * sb;
    // With yaw 90 and pitch 0 the corner (1, 1) becomes (0, 1, −1): the quad's width now runs
    // along z.
    out[i] = {x * ca + z1 * sa, y1, -x * sa + z1 * ca};
  }
  return out;
}

// Reads the camera without a null check, so callers must have made sure that there is one.
void CameraAngles(float& pitch, float& yaw) {
  if (Camera()->ViewerMode && !Camera()->Scripted) {
    pitch = Camera()->ViewerPitch;
    yaw = Camera()->ViewerYaw;
  } else {
    Camera()->GetViewAngles(pitch, yaw);
  }
}

void EmitQuads(const std::array<Vec3, 4>& corners, const std::array<double, 3>& position,
               double size, const std::array<double, 3>& colour, double life) {
  // Must be called between glBegin(GL_QUADS) and glEnd. Alpha stays at 1 or more until life drops
  // below 2/3, but GL_ONE blending does not scale the colour by it; the visible fade comes from
  // the colour itself.
  glColor4f(static_cast<float>(colour[0]), static_cast<float>(colour[1]),
            static_cast<float>(colour[2]), static_cast<float>(1.5 * life));
  const float st[4][2] = {{1, 1}, {0, 1}, {0, 0}, {1, 0}};
  const float z = static_cast<float>(size);
  for (size_t i = 0; i < 4; ++i) {
    glTexCoord2f(st[i][0], st[i][1]);
    glVertex3f(static_cast<float>(position[0]) + corners[i].x * z,
               static_cast<float>(position[1]) + corners[i].y * z,
               static_cast<float>(position[2]) + corners[i].z * z);
  }
}

void BindOnce(uint32_t texture) {
  // Skips a bind when the recorded texture is already the wanted one. This holds only while code
  // that binds directly also reports it through NoteBoundTexture.
  if (static_cast<int32_t>(texture) == RenderCounters().lastBoundTexture) {
    CountSavedBind();
    return;
  }
  glBindTexture(GL_TEXTURE_2D, texture);
  NoteBoundTexture(static_cast<int32_t>(texture));
}

}  // namespace

void UseDefaultParticleTexture(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= Particles.systems.size()) return;
  Particles.systems[system].Texture =
      LoadParticleImage(std::string("\\") + kDefaultParticleTexture);
}

void UseScriptTexture(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= Particles.systems.size()) return;
  TParticleSystem& s = Particles.systems[system];
  if (s.ScriptIndex < 0 || static_cast<size_t>(s.ScriptIndex) >= Particles.scripts.size()) return;
  const std::string name = Particles.scripts[s.ScriptIndex].Texture;
  s.Texture = LoadParticleImage(name);
  // Cleared first, so that a system given a new script while no level shaders exist does not keep
  // the answer for its old image.
  s.HasShader = false;
  if (LevelShaders()) {
    LevelShaders()->RequestShader(name);
    LevelShaders()->LoadRequestedShaders();
    // Asked only after the requested shaders are loaded, so that a shader requested just above can
    // be found.
    s.HasShader = LevelShaders()->FindShader(name) >= 0;
  }
}

void UseScriptTexture2(int32_t system) {
  if (system < 0 || static_cast<size_t>(system) >= Particles.systems2.size()) return;
  TParticleSystem2& q = Particles.systems2[system];
  if (q.ScriptIndex < 0 || static_cast<size_t>(q.ScriptIndex) >= Particles.scripts2.size()) return;
  q.Texture = LoadParticleImage("\\" + Particles.scripts2[q.ScriptIndex].Texture);
}

int32_t CreateParticleSystem(const std::string& scriptPath, int32_t count) {
  const int32_t system = NewParticleSystem();
  // This count holds only without a script: ApplyParticleScript replaces both Count and Size, so a
  // count of 20 with a script Amount of 100 asks for 100 particles.
  Particles.systems[system].Count = count;
  AllocateParticles(system);
  Particles.systems[system].Size = 0.05;
  const int32_t script = scriptPath.empty() ? -1 : LoadParticleScript(scriptPath);
  Particles.systems[system].ScriptIndex = script;
  if (script < 0) {
    UseDefaultParticleTexture(system);
  } else {
    ApplyParticleScript(system, script);
    UseScriptTexture(system);
  }
  return system;
}

void DrawParticleSystems() {
  if (Particles.systems.empty() || !Camera()) return;
  glEnable(GL_TEXTURE_2D);
  // Adding colours gives the same sum in any order, so the quads need no sorting by depth; with
  // depth writes off they do not hide one another.
  SetGLState(TGLState().Blend(true).BlendFunc(GL_ONE, GL_ONE).Cull(false).DepthMask(false));
  const double k = ParticleStep(FrameSeconds());
  const TParticleBlockTest blocked = LevelBlockTest();
  const Vec3 eye = Camera()->GetEyePosition();
  float pitch = 0, yaw = 0;
  CameraAngles(pitch, yaw);
  const bool viewer = Camera()->ViewerMode && !Camera()->Scripted;
  for (TParticleSystem& s : Particles.systems) {
    const Vec3 position{s.Position[0], s.Position[1], s.Position[2]};
    // Skips the step along with the drawing, so a system out of sight stands still and resumes
    // where it was.
    if (World().mapLoaded && Level() && !IsPointVisible(position, eye)) continue;
    std::array<double, 3> spin{};
    if (s.ScriptIndex >= 0 && static_cast<size_t>(s.ScriptIndex) < Particles.scripts.size())
      spin = Particles.scripts[s.ScriptIndex].Spin;
    // The matrix is rebuilt for each system; otherwise the placement and spin of the one before
    // would carry over.
    glLoadIdentity();
    Camera()->ApplyView();
    glTranslatef(position.x, position.y, position.z);
    glRotatef(static_cast<float>(spin[0]), 0, 1, 0);
    glRotatef(static_cast<float>(spin[1]), 1, 0, 0);
    glRotatef(static_cast<float>(spin[2]), 0, 0, 1);
    // Subtracting spin[0] cancels the turn about y applied above. With yaw 30 and spin 50 the
    // corners turn by 100, and 50 + 100 gives the wanted 180 − 30 = 150.
    const float faceYaw = static_cast<float>(180.0 - yaw - spin[0]);
    const float facePitch = static_cast<float>(viewer ? spin[1] + pitch : pitch - spin[1]);
    const std::array<Vec3, 4> corners = FacingCorners(faceYaw, facePitch);
    // Since the quads are added to the picture, a second pass doubles their contribution.
    const int passes = s.HasShader ? 2 : 1;
    for (int pass = 0; pass < passes; ++pass) {
      BindOnce(s.Texture);
      CountFacesDrawn(static_cast<int32_t>(s.Particles.size()));
      glBegin(GL_QUADS);
      for (const TParticle& p : s.Particles)
        if (p.Alive && p.Life > 0) EmitQuads(corners, p.Position, p.Size, p.Colour, p.Life);
      glEnd();
    }
    if (!World().paused) {
      // An inactive system gets no new particles but is still updated, so those in flight finish
      // their lives. Spawning comes before the update, so a new particle has already moved one
      // step when it is first drawn.
      if (s.Active)
        for (TParticle& p : s.Particles)
          if (!(p.Alive && p.Life > 0)) SpawnParticle(s, p);
      UpdateParticleSystem(s, k, blocked);
    }
  }
  glColor4f(1, 1, 1, 1);
  SetGLState(TGLState().DepthMask(true).Cull(true).Blend(false).AlphaTest(false));
}

void DrawParticleSystems2() {
  if (!Camera()) return;
  const double frame = FrameSeconds();
  const double k = ParticleStep(frame), seconds = ParticleSeconds(frame);
  const TParticleBlockTest blocked = LevelBlockTest();
  float pitch = 0, yaw = 0;
  CameraAngles(pitch, yaw);
  // This kind has no spin, so one set of corners serves all its systems.
  const std::array<Vec3, 4> corners = FacingCorners(180.0f - yaw, pitch);
  for (TParticleSystem2& q : Particles.systems2) {
    if (q.Count == 0) continue;
    glEnable(GL_TEXTURE_2D);
    SetGLState(TGLState()
                   .AlphaTest(true)
                   .Blend(true)
                   .BlendFunc(GL_ONE, GL_ONE)
                   .Cull(false)
                   .DepthMask(false));
    glBindTexture(GL_TEXTURE_2D, q.Texture);
    // This bind bypasses BindOnce; recording −1 makes the next BindOnce really bind instead of
    // trusting an outdated record.
    NoteBoundTexture(-1);
    glLoadIdentity();
    Camera()->ApplyView();
    glTranslatef(q.Position[0], q.Position[1], q.Position[2]);
    glBegin(GL_QUADS);
    for (TParticle2& p : q.Particles) {
      if (p.Alive && p.Life > 0) {
        const std::array<double, 3> at{p.Position[0], p.Position[1], p.Position[2]};
        EmitQuads(corners, at, p.Size, {p.Colour[0], p.Colour[1], p.Colour[2]}, p.Life);
      } else if (q.Active && !World().paused) {
        // Runs between glBegin and glEnd, where only vertex calls are allowed, so EmitParticle2
        // must stay free of other OpenGL calls. The new particle is first drawn in the next frame.
        EmitParticle2(q, p);
      }
    }
    glEnd();
    if (!World().paused) AdvanceParticleSystem2(q, k, seconds, blocked);
    // The colour is OpenGL state that outlives the batch, so it goes back to white before anything
    // else is drawn.
    glColor3f(1, 1, 1);
    SetGLState(TGLState().DepthMask(true).Cull(true).Blend(false).AlphaTest(false));
  }
}

}  // namespace vx
