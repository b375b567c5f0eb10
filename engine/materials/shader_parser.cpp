// Shader script parsing (see shader_parser.h).
//
// Index: [text] comments, lines and tokens; [table] ShaderValues and the
// name helpers; [sources] splitting a script into named shaders; [shader]
// shader and stage keywords.
#include "engine/materials/shader_parser.h"

#include <algorithm>
#include <charconv>

#include "engine/common/text.h"
#include "engine/common/cvars.h"
#include "engine/platform/platform.h"

namespace vx {
namespace {

// ---- [text] ----------------------------------------------------------------

bool IsBlank(const char c) { return static_cast<unsigned char>(c) <= ' '; }

// Shader and texture names are held with backslashes, so names written with either slash compare
// equal.
std::string Backslashed(std::string name) {
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

// Block comments become one blank (so that they still separate tokens) plus
// the line breaks they spanned. "//" and "#" comments are left for
// `CleanLine`, but a "/*" inside them opens nothing.
std::string WithoutBlockComments(std::string_view text) {
  enum class Mode { Code, LineComment, BlockComment };
  std::string out;
  out.reserve(text.size());
  Mode mode = Mode::Code;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // At the last character the look-ahead is a null, which matches no comment mark, so the text
    // is never read past its end.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const bool lineBreak = c == '\r' || c == '\n';
    switch (mode) {
      case Mode::Code:
        if (c == '/' && next == '*') {
          mode = Mode::BlockComment;
          out += ' ';
          ++i;
          break;
        }
        if ((c == '/' && next == '/') || c == '#') mode = Mode::LineComment;
        out += c;
        break;
      case Mode::LineComment:
        if (lineBreak) mode = Mode::Code;
        out += c;
        break;
      case Mode::BlockComment:
        if (c == '*' && next == '/') {
          mode = Mode::Code;
          ++i;
        } else if (lineBreak) {
          // Line breaks survive, so a keyword after the comment still starts on its own line. A
          // comment that is never closed swallows the rest of the text.
          out += c;
        }
        break;
    }
  }
  return out;
}

// A script line cleaned (cut at the first "//" or "#"); inside a shader line
// every control character, not only the tab, separates words.
std::string CleanLine(std::string_view raw) {
  std::string line = CleanScriptLine(raw, true);
  // Once every blank is a plain space, Tokens and LooksLikeShaderName need to test for that one
  // character only.
  for (char& c : line)
    if (IsBlank(c)) c = ' ';
  return line;
}

// Splits at every brace: "name {" gives "name" and "{"; "{ map x }" gives
// "{", "map x" and "}".
void AppendBraceSplit(const std::string& line, std::vector<std::string>& out) {
  size_t start = 0;
  // The loop runs one step past the end, so that text after the last brace is flushed like the
  // text before a brace.
  for (size_t i = 0; i <= line.size(); ++i) {
    if (i < line.size() && line[i] != '{' && line[i] != '}') continue;
    std::string part = Trim(std::string_view(line).substr(start, i - start));
    // Empty parts are dropped, so "{{" gives two braces with nothing between them.
    if (!part.empty()) out.push_back(std::move(part));
    if (i < line.size()) out.emplace_back(1, line[i]);
    start = i + 1;
  }
}

std::vector<std::string> Tokens(const std::string& line) {
  std::vector<std::string> tokens;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    // Trailing spaces leave start at the end of the line, and this test keeps them from adding an
    // empty token.
    if (i > start) tokens.push_back(line.substr(start, i - start));
  }
  return tokens;
}

// ---- [table] ---------------------------------------------------------------

void FillShaderValues(TIntegerHash& table) {
  // One flat table serves all keyword groups, so a word has the same value wherever it appears.
  // Deform kinds carry the prefix "def_" because "wave" is already 2 as an rgbGen kind, while the
  // wave deform is 1.
  struct Entry {
    const char* key;
    int32_t value;
  };
  // Insertion order matters: "sky" and "trans" are sort values first and are
  // replaced by their surface flags further down.
  static constexpr Entry kEntries[] = {
      // cull
      {"front", 0x404},
      {"back", 0x405},
      {"backsided", 0x405},
      {"disable", 0},
      {"none", 0},
      {"twosided", 0},
      // sort
      {"portal", 1},
      {"sky", 2},
      {"opaque", 3},
      {"banner", 6},
      {"trans", 7},
      {"underwater", 8},
      {"additive", 9},
      {"nearest", 16},
      // depth and alpha functions
      {"equal", 0x202},
      {"lequal", 0x203},
      {"gt0", 0x204},
      {"lt128", 0x201},
      {"ge128", 0x206},
      {"noalpha", 0x207},
      // tcMod kinds
      {"unused", 0},
      {"rotate", 1},
      {"scale", 2},
      {"scroll", 3},
      {"stretch", 4},
      {"transform", 5},
      {"turb", 6},
      // wave functions
      {"sin", 1},
      {"triangle", 2},
      {"square", 3},
      {"sawtooth", 4},
      {"inversesawtooth", 5},
      {"noise", 6},
      // rgbGen kinds
      {"identitylighting", 0},
      {"identity", 1},
      {"wave", 2},
      {"entity", 3},
      {"oneminusentity", 4},
      {"vertex", 5},
      {"exactvertex", 5},
      {"oneminusvertex", 6},
      {"lightingdiffuse", 7},
      // tcGen kinds
      {"environment", 1},
      {"base", 2},
      {"lightmap", 3},
      {"vector", 4},
      // blend factors
      {"gl_zero", 0},
      {"gl_one", 1},
      {"gl_src_color", 0x300},
      {"gl_one_minus_src_color", 0x301},
      {"gl_src_alpha", 0x302},
      {"gl_one_minus_src_alpha", 0x303},
      {"gl_dst_alpha", 0x304},
      {"gl_one_minus_dst_alpha", 0x305},
      {"gl_dst_color", 0x306},
      {"gl_one_minus_dst_color", 0x307},
      {"gl_src_alpha_saturate", 0x308},
      // deform kinds
      {"def_wave", 1},
      {"def_normal", 2},
      {"def_bulge", 3},
      {"def_move", 4},
      {"def_autosprite", 5},
      {"def_autosprite2", 6},
      // surface flags
      {"hint", 0x1},
      {"alphashadow", 0x2},
      {"areaportal", 0x4},
      {"clusterportal", 0x8},
      {"donotenter", 0x10},
      {"flesh", 0x20},
      {"fog", 0x40},
      {"lava", 0x80},
      {"metalsteps", 0x100},
      {"metal", 0x100},
      {"nodamage", 0x200},
      {"nodlight", 0x400},
      {"nodraw", 0x800},
      {"nodrop", 0x1000},
      {"noimpact", 0x2000},
      {"nomarks", 0x4000},
      {"nolightmap", 0x8000},
      {"nosteps", 0x10000},
      {"nonsolid", 0x20000},
      {"origin", 0x40000},
      {"playerclip", 0x80000},
      {"monsterclip", 0x80000},
      {"slick", 0x100000},
      {"slime", 0x200000},
      {"structural", 0x400000},
      {"trans", 0x800000},
      {"water", 0x1000000},
      {"detail", 0x2000000},
      {"nomipmaps", 0x4000000},
      {"sky", 0x8000000},
      // surface names worth nothing
      {"woodsteps", 0},
      {"snowsteps", 0},
      {"roofsteps", 0},
      {"gravelsteps", 0},
      {"grasssteps", 0},
      {"ladder", 0},
      {"clipmissile", 0},
      {"monsterslick", 0},
      {"monsterslicknorth", 0},
      {"monsterslickeast", 0},
      {"monsterslicksouth", 0},
      {"monsterslickwest", 0},
      {"glass", 0},
      {"carpetsteps", 0},
      {"nonopaque", 0},
  };
  for (const Entry& entry : kEntries) table.Set(entry.key, entry.value);
}

// ---- [shader] --------------------------------------------------------------

// The tokens of one keyword line and the reports of the shader being parsed.
class LineReader {
 public:
  // The tokens are in lower case, which makes keywords and values independent of case, while
  // reports quote the line as written.
  LineReader(const std::string& shaderName, std::string line, std::vector<std::string>& problems)
      : shaderName_(shaderName),
        line_(std::move(line)),
        problems_(problems),
        tokens_(Tokens(Lower(line_))) {}

