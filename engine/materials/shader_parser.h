// Shader scripts as text: the records a parsed shader is made of, the
// keyword value table and the parser from script text to those records.
//
// This is the pure half of the shader system: no OpenGL, no file access and
// no logging, so it can be tested and fuzzed on its own. The shader managers
// (shader_manager.h) find the script files, keep the `TShaderSrc` of every
// shader, parse the requested ones with `ParseShader` and load the textures
// the stages name.
//
// Script text as read here: lines end at CR, LF or CRLF; "//" and "#" start a
// comment that runs to the end of the line, "/*" one that runs to "*/"; every
// control character counts as a blank; keywords and their values are matched
// in lower case. Braces count wherever they stand on a line, so a name and its
// opening brace, or a whole stage, may share one line. Bad input never stops
// parsing: a line whose required value is missing is skipped, a value that is
// no number counts as 0, unknown keywords are ignored, surplus closing braces
// are dropped and an unclosed shader keeps what it collected. Each such
// problem is added to the caller's `problems` list as one console line.
//
// Index: GL values / records / keyword table and name helpers / parser.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/materials/hash_table.h"

namespace vx {

// ---- GL values -------------------------------------------------------------
// The script language names OpenGL enums; they are plain numbers here so that
// the parser needs no GL header.

inline constexpr uint32_t kGlZero = 0;
inline constexpr uint32_t kGlOne = 1;
inline constexpr uint32_t kGlLess = 0x201;
inline constexpr uint32_t kGlEqual = 0x202;
inline constexpr uint32_t kGlLequal = 0x203;
inline constexpr uint32_t kGlGreater = 0x204;
inline constexpr uint32_t kGlGequal = 0x206;
inline constexpr uint32_t kGlAlways = 0x207;
inline constexpr uint32_t kGlSrcColor = 0x300;
inline constexpr uint32_t kGlSrcAlpha = 0x302;
inline constexpr uint32_t kGlOneMinusSrcAlpha = 0x303;
inline constexpr uint32_t kGlDstColor = 0x306;
inline constexpr int32_t kGlFront = 0x404;
inline constexpr int32_t kGlBack = 0x405;

// ---- records ---------------------------------------------------------------

// Frames of an animated stage that are kept; further "animmap" names are
// dropped.
inline constexpr size_t kMaxLayerFrames = 8;
// Bounds on what one shader may hold, so that no script can make every frame
// crawl: stages per shader, deforms per shader and tcMods or rgbGens per
// stage beyond these are dropped (one report per shader), and a texture name
// longer than kMaxTextureName is refused.
inline constexpr size_t kMaxShaderStages = 32;
inline constexpr size_t kMaxStageMods = 16;
inline constexpr size_t kMaxTextureName = 256;

// A periodic function of the engine clock (evaluated by the stage renderer).
struct TWaveForm {
  uint8_t Func = 0;  // 1 sin, 2 triangle, 3 square, 4 sawtooth, 5 inverse sawtooth, 6 noise, 0 none
  float Base = 0.0f;
  float Amplitude = 0.0f;
  float Phase = 0.0f;
  float Frequency = 0.0f;
};

// rgbGen const ( r g b ): the stage's one colour in Values[0..2] (0..1
// each); the kinds of the value table end at 7.
constexpr uint8_t kRgbConst = 8;

// One "tcmod" or "rgbgen" of a stage.
struct TLayerMod {
  uint8_t Kind = 0;  // tcMod 1..6 (rotate, scale, scroll, stretch, transform, turb) or rgbGen 0..7
  std::array<float, 6> Values{};  // numeric arguments in script order
  TWaveForm Wave;                 // stretch and wave only
};

// One "deformvertexes" entry. Values per kind: wave - spread, function, base,
// amplitude, phase, frequency; normal - spread, function, base, amplitude,
// frequency; bulge - width, height, speed; move - x, y, z, function, base,
// amplitude, phase, frequency. A function is stored as its number.
struct TDeform {
  uint8_t Kind = 0;  // 1 wave, 2 normal, 3 bulge, 4 move, 5 autosprite, 6 autosprite2
  std::array<float, 8> Values{};
};

// One stage: a textured pass with its own blending and tests. Texture names
// use '\' separators and are lower case.
struct TLayer {
  std::vector<std::string> Names;                    // one per frame; at most kMaxLayerFrames
  std::array<uint32_t, kMaxLayerFrames> Textures{};  // GL texture per frame, 0 = none
  uint8_t FrameCount = 0;                            // == Names.size()
  std::vector<TLayerMod> TcMods;                     // in script order
  int32_t TcModCount = 0;                            // == TcMods.size()
  std::vector<TLayerMod> RgbGens;                    // only the first is evaluated
  int32_t RgbGenCount = 0;                           // == RgbGens.size()
  // "alphagen const a" or "alphagen wave ...": the stage's alpha in place
  // of the colour source's (Kind kRgbConst with Values[0], or kRgbWave).
  bool HasAlphaGen = false;
  TLayerMod AlphaGen;
  float AnimFrequency = 0.0f;  // frames per second; 0 = not animated
  bool Blend = false;
  bool AlphaTest = false;
  bool DepthWrite = true;
  uint32_t DepthFunc = kGlLequal;
  uint32_t BlendDst = kGlOneMinusSrcAlpha;
  uint32_t BlendSrc = kGlSrcAlpha;
  uint32_t AlphaFunc = kGlAlways;
  float AlphaRef = 1.0f;
  bool LightmapStage = false;  // the texture name starts with '$' (set at texture load)
  int32_t CurrentFrame = 0;    // chosen per draw by the stage renderer
  bool Clamp = false;          // GL_CLAMP instead of GL_REPEAT
  uint8_t TcGen = 0;           // 0 none, 1 environment, 2 base, 3 lightmap, 4 vector
  bool Dynamic = false;        // shows a video or a render target
  bool VideoMap = false;       // "videomap": Names[0] is a RoQ video, Textures[0] its picture
  bool BumpStage = false;      // "blend bumpmap" (Doom 3 materials)
  bool DiffuseStage = false;   // "blend diffusemap" (Doom 3 materials)
};

// One parsed shader. Names use '\' separators; `Name` keeps the script's
// letter case and is compared without regard to it.
struct TShader {
  std::string Name;
  int32_t Cull = kGlFront;    // face to cull; 0 = none
  uint32_t SurfaceFlags = 0;  // sum of the "surfaceparm" values
  int32_t Contents = 0;       // SurfaceContents of the last "surfaceparm"
  std::vector<TLayer> Layers;
  int32_t LayerCount = 0;   // == Layers.size() once parsed
  int32_t DeformCount = 0;  // == Deforms.size()
  std::string EditorImage;
  uint32_t EditorTexture = 0;
  bool NoMipmap = false;
  bool NoPicmip = false;
  bool Sky = false;
  std::vector<TDeform> Deforms;
  std::array<float, 4> FogColour{};  // R, G, B, A; A is 1 once fog is set
  float FogDistance = 0.0f;          // where the fog becomes opaque
  bool Fog = false;
  bool FirstStageBlends = false;  // the first stage blends onto what is behind
  bool NonOpaque = false;
  int32_t SkyType = -1;  // -1 no skyparms, 1 without box textures, 2 six box textures
  std::array<std::string, 6> SkyNames;  // _rt, _lf, _ft, _bk, _up, _dn
  float CloudHeight = 128.0f;
  bool Portal =
      false;  // "portal" (or "sort portal"): a mirror or a portal camera's view  // skyparms' second value: the cloud layer's height over the eye
  std::array<uint32_t, 6> SkyTextures{};  // loaded by the level loader
  bool PolygonOffset = false;
  std::string BumpMap;
  std::string SpecularMap;
  std::string DiffuseMap;
  uint32_t BumpTexture = 0;
  uint32_t SpecularTexture = 0;
  uint32_t DiffuseTexture = 0;  // also the fallback of a single stage whose texture failed
};

// One shader's text as found in a script file.
struct TShaderSrc {
  std::string Name;      // the name line, '/' turned into '\'
  std::string Body;      // the cleaned lines inside the outer braces, joined with CR
  std::string FileName;  // lower-case script file name without folder and extension
};

// ---- keyword table and name helpers ------------------------------------------

// Every keyword value of the script language (cull modes, sort values,
// depth and alpha functions, tcMod, wave, rgbGen, tcGen, blend factors,
// deform kinds with a "def_" prefix, surface flags). Built on first use.
const TIntegerHash& ShaderValues();

// A token starting with a digit is read as a decimal integer (its leading
// digits; -1 when they overflow); otherwise its value in `ShaderValues`, or
// -1 when it is not there.
int32_t LookupValue(std::string_view token);

// Contents code of a "surfaceparm" name, any case: ladder 2, water 4,
// slime 8, lava 16, anything else 0.
int32_t SurfaceContents(std::string_view name);

// The normal map named by a bump map expression: for "addnormals(a, b)" the
// text between the first '(' and the first ','; otherwise the text itself.
std::string ExtractBumpName(const std::string& text);

// The name under which a shader is requested and found: '/' turned into
// '\', then the extension of the last path part cut off ("textures/a/b.tga"
// gives "textures\a\b"). Letter case is kept.
std::string NormaliseShaderName(const std::string& name);

// ---- parser ----------------------------------------------------------------

// The text as cleaned lines: comments removed, blanks trimmed, Doom 3 table
// definitions dropped, every brace on a line of its own, empty lines dropped.
std::vector<std::string> NormaliseScriptLines(std::string_view text);

// The lower-case file name without folder and extension ("Scripts/Base.SHADER"
// gives "base").
std::string ScriptFileName(const std::string& path);

// Appends the shaders of one script file to `sources`, in file order. A name
// is a line followed by an opening brace; the body runs to the matching
// closing brace. `fileName` is stored in each source as it is given.
void ParseShaderScript(std::string_view text, const std::string& fileName,
                       std::vector<TShaderSrc>& sources, std::vector<std::string>& problems);

// Parses one shader body (the text between its outer braces) into a shader
// named `name`. `LayerCount`, `DeformCount`, `FrameCount`, `TcModCount` and
// `RgbGenCount` always match the sizes of their lists.
TShader ParseShader(const std::string& name, std::string_view body,
                    std::vector<std::string>& problems);

}  // namespace vx
