// The entity classes that put something into the level's sound, picture or
// screen: the world entity (console lines, level music), speakers, MD3
// models and model items, both kinds of particle systems, timed messages
// and the screen fade.
//
// Sounds go through the entity host; models, particles and text systems
// are added to their lists in the effects and media layers, which the
// level's end empties. What each creates lives until then.
//
// Index of this file:
//   world entity and speakers
//   models
//   particles and messages
//   screen fade
#include <string>
#include <vector>

#include "engine/effects/models.h"
#include "engine/effects/particles.h"
#include "engine/effects/particles_draw.h"
#include "engine/entities/entities.h"
#include "engine/entities/entities_local.h"
#include "engine/entities/screen_fade.h"
#include "engine/entities/screen_fade_local.h"
#include "engine/entities/scripts.h"
#include "engine/media/sound_engine.h"
#include "engine/media/text_system.h"
#include "engine/platform/file_lookup.h"

namespace vx {

namespace {

TScreenFade Fade;

}  // namespace

const TScreenFade& ScreenFade() { return Fade; }
TScreenFade& EditScreenFade() { return Fade; }
void ResetScreenFade() { Fade = {}; }

namespace entities {

namespace {

// The first of `name`, `name`.wav and `name`.mp3 that a game folder has;
// `found` is set to the name that matched. Empty when none exists.
std::string FindSoundFile(const std::string& name, std::string& found) {
  if (name.empty()) return {};
  for (const char* extension : {"", ".wav", ".mp3"}) {
    std::string path = FindGameFile(name + extension);
    if (!path.empty()) {
      found = name + extension;
      return path;
    }
  }
  return {};
}

}  // namespace

// ---- world entity and speakers ------------------------------------------------------------

void SpawnWorld(TBSPEntity& entity) {
  EntityLog("");
  EntityLog("--- WorldSpawn ---");
  if (!entity.Message.empty()) EntityLog(entity.Message);
  if (SoundEngine()) SoundEngine()->StartLevelMusic(entity.Music);
}

namespace {

void SpeakerUse(TBSPEntity& entity) {
  if (SoundEngine()) SoundEngine()->Restart(entity.Handle);
}

}  // namespace

void SpawnSpeaker(TBSPEntity& entity) {
  entity.Positional = entity.Origin.x != 0.0f && entity.Origin.y != 0.0f && entity.Origin.z != 0.0f;
  entity.Looped = (entity.SpawnFlags & 1) != 0;
  entity.Noise = SoundScriptLookup(entity.Noise);
  // "*name" is a player sound.
  const std::string name = !entity.Noise.empty() && entity.Noise.front() == '*'
                               ? "sound/player/sarge/" + entity.Noise.substr(1)
                               : entity.Noise;
  std::string found;
  const std::string path = FindSoundFile(name, found);
  if (path.empty()) {
    if (!entity.Noise.empty()) {
      EntityLog("Couldn`t Load: " + entity.Noise);
    } else if (!entity.TargetName.empty()) {
      EntityLog("Speaker Entity missing sound: " + entity.TargetName);
    }
    return;
  }

  entity.OnUse = nullptr;
  entity.Usable = false;
  if (GameInfo().gameType == 1) {
    if (entity.SpawnFlags & 8) {
      entity.OnUse = SpeakerUse;
      entity.Usable = true;
    }
    entity.Positional = (entity.SpawnFlags & 4) == 0;
    if (entity.SpawnFlags & 1) entity.Looped = true;
    if (entity.SpawnFlags & 2) entity.Looped = false;
  }
  // Without sound the answers are -1 and the speaker stays silent.
  TSoundEngine* sound = SoundEngine();
  const int32_t sample = sound ? sound->SharedSample(path, entity.Looped, entity.Positional) : -1;
  int32_t channel = sample < 0 ? -1 : sound->Play(-1, sample, entity.Origin, entity.Positional);
  if (channel == 0) {
    // Speakers keep off channel 0 (a handle of 0 is an entity without
    // one). The first channel is silenced, or it would play the sound too.
    channel = sound->Play(1, sample, entity.Origin, entity.Positional);
    sound->Stop(0);
  }
  if (channel < 0) {
    EntityLog("Tryed Loading: " + found);
    entity.OnUse = nullptr;
    entity.Usable = false;
    return;
  }
  entity.Handle = channel;
  if (!entity.TargetName.empty()) {
    entity.OnUse = SpeakerUse;
    entity.Usable = true;
  }
  // A speaker that is fired stays silent until then.
  if (entity.Usable) sound->Stop(channel);
  if (entity.Positional) sound->SetChannelPosition(channel, entity.Origin);
}

void SpawnAmbientGeneric(TBSPEntity& entity) {
  entity.Noise = entity.Message;
  SpawnSpeaker(entity);
}

// ---- models ---------------------------------------------------------------------------------

namespace {

// Models are made upright (z up) like the level's own geometry, then
// turned by the entity's yaw about their up axis.
Vec3 ModelRotation(const TBSPEntity& entity) { return {-90.0f, 0.0f, entity.Angles.y}; }

// Places an MD3 instance of the game file `name` at the entity; false when
// the name is a brush model, or the file is missing or no MD3 (the MD3
// loader says why).
bool PlaceModel(const TBSPEntity& entity, const std::string& name) {
  if (name.empty() || name.front() == '*') return false;
  const std::string path = FindGameFile(name);
  if (path.empty()) {
    EntityLog("Model not found: " + name);
    return false;
  }
  const int32_t index = AddMD3Model(path);
  if (index < 0) return false;
  PlaceMD3Model(index, entity.Origin, ModelRotation(entity));
  return true;
}

}  // namespace

void SpawnMiscModel(TBSPEntity& entity) { PlaceModel(entity, entity.Model); }

// item_clipboard, alarm_box, item_treasure: an MD3 model or a brush model,
// and a second MD3 model.
void SpawnModelItem(TBSPEntity& entity) {
  if (entity.Model.empty()) return;
  if (entity.Model.front() != '*') {
    if (!PlaceModel(entity, entity.Model)) return;
  } else {
    const int32_t model = ReadModelBox(entity);
    entity.Angle = MapAngleToYaw(entity.Angle);
    if (model >= 0) entity.EoId = CreateEntityObject(model, true, entity.HasOrigin, entity.Origin);
  }
  if (!entity.Model2.empty()) PlaceModel(entity, entity.Model2);
}

// ---- particles and messages -------------------------------------------------------------------

namespace {

// The particle script named by `Message`; empty (with a log line when a
// name was given) when no game folder has it.
std::string ParticleScriptPath(const TBSPEntity& entity) {
  if (entity.Message.empty()) return {};
  std::string path = FindGameFile(entity.Message);
  if (path.empty())
    EntityLog(entity.ClassName + ": particle script " + entity.Message + " not found");
  return path;
}

// Use of a particle entity: its system starts or stops emitting.
template <typename TSystem>
void Toggle(std::vector<TSystem>& systems, int32_t index) {
  if (index >= 0 && static_cast<size_t>(index) < systems.size())
    systems[static_cast<size_t>(index)].Active = !systems[static_cast<size_t>(index)].Active;
}

void ToggleParticles(TBSPEntity& entity) { Toggle(Particles.systems, entity.SystemIndex); }
void ToggleParticles2(TBSPEntity& entity) { Toggle(Particles.systems2, entity.SystemIndex); }

void ShowMessage(TBSPEntity& entity) {
  if (TTextSystem* text = TextSystemAt(entity.Handle)) text->Active = true;
}

}  // namespace

void SpawnParticles(TBSPEntity& entity) {
  const int32_t system = CreateParticleSystem(ParticleScriptPath(entity), 500);
  if (system < 0) {
    EntityLog("Error: Couldn`t add particle system");
    return;
  }
  entity.SystemIndex = system;
  TParticleSystem& s = Particles.systems[static_cast<size_t>(system)];
  s.ParticleType = entity.ParticleType;
  s.Position = {entity.Origin.x, entity.Origin.y, entity.Origin.z};
  s.Active = (entity.SpawnFlags & 1) != 0;
  entity.Usable = true;
  entity.OnUse = ToggleParticles;
}

void SpawnNewParticles(TBSPEntity& entity) {
  const int32_t system = AddParticleSystem2(ParticleScriptPath(entity));
  if (system < 0) {
    EntityLog("Error: Couldn`t add particle system");
    return;
  }
  UseScriptTexture2(system);
  entity.SystemIndex = system;
  TParticleSystem2& s = Particles.systems2[static_cast<size_t>(system)];
  s.Position = {entity.Origin.x, entity.Origin.y, entity.Origin.z};
  s.Angles = {entity.Angles.x, entity.Angles.y, entity.Angles.z};
  s.Active = (entity.SpawnFlags & 1) != 0;
  entity.Usable = true;
  entity.OnUse = ToggleParticles2;
}

void SpawnMessage(TBSPEntity& entity) {
  const int32_t system = AddTextSystem();
  if (system < 0) {
    EntityLog("Error: Couldn`t add text system");
    return;
  }
  entity.Handle = system;
  const int32_t type = LoadTextType(entity.FileName.empty() ? "" : FindGameFile(entity.FileName));
  TTextSystem& text = *TextSystemAt(system);
  text.TypeIndex = type;
  SetupTextSystem(text, entity.Message, type);
  text.Active = (entity.SpawnFlags & 1) != 0;
  entity.Usable = true;
  entity.OnUse = ShowMessage;
}

// ---- screen fade -----------------------------------------------------------------------------

namespace {

void FadeEnd(TBSPEntity& entity) {
  EditScreenFade().On = false;
  if (!entity.EndTarget.empty() && entity.EndTarget != " ")
    FireTargets(FindTargetRow(entity.Target));
}

// One frame of the fade; when it has arrived, a fade to clear ends at
// once and a fade to covered holds for `Wait` seconds first.
void FadeStep(TBSPEntity& entity) {
  TScreenFade& fade = EditScreenFade();
  const bool arrived = fade.Target == 0.0f ? fade.Alpha <= 0.0f : fade.Alpha >= 1.0f;
  if (arrived) {
    if (fade.Target == 0.0f) {
      FadeEnd(entity);
    } else {
      ArmTimer(entity, FadeEnd, entity.Wait);
    }
    return;
  }
  const float dt = static_cast<float>(State().FrameTime);
  fade.Alpha -= fade.AlphaRate * dt;
  float* colour[3] = {&fade.Colour.x, &fade.Colour.y, &fade.Colour.z};
  const float goal[3] = {fade.GoalColour.x, fade.GoalColour.y, fade.GoalColour.z};
  const float rate[3] = {fade.ColourRate.x, fade.ColourRate.y, fade.ColourRate.z};
  for (int i = 0; i < 3; ++i)
    if (*colour[i] != goal[i]) *colour[i] -= rate[i] * dt;
  ArmTimer(entity, FadeStep, 0.0f);
}

// Works once per level, and not while another fade runs.
void FadeUse(TBSPEntity& entity) {
  if (entity.Busy || EditScreenFade().On) return;
  entity.Busy = true;
  TScreenFade& fade = EditScreenFade();
  fade = {};
  fade.On = true;
  const bool toClear = entity.SpawnFlags == 1;
  fade.Target = toClear ? 0.0f : 1.0f;
  fade.Duration = entity.Lip;
  fade.Alpha = entity.Speed;
  fade.Colour = entity.Color;
  fade.GoalColour = entity.Color2;
  if (fade.Duration > 0.0f) {
    const float base = toClear ? entity.Speed : entity.Speed - 1.0f;
    fade.AlphaRate = base / fade.Duration;
    fade.ColourRate = (entity.Color - entity.Color2) * (1.0f / fade.Duration);
  } else {
    // No duration: the fade is where it goes at once.
    fade.Alpha = fade.Target;
    fade.Colour = entity.Color2;
  }
  ArmTimer(entity, FadeStep, toClear ? entity.Wait : 0.0f);
}

}  // namespace

void SpawnFade(TBSPEntity& entity) {
  entity.Usable = true;
  entity.OnUse = FadeUse;
  entity.Busy = false;
}

}  // namespace entities

}  // namespace vx