  size_t Count() const { return tokens_.size(); }
  // Needs at least one token; ParseShader skips empty lines before asking for it.
  const std::string& Keyword() const { return tokens_[0]; }

  // True when tokens 1..`last` exist; otherwise the line is reported once and
  // the caller skips it.
  bool Require(const size_t last) {
    // Token 0 is the keyword, so Require(1) asks for the keyword and one value, which means two
    // tokens.
    if (tokens_.size() > last) return true;
    problems_.push_back("Shader " + shaderName_ + ": missing value in \"" + line_ + "\"");
    return false;
  }

  // Token i, or "0" when the line is shorter (values that default to 0).
  const std::string& Token(const size_t i) const {
    // Static, because the function returns a reference that must outlive the call.
    static const std::string kZero = "0";
    return i < tokens_.size() ? tokens_[i] : kZero;
  }

  // Token i as a number; one that is no number is reported and counts as 0.
  float Number(const size_t i) {
    // A missing token reads as "0", so a short line gives zeros without a report; only text that
    // is present but not a number is reported.
    const std::string& text = Token(i);
    float value = 0.0f;
    if (TryTextToNumber(text, value)) return value;
    problems_.push_back("Numerical Error: Cant convert " + text);
    return 0.0f;
  }

  // A word that is not in the table gives -1, which callers must handle before they store it in an
  // unsigned field.
  int32_t Value(const size_t i) const { return LookupValue(Token(i)); }

