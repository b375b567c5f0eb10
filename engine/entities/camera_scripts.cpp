// Camera scripts: the ".camera" file format, the flight along the camera
// and target paths, the field of view, and the letterbox and fade the
// cut-scene drives (see scripts.h). Paths are straight segments followed at
// a constant speed.
//
// Index:
//   format     ParseCameraScript
//   loading    ResetCameraScripts, GetCameraScript
//   playback   StartCameraScript, UpdateCameraScript, StopCameraScript
//   letterbox  StepLetterbox
#include <algorithm>
#include <cmath>

#include "engine/common/text.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"
#include "engine/entities/screen_fade_local.h"
#include "engine/world/camera.h"

namespace vx {

using scripts::ScriptLog;
using scripts::ScriptLogOnce;
using scripts::ScriptNumber;

namespace {

// Parses camera scripts and plays one at a time. GetCameraScript appends a parsed script to the
// shared list, StartCameraScript selects it by index, and UpdateCameraScript does the rest frame
// by frame: its first call places the camera and target, and later calls move both along their
// paths until the script's time is used up. Playback also drives the shared letterbox state, the
// screen fade and the field of view, which are put back when the script ends or is stopped.
// StepLetterbox separately turns the letterbox state into a bar height and alpha.
enum TSectionKind : int32_t {
  kNoSection = 0,
  kCameraFixed = 1,
  kCameraSpline = 2,
  kTargetFixed = 3,
  kTargetSpline = 4,
  kFovSection = 5,
  kEventSection = 6,
  kCameraInterpolated = 7,
  kTargetInterpolated = 8,
};

struct TSectionWord {
  const char* word;
  TSectionKind kind;
};
// Words are searched in this order and the first found in a line wins; no word here contains
// another, so the order does not affect the result.
constexpr TSectionWord kSections[] = {
    {"camera_fixed", kCameraFixed},
    {"camera_spline", kCameraSpline},
    {"target_fixed", kTargetFixed},
    {"target_spline", kTargetSpline},
    {"fov", kFovSection},
    {"event", kEventSection},
    {"camera_interpolated", kCameraInterpolated},
    {"target_interpolated", kTargetInterpolated},
};

// The fixed, spline and interpolated sections of one side fill the same path data. Null means the
// section has no path, which the parser uses to skip path keys.
TRTCWCameraScriptData* PathOf(TRTCWCameraScript& script, int32_t kind) {
  switch (kind) {
    case kCameraFixed:
    case kCameraSpline:
    case kCameraInterpolated:
      return &script.Camera;
    case kTargetFixed:
    case kTargetSpline:
    case kTargetInterpolated:
      return &script.Target;
    default:
      return nullptr;
  }
}

// "( a b c )" as the engine vector (a, c, -b); `vector` keeps its value when
// the text does not start with "(".
void ReadVector(std::string_view text, Vec3& vector) {
  std::string_view rest = text;
  if (ScriptWord(rest, rest) != "(") return;
  const float a = ScriptNumber(ScriptWord(rest, rest));
  const float b = ScriptNumber(ScriptWord(rest, rest));
  const float c = ScriptNumber(ScriptWord(rest, rest));
  // Swaps the axes to y-up: "( 10 20 30 )" becomes (10, 30, −20).
  vector = {a, c, -b};
}

// The text after the first occurrence of `key` in `line`, or false.
bool After(const std::string& line, const char* key, std::string_view& value) {
  const size_t at = line.find(key);
  if (at == std::string::npos) return false;
  // The result is a view into `line`, so it must be used before that string changes or goes away.
  value = std::string_view(line).substr(at + std::char_traits<char>::length(key));
  return true;
}

// The points of the path being parsed; the script shares them when the
// parse is done.
struct TPointsBuilder {
  std::vector<Vec3> camera, target;
  std::vector<Vec3>& Of(const TRTCWCameraScript& script, const TRTCWCameraScriptData* path) {
    return path == &script.Camera ? camera : target;
  }
};

void SetPoints(TRTCWCPosList& list, std::vector<Vec3>&& points) {
  // Count is kept apart from the shared, constant points, so playback can mark a path as used up
  // by setting Count to 0 without touching them.
  list.Count = static_cast<int32_t>(points.size());
  list.Items = std::make_shared<const std::vector<Vec3>>(std::move(points));
}

// Normalised `v` times `length`; a zero vector stays zero.
Vec3 Scaled(const Vec3& v, float length) {
  const float norm = Vec3Length(v);
  // The test avoids a division by zero when both ends of a segment coincide. For (3, 0, 4) and
  // length 10 the norm is 5, the factor 2 and the result (6, 0, 8).
  return norm > 0.0f ? v * (length / norm) : Vec3{};
}

}  // namespace

// ---- format -----------------------------------------------------------------------------

TRTCWCameraScript ParseCameraScript(std::string_view text) {
  TRTCWCameraScript script;
  TPointsBuilder points;
  int32_t kind = kNoSection;
  // Depth 1 is the script's body, 2 a section and 3 the point list within a section.
  int64_t depth = 0;
  Vec3 vector;  // the last vector read; a key without one reuses it
  // The whole text is lowered first, so keys match in any case, and path names are stored in lower
  // case.
  for (const std::string& line : CleanScriptLines(Lower(text))) {
    // The section is looked for before the braces, so a line holding both the word and "{" still
    // selects it. The kind then stays until another section word turns up.
    for (const TSectionWord& section : kSections) {
      if (line.find(section.word) == std::string::npos) continue;
      kind = section.kind;
      break;
    }
    // A line with a brace only changes the depth; any key on the same line is not read.
    if (line.find('{') != std::string::npos) {
      ++depth;
      continue;
    }
    if (line.find('}') != std::string::npos) {
      --depth;
      continue;
    }
    std::string_view value;
    if (depth == 1) {
      // Taken as seconds, since playback subtracts frame times from it, whereas a path's own time
      // below is divided by 1000.
      if (After(line, "time ", value)) script.Time = ScriptNumber(std::string(value));
      continue;
    }
    TRTCWCameraScriptData* path = PathOf(script, kind);
    if (depth == 2 && path) {
      // A matched key leaves only itself for the later keys, so "startpos"
      // and "endpos" lines also count as "pos" with the vector they read.
      std::string rest = line;
      if (After(rest, "time ", value)) {
        // `value` points into `rest`, so it has to be read before `rest` is overwritten on the
        // next line; the other keys below keep the same order.
        path->Time = ScriptNumber(std::string(value)) / 1000.0f;
        rest = "time ";
      }
      if (After(rest, "type ", value)) {
        int type = 0;
        path->Type = ParseInteger(std::string(value), type) ? type : 0;
        rest = "type ";
      }
      if (After(rest, "basevelocity ", value)) {
        path->BaseVelocity = ScriptNumber(std::string(value));
        rest = "basevelocity ";
      }
      if (After(rest, "name ", value)) {
        path->Name = std::string(value);
        rest = "name ";
      }
      if (After(rest, "startpos ", value)) {
        ReadVector(value, vector);
        path->Start = vector;
        // Fixed makes playback use Start and End directly instead of the list of points.
        path->Fixed = true;
        rest = "startpos ";
      }
      if (After(rest, "endpos ", value)) {
        ReadVector(value, vector);
        path->End = vector;
        path->Fixed = true;
        rest = "endpos ";
      }
      if (After(rest, "pos ", value)) {
        ReadVector(value, vector);
        // Replaces the list with a single point. After "startpos" and "endpos" lines the list
        // holds just the end position, and with fewer than two points SetUpSegment leaves the
        // Start and End read here alone.
        points.Of(script, path).assign(1, vector);
      }
    } else if (depth == 2 && kind == kFovSection) {
      if (After(line, "fov ", value)) script.Fov = ScriptNumber(std::string(value));
    } else if (depth == 3 && path && line.find('(') != std::string::npos) {
      ReadVector(line, vector);
      points.Of(script, path).push_back(vector);
    }
  }
  SetPoints(script.Camera.Points, std::move(points.camera));
  SetPoints(script.Target.Points, std::move(points.target));
  return script;
}

// ---- loading ----------------------------------------------------------------------------

void ResetCameraScripts() { EditScripts().Cameras = {}; }

int32_t GetCameraScript(const std::string& path) {
  if (path.empty()) return -1;
  EditScreenFade().On = false;
  TRTCWCameraScript script;
  std::string text;
  // A file that cannot be read still adds a script with default values, so a path that is not
  // empty gets an index either way. Loaded is set only by a successful read, and without it
  // UpdateCameraScript does nothing.
  if (EntitiesHost().ReadFile(path, text)) {
    script = ParseCameraScript(text);
    EditScripts().Cameras.Loaded = true;
  }
  EditScripts().Cameras.Items.push_back(std::move(script));
  EditScripts().Cameras.Count = static_cast<int32_t>(EditScripts().Cameras.Items.size());
  return EditScripts().Cameras.Count - 1;
}

// ---- playback ---------------------------------------------------------------------------

namespace {

void TurnView(TCamera* camera, const Vec3& target) {
  if (!camera) return;
  // The direction is taken from the camera's ScriptPosition, so that must be up to date before
  // this call.
  const Vec3 angles = VectorToAngles(target - camera->ScriptPosition);
  camera->ScriptPitch = -angles.x;
  camera->ScriptYaw = angles.y + 90.0f;
}

void SetUpSegment(TRTCWCameraScriptData& path) {
  // With fewer than two points there is no segment, and the path keeps the Start, End and Velocity
  // it has.
  if (path.Points.Count < 2) return;
  // Three points make two segments: Segment 0 runs from point 0 to 1, Segment 1 from point 1 to 2,
  // and Segment 2 ends the path with −1.
  if (path.Segment >= path.Points.Count - 1) {
    path.Segment = -1;
    return;
  }
  path.Start = path.Points[static_cast<size_t>(path.Segment)];
  path.End = path.Points[static_cast<size_t>(path.Segment) + 1];
  path.Velocity = Scaled(path.End - path.Start, path.BaseVelocity);
}

// One frame along a path; `position` is the point that travels. A step that
// would pass the segment's end stops on it, so every corner is reached (the
// camera's point, lowered at the start, rises to the corner there); the
// segment is finished on the frame after.
void FollowPath(TRTCWCameraScriptData& path, Vec3& position, float frameSeconds, TCamera* turn) {
  if (!path.Fixed && path.Points.Count < 2) return;
  // Exact comparison works because the last step assigns path.End itself instead of adding up to
  // it.
  if (!(position == path.End)) {
    const Vec3 next = position + path.Velocity * frameSeconds;
    // Progress is measured from the segment's start. On a segment of length 10, a step of 1 from
    // 9.5 would reach 10.5, so the point is set on the end instead.
    const bool within = Vec3Distance(path.Start, next) <= Vec3Distance(path.Start, path.End);
    position = within ? next : path.End;
    if (turn) TurnView(turn, position);
    return;
  }
  if (path.Fixed) return;  // a fixed path stops at its end
  ++path.Segment;
  SetUpSegment(path);
  if (path.Segment < 0) path.Points.Count = 0;  // used up; the shared points stay
}

void StartPlaying(TRTCWCameraScript& script, TCamera* camera) {
  EditScripts().Letterbox.State = kLetterboxShown;
  EditScripts().Cameras.Started = true;
  script.Remaining = script.Time;
  // Clamped before the conversion because turning a float outside the integer's range into an
  // integer is undefined in C++.
  EntitiesHost().SetFieldOfView(
      static_cast<int32_t>(std::trunc(std::clamp(script.Fov, -1e6f, 1e6f))));

  Vec3 position;
  if (script.Camera.Fixed)
    position = script.Camera.Start;
  else if (script.Camera.Points.Count > 0)
    position = script.Camera.Points[0];
  Vec3 target;
  if (script.Target.Fixed) {
    target = script.Target.Start;
  } else if (script.Target.Points.Count > 0) {
    target = script.Target.Points[0];
  } else {
    ScriptLog("Error: No Target");
  }
  // Camera and target drop by the same amount, so the first view direction is that between the
  // points as written in the script.
  position.y -= 0.95f;
  target.y -= 0.95f;
  if (camera) {
    camera->Scripted = true;
    // Has to be set before TurnView, which measures the direction from it.
    camera->ScriptPosition = position;
    TurnView(camera, target);
  }
  script.Target.Position = target;
  for (TRTCWCameraScriptData* path : {&script.Camera, &script.Target}) {
    path->Segment = 0;
    SetUpSegment(*path);
    // SetUpSegment gives a velocity only to paths with at least two points, so a fixed path gets
    // its own here.
    if (path->Fixed) path->Velocity = Scaled(path->End - path->Start, path->BaseVelocity);
  }
}

void EndPlaying(TCamera* camera) {
  EditScreenFade().On = false;
  if (camera) camera->Scripted = false;
  EditScripts().Cameras.Current = -1;
  // The bars slide out after a normal end, whereas StopCameraScript removes them at once.
  EditScripts().Letterbox.State = kLetterboxSlidingOut;
  EntitiesHost().SetFieldOfView(EntitiesHost().PlayerFieldOfView());
}

}  // namespace

void StartCameraScript(int32_t number, bool fromBlack) {
  if (number < 0 || number >= EditScripts().Cameras.Count) return;
  EditScripts().Cameras.Current = number;
  // Clearing Started makes the next UpdateCameraScript run StartPlaying for the chosen script.
  EditScripts().Cameras.Started = false;
  if (!fromBlack) return;
  const float time = EditScripts().Cameras.Items[static_cast<size_t>(number)].Time;
  TScreenFade& fade = EditScreenFade();
  fade = {};
  fade.Alpha = 1.0f;
  // Spreads the fade over the script's whole time: 4 seconds give a rate of 0.25 per second, which
  // takes alpha from 1 to 0. A time of 0 gives rate 0 instead of a division by zero.
  fade.AlphaRate = time > 0.0f ? 1.0f / time : 0.0f;
  fade.Target = 1.0f;
  fade.Duration = time;
  fade.On = true;
}

void UpdateCameraScript(float frameSeconds) {
  if (!EditScripts().Cameras.Loaded || EditScripts().Cameras.Current < 0 ||
      EditScripts().Cameras.Current >= EditScripts().Cameras.Count)
    return;
  TRTCWCameraScript& script =
      EditScripts().Cameras.Items[static_cast<size_t>(EditScripts().Cameras.Current)];
  TCamera* camera = Camera();
  if (!EditScripts().Cameras.Started) {
    // The first frame only sets the scene; movement and the countdown begin with the next one.
    StartPlaying(script, camera);
    return;
  }
  if (script.Remaining > 0.0f) {
    script.Remaining -= frameSeconds;
    Vec3 unused;
    // The camera moves before the target because turning the view towards the target uses the
    // camera's position of this frame.
    FollowPath(script.Camera, camera ? camera->ScriptPosition : unused, frameSeconds, nullptr);
    FollowPath(script.Target, script.Target.Position, frameSeconds, camera);
    TScreenFade& running = EditScreenFade();
    if (running.On) running.Alpha -= running.AlphaRate * frameSeconds;
    return;
  }
  EndPlaying(camera);
}

void StopCameraScript() {
  // Read before Current is reset, so that the player's field of view is restored only if a script
  // had been selected.
  const bool playing = EditScripts().Cameras.Current >= 0;
  EditScripts().Cameras.Current = -1;
  EditScripts().Cameras.Started = false;
  EditScreenFade().On = false;
  EditScripts().Letterbox = {};
  if (TCamera* camera = Camera()) camera->Scripted = false;
  if (playing) EntitiesHost().SetFieldOfView(EntitiesHost().PlayerFieldOfView());
}

// ---- letterbox --------------------------------------------------------------------------

bool StepLetterbox(TLetterbox& box, int32_t cutsceneMs, float frameSeconds, float windowHeight,
                   float& barHeight, float& alpha) {
  // The slide's length in milliseconds, with negative values taken as 0. When the function returns
  // false, barHeight and alpha are left untouched.
  const auto t = static_cast<float>(std::max(cutsceneMs, 0));
  switch (box.State) {
    case kLetterboxShown:
      box.Size = t;
      break;
    case kLetterboxSlidingIn:
      box.Size += frameSeconds * 1000.0f;
      // With cutsceneMs 500 and frames of 0.1 s the size grows by 100 per frame, and the fifth
      // frame reaches the shown state.
      if (t <= box.Size) box.State = kLetterboxShown;
      break;
    case kLetterboxSlidingOut:
      box.Size -= frameSeconds * 1000.0f;
      if (box.Size <= 0.0f) {
        box.State = kLetterboxNone;
        box.Size = 0.0f;
        return false;
      }
      break;
    default:
      return false;
  }
  // Keeps the size within the slide even if cutsceneMs is now smaller than when the slide began.
  box.Size = std::clamp(box.Size, 0.0f, t);
  const float d = t > 0.0f ? box.Size / t : 1.0f;
  // A full bar is an eighth of the window. Halfway through a slide, 250 of 500 ms in a window 800
  // high, d is 0.5 and the bar 50. At d = 0 the bar has its full height but alpha 0.
  barHeight = d > 0.0f ? d * (windowHeight / 8.0f) : windowHeight / 8.0f;
  alpha = d;
  return true;
}

}  // namespace vx
