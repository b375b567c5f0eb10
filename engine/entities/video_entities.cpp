// Video surfaces: the dynamic_roq entity, a RoQ video shown on the faces of
// a brush model, with its sound placed at the model.
//
// The faces show the video wherever their shader has a dynamic stage
// ("videomap" or "hsurface dynamic_texture"); other stages keep their own
// textures. The video stays open at its end (showing its first picture, not
// playing) until the level is left; using the entity starts it, or, while
// it plays, sends it back to its first picture and stops it.
#include "engine/entities/entities.h"
#include "engine/entities/entities_local.h"
#include "engine/media/cinematics.h"
#include "engine/platform/file_lookup.h"

namespace vx {

using namespace entities;

namespace {

void DynamicRoqUse(TBSPEntity& entity) {
  TRoQVideo* video = CinematicAt(entity.Handle);
  if (!video) return;
  if (video->playing == 1)
    RewindCinematic(entity.Handle);
  else
    video->playing = 1;
}

}  // namespace

void entities::SpawnDynamicRoq(TBSPEntity& entity) {
  if (entity.Model.empty() || entity.Model.front() != '*') return;
  const int32_t model = ReadModelBox(entity);
  if (model < 0) return;
  const std::string path = FindGameFile(entity.FileName);
  if (path.empty()) {
    EntityLog("dynamic_roq: video not found: " + entity.FileName);
    return;
  }
  const int32_t index = OpenCinematic(path, false);
  TRoQVideo* video = CinematicAt(index);
  if (!video) return;  // the open logged why
  video->keepOpen = true;
  if (entity.SpawnFlags & 1) video->playing = 1;
  // Two surfaces showing one file share its video, and its sound stays
  // where the first put it.
  const Vec3 centre{(entity.Mins[0] + entity.Maxs[0]) / 2.0f,
                    (entity.Mins[1] + entity.Maxs[1]) / 2.0f,
                    (entity.Mins[2] + entity.Maxs[2]) / 2.0f};
  StartCinematicSound(*video, true, centre);
  entity.Handle = index;
  entity.Usable = true;
  entity.OnUse = DynamicRoqUse;

  TQuake3BSP& level = LevelOf();
  const TBSPModel& brushModel = level.models[static_cast<size_t>(model)];
  std::vector<int32_t>& videoTextures = level.faceDynamicTexture;
  for (int32_t i = 0; i < brushModel.faceCount; ++i) {
    const int64_t face = static_cast<int64_t>(brushModel.firstFace) + i;
    if (face >= 0 && static_cast<size_t>(face) < videoTextures.size())
      videoTextures[static_cast<size_t>(face)] = static_cast<int32_t>(video->texture);
  }
  entity.EoId = CreateEntityObject(model, true, entity.HasOrigin, entity.Origin);
}

}  // namespace vx