  // A texture name; an absurdly long one is reported and becomes "".
  std::string Path(const size_t i) const {
    const std::string& token = Token(i);
    if (token.size() <= kMaxTextureName) return Backslashed(token);
    problems_.push_back("Shader " + shaderName_ + ": a texture name of " +
                        std::to_string(token.size()) + " characters is refused");
    return "";
  }

 private:
  const std::string& shaderName_;  // outlives the reader
  std::string line_;               // as written, for reports
  std::vector<std::string>& problems_;
  // Must stay declared after line_: members are initialised in declaration order, and the tokens
  // are cut from the line that was moved there.
  std::vector<std::string> tokens_;
};

// Scales above 1 are stored as their reciprocal: 4 becomes 0.25, while 1, 0.5, 0 and negative
// values pass unchanged, so there is no division by zero.
float ReciprocalAboveOne(const float value) { return value > 1.0f ? 1.0f / value : value; }

// Reads five tokens starting at `first`. For "rgbGen wave sin 0.5 0.5 0 1", first is 2, which
// gives function 1, base 0.5, amplitude 0.5, phase 0 and frequency 1. Tokens missing at the end
// count as 0.
TWaveForm ReadWave(LineReader& line, const size_t first) {
  TWaveForm wave;
  wave.Func = static_cast<uint8_t>(line.Value(first));
  wave.Base = line.Number(first + 1);
  wave.Amplitude = line.Number(first + 2);
  wave.Phase = line.Number(first + 3);
  wave.Frequency = line.Number(first + 4);
  return wave;
}

void ParseDeform(TShader& shader, LineReader& line) {
  if (!line.Require(1)) return;
  TDeform deform;
  deform.Kind = static_cast<uint8_t>(LookupValue("def_" + line.Token(1)));
  size_t count = 0;
  // The default matches no index, so kinds without a wave function read all their values as plain
  // numbers.
  size_t functionAt = SIZE_MAX;  // index into Values of the wave function
  switch (deform.Kind) {
    case 1:
      // "deformVertexes wave 100 sin 0 3 0 0.5" fills Values with 100, 1, 0, 3, 0, 0.5. The
      // function name at index 1 goes through the table instead of being read as a number.
      count = 6, functionAt = 1;
      break;  // wave
    case 2:
      count = 5, functionAt = 1;
      break;  // normal
    case 3:
      count = 3;
      break;  // bulge
    case 4:
      count = 8, functionAt = 3;
      break;  // move
    case 5:
    case 6:
      // Sprites are drawn from both sides, the same value that "cull none" gives. A cull line
      // further down in the script still replaces it.
      shader.Cull = 0;
      break;  // autosprite, autosprite2
    default:
      break;
  }
  // Values begin at token 2. A short line sets only what it has, and the test keeps the unsigned
  // subtraction from wrapping when there are no values.
  count = std::min(count, line.Count() > 2 ? line.Count() - 2 : 0);
  for (size_t i = 0; i < count; ++i)
    deform.Values[i] = i == functionAt ? static_cast<float>(line.Value(2 + i)) : line.Number(2 + i);
  shader.Deforms.push_back(deform);
}

void ParseShaderKeyword(TShader& shader, LineReader& line) {
  const std::string& keyword = line.Keyword();
  if (keyword == "surfaceparm") {
    if (line.Count() < 2) return;  // nothing to add; not worth a report
    const std::string& name = line.Token(1);
    shader.Contents = SurfaceContents(name);
    if (name == "nonopaque") {
      shader.NonOpaque = true;
    } else {
      const int32_t value = LookupValue(name);
      // An unknown name gives -1, which as an unsigned number would change every flag bit, so it
      // is left out.
      if (value != -1) shader.SurfaceFlags += static_cast<uint32_t>(value);
    }
  } else if (keyword == "cull") {
    if (line.Require(1)) shader.Cull = line.Value(1);
  } else if (keyword == "portal" || (keyword == "sort" && line.Token(1) == "portal")) {
    // Two spellings lead here, "portal" on its own and "sort portal". Other sort values are not
    // stored by this function.
    shader.Portal = true;
  } else if (keyword == "skyparms") {
    if (!line.Require(1)) return;
    shader.Sky = true;
    const std::string& farBox = line.Token(1);
    const bool digitsOnly =
        std::all_of(farBox.begin(), farBox.end(), [](char c) { return c >= '0' && c <= '9'; });
    // "-", "full" or a bare number such as "512" names no box images, so the sky becomes type 1
    // and no side names are set.
    if (farBox == "-" || farBox == "full" || digitsOnly) {
      shader.SkyType = 1;
    } else {
      shader.SkyType = 2;
      static constexpr const char* kSuffixes[6] = {"_rt", "_lf", "_ft", "_bk", "_up", "_dn"};
      // "env/sky" yields six names, from "env\sky_rt" to "env\sky_dn". The suffix order fixes
      // which index belongs to which side.
      for (size_t i = 0; i < 6; ++i) shader.SkyNames[i] = line.Path(1) + kSuffixes[i];
    }
    shader.SkyTextures = {};
    // "-" or a missing value keeps the usual height.
    if (float height = 0.0f;
        line.Count() > 2 && TryTextToNumber(line.Token(2), height) && height > 0.0f)
      shader.CloudHeight = std::min(height, 4096.0f);
  } else if (keyword == "deformvertexes") {
    ParseDeform(shader, line);
  } else if (keyword == "fogparms" || keyword == "fogvars") {
    // "( r g b ) distance": tokens 2, 3, 4 and 6.
    if (!line.Require(4)) return;
    shader.Fog = true;
    // The positions count the brackets as tokens. "fogparms ( 0.5 0.5 0.5 ) 512" has the bracket
    // at 1, the colour at 2 to 4, the closing bracket at 5 and the distance at 6, hence the
    // spacing done by WithSpacedParentheses.
    shader.FogColour = {line.Number(2), line.Number(3), line.Number(4), 1.0f};
    shader.FogDistance = line.Number(6);
  } else if (keyword == "qer_editorimage") {
    if (line.Require(1)) shader.EditorImage = line.Path(1);
  } else if (keyword == "bumpmap") {
    if (line.Require(1)) shader.BumpMap = Backslashed(ExtractBumpName(line.Token(1)));
  } else if (keyword == "specularmap") {
    if (line.Require(1)) shader.SpecularMap = line.Path(1);
  } else if (keyword == "diffusemap") {
    if (line.Require(1)) shader.DiffuseMap = line.Path(1);
  } else if (keyword == "nopicmip") {
    shader.NoPicmip = true;
  } else if (keyword == "nomipmap" || keyword == "nomipmaps") {
    shader.NoMipmap = true;
  }
}

// Replaces the names set by earlier lines and ends any animation or video, so the last image
// keyword in a stage decides what it shows.
void SetSingleName(TLayer& layer, std::string name) {
  layer.Names = {std::move(name)};
  layer.FrameCount = 1;
  layer.AnimFrequency = 0.0f;
  layer.VideoMap = false;
}

void ParseTcMod(TLayer& layer, LineReader& line) {
  if (!line.Require(1)) return;
  TLayerMod mod;
  const int32_t kind = line.Value(1);
  // An unknown kind is stored as 0, the table's "unused", so the entry still takes its place in
  // the list.
  mod.Kind = static_cast<uint8_t>(kind == -1 ? 0 : kind);
  switch (kind) {
    case 1:  // rotate
      mod.Values[0] = line.Number(2);
      break;
    case 2:  // scale
      // Returning here drops the whole entry, because it is added to the layer only at the end.
      if (!line.Require(3)) return;
      mod.Values[0] = ReciprocalAboveOne(line.Number(2));
      mod.Values[1] = ReciprocalAboveOne(line.Number(3));
      break;
    case 3:  // scroll
      mod.Values[0] = line.Number(2);
      mod.Values[1] = line.Number(3);
      break;
    case 4:  // stretch
      mod.Wave = ReadWave(line, 2);
      break;
    case 5:  // transform
      // Six numbers in tokens 2 to 7 are needed; a partial matrix is reported and dropped instead
      // of being filled up with zeros.
      if (!line.Require(7)) return;
      for (size_t i = 0; i < 6; ++i) mod.Values[i] = line.Number(2 + i);
      break;
    case 6:  // turb: token 2 (the base) is not used
      // "tcMod turb 0 0.2 0 1" sets Values 1 to 3 to 0.2, 0 and 1. Index 0 keeps its default.
      mod.Values[1] = line.Number(3);
      mod.Values[2] = line.Number(4);
      mod.Values[3] = line.Number(5);
      break;
    default:
      break;
  }
  // Entries stay in script order.
  layer.TcMods.push_back(mod);
}

void ParseBlend(TShader& shader, TLayer& layer, const bool firstStage, LineReader& line) {
  if (!line.Require(1)) return;
  // Assumed for all forms, then taken back for bump and diffuse stages, which only mark what the
  // image is for.
  layer.Blend = true;
  const std::string& a = line.Token(1);
  if (a == "bumpmap") {
    layer.BumpStage = true;
    layer.Blend = false;
  } else if (a == "diffusemap") {
    layer.DiffuseStage = true;
    layer.Blend = false;
  } else if (a == "add" || a == "gl_add") {
    layer.BlendSrc = kGlOne, layer.BlendDst = kGlOne, layer.DepthWrite = false;
  } else if (a == "filter") {
    layer.BlendSrc = kGlDstColor, layer.BlendDst = kGlZero, layer.DepthWrite = false;
  } else if (a == "blend") {
    layer.BlendSrc = kGlSrcAlpha, layer.BlendDst = kGlOneMinusSrcAlpha, layer.DepthWrite = false;
  } else if (line.Count() >= 3) {
    // Explicit factors go through the table: "gl_dst_color gl_zero" becomes 0x306 and 0. With a
    // single unrecognised word, the factors and the depth write stay as they were.
    layer.BlendSrc = static_cast<uint32_t>(line.Value(1));
    layer.BlendDst = static_cast<uint32_t>(line.Value(2));
    layer.DepthWrite = false;
  }
  if (firstStage && layer.Blend) {
    // "gl_one gl_zero" replaces what is behind: no blending at all.
    if (layer.BlendSrc == kGlOne && layer.BlendDst == kGlZero) layer.Blend = false;
    // For a first stage, "gl_one gl_zero" ends with both flags false, while "add" keeps blending
    // on and sets this one, since its destination factor is not zero.
    shader.FirstStageBlends = layer.BlendDst != kGlZero;
  }
}

void ParseStageKeyword(TShader& shader, TLayer& layer, const bool firstStage, LineReader& line) {
  const std::string& keyword = line.Keyword();
  if (keyword == "depthfunc") {
    if (!line.Require(1)) return;
    const int32_t value = line.Value(1);
    // An unknown comparison falls back to less-or-equal, since -1 is no valid depth function.
    layer.DepthFunc = value == -1 ? kGlLequal : static_cast<uint32_t>(value);
  } else if (keyword == "depthwrite") {
    // Turns depth writing back on after a blend line has turned it off. Lines apply in script
    // order, so a blend line further down would turn it off again.
    layer.DepthWrite = true;
    if (firstStage) shader.FirstStageBlends = false;
  } else if (keyword == "map") {
    if (!line.Require(1)) return;
    if (line.Token(1) == "clamp") {
      // "map clamp name" has the image one token later and ends up the same as "clampmap name".
      if (!line.Require(2)) return;
      SetSingleName(layer, line.Path(2));
      layer.Clamp = true;
    } else {
      SetSingleName(layer, line.Path(1));
    }
  } else if (keyword == "clampmap") {
    if (!line.Require(1)) return;
    SetSingleName(layer, line.Path(1));
    layer.Clamp = true;
  } else if (keyword == "animmap") {
    if (!line.Require(1)) return;
    layer.AnimFrequency = line.Number(1);
    layer.VideoMap = false;
    layer.Names.clear();
    // "animMap 10 a.tga b.tga" gives a frequency of 10 and two frames. Names beyond
    // kMaxLayerFrames are ignored, which bounds the frame count.
    for (size_t i = 2; i < line.Count() && layer.Names.size() < kMaxLayerFrames; ++i)
      layer.Names.push_back(line.Path(i));
    layer.FrameCount = static_cast<uint8_t>(layer.Names.size());
  } else if (keyword == "alphafunc") {
    if (!line.Require(1)) return;
    const int32_t value = line.Value(1);
    layer.AlphaFunc = static_cast<uint32_t>(value);
    layer.AlphaTest = true;
    layer.DepthWrite = false;
    // "gt0" compares greater than 0, so its reference is 0; "ge128" and "lt128" compare against
    // the middle of the range, 0.5.
    layer.AlphaRef = static_cast<uint32_t>(value) == kGlGreater ? 0.0f : 0.5f;
  } else if (keyword == "rotate") {  // Doom 3 form
    if (!line.Require(1)) return;
    TLayerMod mod;
    // The same kind as "tcMod rotate", so both notations produce identical entries.
    mod.Kind = 1;
    mod.Values[0] = line.Number(1);
    layer.TcMods.push_back(mod);
  } else if (keyword == "scale") {  // Doom 3 form
    if (!line.Require(2)) return;
    TLayerMod mod;
    mod.Kind = 2;
    // Goes through the same reciprocal rule as "tcMod scale", so that both forms of a scale agree.
    mod.Values[0] = ReciprocalAboveOne(line.Number(1));
    mod.Values[1] = ReciprocalAboveOne(line.Number(2));
    layer.TcMods.push_back(mod);
  } else if (keyword == "tcmod") {
    ParseTcMod(layer, line);
  } else if (keyword == "rgbgen") {
    if (!line.Require(1)) return;
    TLayerMod mod;
    mod.Kind = static_cast<uint8_t>(line.Value(1));
    // The function name is token 2, after "rgbgen" and "wave".
    if (mod.Kind == 2) mod.Wave = ReadWave(line, 2);  // wave
    if (line.Token(1) == "const" || line.Token(1) == "constant") {
      // rgbGen const ( r g b ): one colour for the stage, 0..1 per channel.
      mod.Kind = kRgbConst;
      size_t channel = 0;
      for (size_t i = 2; i < line.Count() && channel < 3; ++i) {
        std::string number = line.Token(i);
        // Brackets may stand alone or cling to a number: "(0.5" becomes 0.5 and a lone "(" becomes
        // empty and is skipped. Only real numbers use up a channel, so "( 0.5 0.25 1 )" fills the
        // three in order.
        std::erase(number, '(');
        std::erase(number, ')');
        float value = 0.0f;
        if (!number.empty() && TryTextToNumber(number, value)) mod.Values[channel++] = value;
      }
    }
    layer.RgbGens.push_back(mod);
  } else if (keyword == "alphagen") {
    // Only a fixed or waving alpha is kept; the other sources leave the
    // stage's alpha to its colour source.
    if (!line.Require(1)) return;
    if (line.Token(1) == "const" || line.Token(1) == "constant") {
      if (!line.Require(2)) return;
      // Starts from a fresh entry, so nothing of an earlier alphagen line remains; the last valid
      // one counts.
      layer.AlphaGen = {};
      layer.AlphaGen.Kind = kRgbConst;
      layer.AlphaGen.Values[0] = line.Number(2);
      layer.HasAlphaGen = true;
    } else if (line.Token(1) == "wave") {
      layer.AlphaGen = {};
      layer.AlphaGen.Kind = 2;  // wave, as rgbgen's
      layer.AlphaGen.Wave = ReadWave(line, 2);
      layer.HasAlphaGen = true;
    }
  } else if (keyword == "tcgen") {
    if (!line.Require(1)) return;
    const int32_t value = line.Value(1);
    // An unknown source becomes 0, because -1 would turn into 255 in this byte.
    layer.TcGen = static_cast<uint8_t>(value == -1 ? 0 : value);
  } else if (keyword == "hsurface") {
    if (line.Require(1) && line.Token(1) == "dynamic_texture") layer.Dynamic = true;
  } else if (keyword == "videomap") {
    if (!line.Require(1)) return;
    layer.Dynamic = true;
    SetSingleName(layer, line.Path(1));
    // Must follow SetSingleName, which clears the flag.
    layer.VideoMap = true;
  } else if (keyword == "blendfunc" || keyword == "blend") {
    ParseBlend(shader, layer, firstStage, line);
  }
  // "detail" and every other keyword have no effect.
}

// "fogparms (0.5 0.5 0.5) 512" reads like "fogparms ( 0.5 0.5 0.5 ) 512".
std::string WithSpacedParentheses(const std::string& line) {
  // Meant for fog lines alone. In "bumpmap addnormals(a,b)" the added spaces would split the
  // expression into several tokens, and ExtractBumpName would no longer see the whole of it.
  std::string out;
  for (const char c : line) {
    if (c == '(' || c == ')') {
      out += ' ', out += c, out += ' ';
    } else {
      out += c;
    }
  }
  return out;
}

bool IsFogLine(const std::string& line) {
  // Eight characters are enough for the longer keyword, and substr simply returns less for a
  // shorter line.
  const std::string lower = Lower(line.substr(0, 8));
  return lower.rfind("fogparms", 0) == 0 || lower.rfind("fogvars", 0) == 0;
}

// ---- [sources] -------------------------------------------------------------

// A line that cannot be a keyword line: one token that is a path. Seen
// inside a shader before an opening brace it is the next shader's name, and
// the shader before it lacks its closing brace.
bool LooksLikeShaderName(const std::string& line) {
  // "textures/base/wall" qualifies, while "map textures/wall" does not because of its space.
  return line.find(' ') == std::string::npos && line.find_first_of("/\\") != std::string::npos;
}

std::string JoinLines(const std::vector<std::string>& lines) {
  std::string body;
  for (size_t i = 0; i < lines.size(); ++i) {
    // The break keeps the lines apart, since ParseShader splits the body into lines once more.
    if (i > 0) body += '\r';
    body += lines[i];
  }
  return body;
}

}  // namespace

// ---- [table] ---------------------------------------------------------------

const TIntegerHash& ShaderValues() {
  static TIntegerHash table;
  // The static initialiser runs on the first call only, so the table is complete before anyone can
  // read it.
  static const bool filled = (FillShaderValues(table), true);
  (void)filled;
  return table;
}

int32_t LookupValue(std::string_view token) {
  // Text that starts with a digit is a literal number and never reaches the table. "128" gives 128
  // and "12abc" gives 12, as reading stops at the first other character; a number too large for
  // the type gives -1.
  if (!token.empty() && token[0] >= '0' && token[0] <= '9') {
    int32_t value = 0;
    const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
    return result.ec == std::errc() ? value : -1;
  }
  try {
    const TIntegerHash& table = ShaderValues();
    // Asking first keeps unknown words quiet: they return -1 and the message box below is not
    // reached for them.
    return table.Exists(token) ? table.Get(token) : -1;
  } catch (const EHashError&) {
    platform::ShowMessageBox("Error", "value " + std::string(token) + " not found in lookup list!");
    return -1;
  }
}

// Each named kind has a bit of its own; every other name gives 0.
int32_t SurfaceContents(std::string_view name) {
  const std::string lower = Lower(std::string(name));
  if (lower == "ladder") return 2;
  if (lower == "water") return 4;
  if (lower == "slime") return 8;
  if (lower == "lava") return 16;
  return 0;
}

std::string ExtractBumpName(const std::string& text) {
  if (Lower(text).find("addnormals") == std::string::npos) return text;
  const size_t open = text.find('(');
  const size_t comma = text.find(',');
  // Without a bracket followed by a comma the text is returned whole. The order test also keeps
  // the length below from wrapping.
  if (open == std::string::npos || comma == std::string::npos || comma < open) return text;
  // "addnormals(a_local.tga, heightmap(b, 4))" gives "a_local.tga", the part between the first
  // bracket and the first comma.
  return text.substr(open + 1, comma - open - 1);
}

std::string NormaliseShaderName(const std::string& name) {
  std::string result = Backslashed(name);
  // Searching for separators as well finds out whether the dot belongs to the file name.
  // "textures/wall.tga" becomes "textures\wall", but "maps.old/wall" keeps its dot, because the
  // last match is the slash.
  const size_t dot = result.find_last_of(".\\:");
  if (dot != std::string::npos && result[dot] == '.') result.resize(dot);
  return result;
}

// ---- [sources] -------------------------------------------------------------

std::vector<std::string> NormaliseScriptLines(std::string_view text) {
  // Block comments go first, as they can span lines and could not be recognised after the split.
  const std::string uncommented = WithoutBlockComments(text);
  std::vector<std::string> lines;
  for (const std::string_view raw : SplitLineViews(uncommented)) {
    const std::string line = CleanLine(raw);
    if (line.empty()) continue;
    // Doom 3 table definitions ("table sinTable { { 0, 1 } }") hold no shader.
    if (Lower(line).find("table ") != std::string::npos) continue;
    AppendBraceSplit(line, lines);
  }
  return lines;
}

std::string ScriptFileName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // Searched after the folder is cut off, so a dot in a folder name cannot shorten the result:
  // "pak.x/scripts/Base.shader" gives "base".
  const size_t dot = name.rfind('.');
  if (dot != std::string::npos) name.resize(dot);
  return Lower(name);
}

// Walks the cleaned lines with a brace depth. A line followed by "{" at depth 0 starts a new
// source, the lines inside are collected, and the brace that returns the depth to 0 stores them as
// its body. Sources are appended, so entries from earlier files stay in place.
void ParseShaderScript(std::string_view text, const std::string& fileName,
                       std::vector<TShaderSrc>& sources, std::vector<std::string>& problems) {
  const std::vector<std::string> lines = NormaliseScriptLines(text);
  int depth = 0;
  bool open = false;  // the body being collected belongs to sources.back()
  std::vector<std::string> body;

  const auto store = [&] {
    // Writes to the last source, so it must run before the next one is appended; otherwise the
    // body would land under the wrong name.
    if (open) sources.back().Body = JoinLines(body);
    open = false;
    body.clear();
  };
  const auto reportUnclosed = [&] {
    problems.push_back("Shader " + sources.back().Name + " in " + fileName +
                       ": missing closing brace");
  };

  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool brace = line == "{" || line == "}";
    const bool nextOpens = i + 1 < lines.size() && lines[i + 1] == "{";
    // Outside a shader any text before "{" is a name. Inside one it must also look like a path, so
    // that an ordinary line before a stage is not mistaken for a new shader.
    if (!brace && nextOpens && (depth == 0 || LooksLikeShaderName(line))) {
      // Reported before store() clears the open flag and while the last source is still the
      // unclosed one.
      if (depth > 0 && open) reportUnclosed();
      store();
      sources.push_back({Trim(Backslashed(line)), "", fileName});
      open = true;
      // Forgets the braces left open by the shader before; the "{" that follows brings the depth
      // to 1 as for any other shader.
      depth = 0;
      continue;
    }
    if (line == "{") {
      ++depth;
      // The outer braces are left out of the body and the inner ones kept, which is why
      // ParseShader starts at depth 1.
      if (open && depth > 1) body.push_back(line);
    } else if (line == "}") {
      if (depth == 0) continue;  // a surplus closing brace
      --depth;
      if (depth == 0)
        store();
      else if (open)
        body.push_back(line);
    } else if (open && depth > 0) {
      body.push_back(line);
    }
    // Other text outside a shader is ignored.
  }
  // A shader cut off by the end of the text is reported, but what was collected is still stored.
  if (open && depth > 0) reportUnclosed();
  store();
}

// ---- [shader] --------------------------------------------------------------

TShader ParseShader(const std::string& name, std::string_view body,
                    std::vector<std::string>& problems) {
  TShader shader;
  shader.Name = name;
  int depth = 1;  // the body has no outer braces
  for (const std::string& text : NormaliseScriptLines(body)) {
    if (text == "{") {
      // Only a brace directly inside the shader opens a stage; deeper ones just raise the depth,
      // and their lines are ignored below.
      if (++depth == 2) shader.Layers.emplace_back();
      continue;
    }
    if (text == "}") {
      if (depth > 0) --depth;
      continue;
    }
    // The reader refers to shader.Name, which lives as long as this function, and is built anew
    // for each line.
    LineReader line(shader.Name, IsFogLine(text) ? WithSpacedParentheses(text) : text, problems);
    if (line.Count() == 0) continue;
    const std::string& keyword = line.Keyword();
    // Tested before the depth is looked at, so either form sets the offset for the whole shader
    // even when it is written inside a stage.
    if ((keyword == "sort" && line.Token(1) == "decal") || keyword == "polygonoffset")
      shader.PolygonOffset = true;
    if (depth == 1) {
      ParseShaderKeyword(shader, line);
    } else if (depth == 2 && !shader.Layers.empty()) {
      // The newest layer is the open stage, and a list of one means it is the first, which decides
      // the shader's blend flag.
      ParseStageKeyword(shader, shader.Layers.back(), shader.Layers.size() == 1, line);
    }
  }
  bool trimmed = false;
  const auto cap = [&trimmed](auto& list, size_t limit) {
    if (list.size() <= limit) return;
    list.resize(limit);
    trimmed = true;
  };
  // Limits are applied after parsing, so problems in stages that are then cut have already been
  // reported. Layers are cut first, leaving only the kept ones to be trimmed.
  cap(shader.Layers, kMaxShaderStages);
  cap(shader.Deforms, kMaxStageMods);
  for (TLayer& layer : shader.Layers) {
    cap(layer.TcMods, kMaxStageMods);
    cap(layer.RgbGens, kMaxStageMods);
  }
  // One report covers all the lists, however many were cut.
  if (trimmed)
    problems.push_back("Shader " + shader.Name + ": more than " + std::to_string(kMaxShaderStages) +
                       " stages or " + std::to_string(kMaxStageMods) +
                       " deforms, tcMods or rgbGens in a stage; the rest are ignored");
  for (TLayer& layer : shader.Layers) {
    // Counts are taken last, from the trimmed lists, so that they match what is really stored.
    layer.FrameCount = static_cast<uint8_t>(layer.Names.size());
    layer.TcModCount = static_cast<int32_t>(layer.TcMods.size());
    layer.RgbGenCount = static_cast<int32_t>(layer.RgbGens.size());
  }
  shader.LayerCount = static_cast<int32_t>(shader.Layers.size());
  shader.DeformCount = static_cast<int32_t>(shader.Deforms.size());
  return shader;
}

}  // namespace vx
