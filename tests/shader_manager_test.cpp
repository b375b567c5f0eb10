// Tests of the shader scripts: the keyword table and name helpers, the
// splitting of script files into shaders, the shader and stage keywords,
// bad scripts, and the managers on a headless engine (script discovery over
// the game folders and archives, requests, loading, textures and their
// errors, the console shaders). The last test reads all of OpenArena's
// scripts and loads every shader they define.
#include "engine/materials/shader_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/console/console.h"
#include "engine/materials/shader_parser.h"
#include "engine/platform/game_fs.h"
#include "engine/platform/file_lookup.h"
#include "tests/engine_fixture.h"
#include "tests/file_fixtures.h"
#include "tests/image_fixtures.h"

namespace {

namespace stdfs = std::filesystem;

// The shader is always called "test", which is the name to expect in problem texts. A caller that
// passes no list does not care about problems, and they are thrown away.
vx::TShader Parse(const std::string& body, std::vector<std::string>* problems = nullptr) {
  std::vector<std::string> ignored;
  return vx::ParseShader("test", body, problems ? *problems : ignored);
}

// Only cuts the text into names and bodies; a body is not interpreted until Parse gets it. "file"
// is the script name that turns up in the sources and in the problem texts.
std::vector<vx::TShaderSrc> Split(const std::string& text,
                                  std::vector<std::string>* problems = nullptr) {
  std::vector<vx::TShaderSrc> sources;
  std::vector<std::string> ignored;
  vx::ParseShaderScript(text, "file", sources, problems ? *problems : ignored);
  return sources;
}

std::vector<std::string> Names(const std::vector<vx::TShaderSrc>& sources) {
  std::vector<std::string> names;
  for (const vx::TShaderSrc& source : sources) names.push_back(source.Name);
  return names;
}

// Looks for a part of a line, so a test can pin the telling words of a message without its full
// text.
bool HasProblem(const std::vector<std::string>& problems, const std::string& part) {
  return std::any_of(problems.begin(), problems.end(),
                     [&](const std::string& p) { return p.find(part) != std::string::npos; });
}

// ---- keyword table and names ------------------------------------------------------

TEST(ShaderValues, HoldsEveryGroupWithSurfaceFlagsWinningSharedKeys) {
  // One or more samples from each group of keywords. The blend and comparison entries hold
  // OpenGL's own constants, such as 0x307 for gl_one_minus_dst_color, so they can be handed to
  // OpenGL as they are.
  const std::pair<const char*, int32_t> cases[] = {
      {"front", 0x404},
      {"backsided", 0x405},
      {"twosided", 0},
      {"portal", 1},
      {"nearest", 16},
      {"gt0", 0x204},
      {"lt128", 0x201},
      {"noalpha", 0x207},
      {"unused", 0},
      {"turb", 6},
      {"inversesawtooth", 5},
      {"exactvertex", 5},
      {"lightingdiffuse", 7},
      {"vector", 4},
      {"gl_one_minus_dst_color", 0x307},
      {"gl_src_alpha_saturate", 0x308},
      {"def_autosprite2", 6},
      {"metalsteps", 0x100},
      {"monsterclip", 0x80000},
      {"nomipmaps", 0x4000000},
      {"sky", 0x8000000},
      {"trans", 0x800000},
      {"nonopaque", 0},
      {"monsterslickwest", 0},
  };
  for (const auto& [key, value] : cases) EXPECT_EQ(vx::ShaderValues().Get(key), value) << key;
}

TEST(ShaderValues, LookupReadsNumbersAndMissesAsMinusOne) {
  // A number is read from the leading digits, so "7abc" gives 7, but one too large for 32 bits
  // counts as a miss. Keywords are compared as written: the caller has to lower the case first, or
  // "LEQUAL" is not found.
  const std::pair<const char*, int32_t> cases[] = {
      {"12", 12},        {"7abc", 7},    {"99999999999", -1},
      {"lequal", 0x203}, {"LEQUAL", -1}, {"pointlight", -1},
  };
  for (const auto& [token, value] : cases) EXPECT_EQ(vx::LookupValue(token), value) << token;
}

TEST(ShaderNames, NormalisingCutsTheExtensionOfTheLastPartOnly) {
  // Slashes become backslashes and the letter case is kept. Only the last dot of the last part
  // starts an extension: "a/b.c.d" loses ".d" but keeps ".c", and the dot in the folder "base.v2"
  // is left alone.
  const std::pair<const char*, const char*> cases[] = {
      {"textures/base/wall.tga", "textures\\base\\wall"},
      {"textures\\base\\wall", "textures\\base\\wall"},
      {"TEXTURES/BASE/WALL", "TEXTURES\\BASE\\WALL"},
      {"textures/base.v2/wall", "textures\\base.v2\\wall"},
      {"c:wall", "c:wall"},
      {"a/b.c.d", "a\\b.c"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(vx::NormaliseShaderName(name), want) << name;
}

TEST(ShaderNames, BumpNamesAndSurfaceContents) {
  // Takes the first argument of addnormals, up to the comma, in any letter case. The extension
  // stays, since this is a file name and not yet a shader name.
  EXPECT_EQ(vx::ExtractBumpName("addnormals(a/b_local.tga, heightmap(c.tga, 4))"), "a/b_local.tga");
  EXPECT_EQ(vx::ExtractBumpName("AddNormals(x,y)"), "x");
  EXPECT_EQ(vx::ExtractBumpName("textures/plain_local"), "textures/plain_local");
  EXPECT_EQ(vx::ExtractBumpName("addnormals"), "addnormals");  // no brackets: kept whole
  // The names ignore case, and 0 serves for an unknown name as well as for an empty one.
  const std::pair<const char*, int32_t> contents[] = {{"ladder", 2}, {"Water", 4}, {"slime", 8},
                                                      {"LAVA", 16},  {"fog", 0},   {"", 0}};
  for (const auto& [name, code] : contents) EXPECT_EQ(vx::SurfaceContents(name), code) << name;
}

// ---- splitting scripts into shaders -----------------------------------------------

TEST(ShaderScript, NameAndBraceFormsAndLineEndingsGiveTheSameShader) {
  // The same shader in five layouts: braces on their own lines, braces beside the names, CR LF and
  // lone CR line endings, and no optional space at all. The third one also has its keywords in
  // capitals.
  const std::vector<std::string> scripts = {
      "textures/x/a\n{\n\tcull none\n\t{\n\t\tmap t.tga\n\t}\n}\n",
      "textures/x/a {\n  cull none\n  { map t.tga }\n}\n",
      "textures/x/a\r\n{\r\n\tCULL NONE\r\n\t{\r\n\t\tmap t.tga\r\n\t}\r\n}",
      "textures/x/a\r{\r\tcull none\r\t{\r\t\tmap t.tga\r\t}\r}\r",
      "textures/x/a{cull none{map t.tga}}",
  };
  for (const std::string& script : scripts) {
    const std::vector<vx::TShaderSrc> sources = Split(script);
    ASSERT_EQ(sources.size(), 1u) << script;
    // The name is normalised while splitting, so later lookups can compare names without treating
    // slashes specially.
    EXPECT_EQ(sources[0].Name, "textures\\x\\a");
    EXPECT_EQ(sources[0].FileName, "file");
    const vx::TShader shader = Parse(sources[0].Body);
    EXPECT_EQ(shader.Cull, 0) << script;
    ASSERT_EQ(shader.LayerCount, 1) << script;
    EXPECT_EQ(shader.Layers[0].Names, std::vector<std::string>{"t.tga"}) << script;
  }
}

TEST(ShaderScript, CommentsHideNamesBracesAndKeywords) {
  // Both line comment signs and the block form hide braces here. If one of the hidden braces
  // counted, the first shader would end too early or swallow the second.
  const std::string script =
      "// textures/commented\n"
      "/* textures/blocked\n{\n}\n*/\n"
      "textures/a // the name\n"
      "{\n"
      "  surfaceparm nodraw # the flag\n"
      "  /* { map hidden.tga } */ surfaceparm lava\n"
      "  //{\n"
      "  #}\n"
      "}\n"
      "//*********\n"
      "textures/b\n{\n}\n";
  const std::vector<vx::TShaderSrc> sources = Split(script);
  EXPECT_EQ(Names(sources), (std::vector<std::string>{"textures\\a", "textures\\b"}));
  const vx::TShader shader = Parse(sources.at(0).Body);
  // The values of the two surviving flags, nodraw and lava, added up. The surfaceparm behind the
  // block comment on the same line still counts.
  EXPECT_EQ(shader.SurfaceFlags, 0x800u + 0x80u);
  EXPECT_EQ(shader.Contents, 16);
  EXPECT_EQ(shader.LayerCount, 0);
}

TEST(ShaderScript, UnbalancedBracesKeepTheRestOfTheFile) {
  // One text with each kind of imbalance in turn, so that a mistake in one shader shows up as a
  // wrong body or a lost name in a later one.
  std::vector<std::string> problems;
  const std::vector<vx::TShaderSrc> sources = Split(
      "textures/a\n{\n surfaceparm lava\n}\n}\n}\n"  // two surplus closing braces
      "{\n surfaceparm water\n}\n"                   // a block without a name
      "textures/b\n{\n {\n  map b.tga\n }\n"         // b lacks its closing brace
      "textures/c\n{\n surfaceparm slime\n}\n"
      "textures/d\n{\n {\n  map d.tga\n",  // d ends with the file
      &problems);
  // An assertion rather than an expectation, because the lines below index the sources by
  // position.
  ASSERT_EQ(Names(sources),
            (std::vector<std::string>{"textures\\a", "textures\\b", "textures\\c", "textures\\d"}));
  EXPECT_EQ(Parse(sources[0].Body).Contents, 16);  // not replaced by the unnamed block
  EXPECT_EQ(Parse(sources[1].Body).Layers.at(0).Names, std::vector<std::string>{"b.tga"});
  // The missing brace of b costs c nothing: b ends where c's header begins, so c still has a body
  // of its own.
  EXPECT_EQ(Parse(sources[2].Body).Contents, 8);
  EXPECT_EQ(Parse(sources[3].Body).Layers.at(0).Names, std::vector<std::string>{"d.tga"});
  // Only the shaders that never closed are named. The body read so far is kept in both cases, as
  // the stage checks above show.
  EXPECT_TRUE(HasProblem(problems, "Shader textures\\b in file: missing closing brace"));
  EXPECT_TRUE(HasProblem(problems, "Shader textures\\d in file: missing closing brace"));
}

TEST(ShaderScript, DoomTablesAndStrayTextAreSkipped) {
  // The table has nested braces of its own, which have to be skipped as a unit; otherwise its
  // inner brace would open a shader.
  const std::vector<vx::TShaderSrc> sources = Split(
      "table sinTable { { 0, 1, 0, -1 } }\nstray words\nmaterials/m\n{\n diffusemap x.tga\n}\n");
  ASSERT_EQ(Names(sources), std::vector<std::string>{"materials\\m"});
  EXPECT_EQ(Parse(sources[0].Body).DiffuseMap, "x.tga");
}

// ---- shader keywords ---------------------------------------------------------------

TEST(ShaderKeywords, ShaderLevelKeywords) {
  // Each case pairs a shader body with a function that looks only at the fields this body should
  // set.
  struct Case {
    const char* body;
    std::function<void(const vx::TShader&)> check;
  };
  const Case cases[] = {
      {"surfaceparm nodraw\nsurfaceparm nodraw\nsurfaceparm pointlight",
       [](const vx::TShader& s) { EXPECT_EQ(s.SurfaceFlags, 0x1000u); }},
      {"surfaceparm water\nsurfaceparm trans",
       [](const vx::TShader& s) {
         // Flag values are added up. In the case before, nodraw given twice makes 0x800 + 0x800 =
         // 0x1000, while pointlight is not in the table and adds nothing.
         EXPECT_EQ(s.SurfaceFlags, 0x1000000u + 0x800000u);
         EXPECT_EQ(s.Contents, 0);  // the last surfaceparm decides
       }},
      {"surfaceparm nonopaque\nsurfaceparm ladder",
       [](const vx::TShader& s) {
         // nonopaque has its own field because its table value is 0 and would leave no trace in
         // the flags. ladder works the same way through the contents code.
         EXPECT_TRUE(s.NonOpaque);
         EXPECT_EQ(s.Contents, 2);
         EXPECT_EQ(s.SurfaceFlags, 0u);
       }},
      {"cull back", [](const vx::TShader& s) { EXPECT_EQ(s.Cull, 0x405); }},
      {"cull twosided", [](const vx::TShader& s) { EXPECT_EQ(s.Cull, 0); }},
      {"sort sky", [](const vx::TShader& s) { EXPECT_FALSE(s.PolygonOffset); }},
      {"sort decal", [](const vx::TShader& s) { EXPECT_TRUE(s.PolygonOffset); }},
      {"{\npolygonoffset\n}", [](const vx::TShader& s) { EXPECT_TRUE(s.PolygonOffset); }},
      {"skyparms env/space1 512 -",
       [](const vx::TShader& s) {
         // A first word that names a sky box gives type 2. The cases below give type 1 for "-",
         // for "full", and for a lone number.
         EXPECT_TRUE(s.Sky);
         EXPECT_EQ(s.SkyType, 2);
         // The six side names are built from the base name with a suffix each, starting with _rt
         // and ending with _dn.
         EXPECT_EQ(s.SkyNames[0], "env\\space1_rt");
         EXPECT_EQ(s.SkyNames[5], "env\\space1_dn");
       }},
      {"skyparms - 512 -", [](const vx::TShader& s) { EXPECT_EQ(s.SkyType, 1); }},
      {"skyparms full 512 -", [](const vx::TShader& s) { EXPECT_EQ(s.SkyType, 1); }},
      {"skyparms 256", [](const vx::TShader& s) { EXPECT_EQ(s.SkyType, 1); }},
      {"fogparms ( 0.5 0.25 0.125 ) 512",
       [](const vx::TShader& s) {
         // The brackets may stand apart from the numbers, as here, or touch them, as in the
         // fogvars case. The fourth colour value is not in the script and is set to 1.
         EXPECT_TRUE(s.Fog);
         EXPECT_EQ(s.FogColour, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 1.0f}));
         EXPECT_EQ(s.FogDistance, 512.0f);
       }},
      {"fogvars (0.5 0.25 0.125)",
       [](const vx::TShader& s) {
         EXPECT_EQ(s.FogColour, (std::array<float, 4>{0.5f, 0.25f, 0.125f, 1.0f}));
         // fogvars carries a colour only, so the distance stays 0.
         EXPECT_EQ(s.FogDistance, 0.0f);
       }},
      {"deformVertexes wave 100 sin 1 2 3 4",
       [](const vx::TShader& s) {
         ASSERT_EQ(s.DeformCount, 1);
         EXPECT_EQ(s.Deforms[0].Kind, 1);
         // The second value is the code of the wave function, 1 for sin, put between the leading
         // number and the four wave numbers. Unused places stay 0.
         EXPECT_EQ(s.Deforms[0].Values, (std::array<float, 8>{100, 1, 1, 2, 3, 4, 0, 0}));
       }},
      {"deformvertexes normal 0.5 square 1 2 3\ndeformvertexes bulge 3 2 1 9",
       [](const vx::TShader& s) {
         ASSERT_EQ(s.DeformCount, 2);
         // Same layout with square as code 3, and the wave's missing fourth number reads as 0.
         EXPECT_EQ(s.Deforms[0].Values, (std::array<float, 8>{0.5f, 3, 1, 2, 3, 0, 0, 0}));
         EXPECT_EQ(s.Deforms[1].Kind, 3);
         // bulge takes three numbers, so the 9 that follows is dropped.
         EXPECT_EQ(s.Deforms[1].Values, (std::array<float, 8>{3, 2, 1, 0, 0, 0, 0, 0}));
       }},
      {"deformvertexes move 0 0 3 sawtooth 0 1 0 0.5",
       [](const vx::TShader& s) {
         // The three numbers of the direction come first, then sawtooth as 4, then four wave
         // numbers, which together fill all eight places.
         EXPECT_EQ(s.Deforms.at(0).Values, (std::array<float, 8>{0, 0, 3, 4, 0, 1, 0, 0.5f}));
       }},
      {"deformvertexes autosprite",
       [](const vx::TShader& s) {
         // A sprite deform also switches culling off, although the script has no cull line.
         EXPECT_EQ(s.Cull, 0);
         EXPECT_EQ(s.Deforms.at(0).Kind, 5);
       }},
      {"deformvertexes projectionshadow",
       [](const vx::TShader& s) { EXPECT_EQ(s.Deforms.at(0).Kind, 255); }},
      {"qer_editorimage Textures/A/B.tga\nnopicmip\nnomipmaps",
       [](const vx::TShader& s) {
         // Image names are lowered in case and get backslashes but keep their extension, unlike
         // shader names, which lose the extension and keep their case.
         EXPECT_EQ(s.EditorImage, "textures\\a\\b.tga");
         EXPECT_TRUE(s.NoPicmip);
         EXPECT_TRUE(s.NoMipmap);
       }},
      {"bumpmap addnormals(t/b_local.tga, heightmap(t/b_h.tga, 4))\nspecularmap t/s\ndiffusemap "
       "t/d",
       [](const vx::TShader& s) {
         // The bump map is the first argument of addnormals; the height map beside it is not used
         // for the name.
         EXPECT_EQ(s.BumpMap, "t\\b_local.tga");
         EXPECT_EQ(s.SpecularMap, "t\\s");
         EXPECT_EQ(s.DiffuseMap, "t\\d");
       }},
  };
  for (const Case& c : cases) {
    // The functions' own expectations print no script text, so the trace is what tells which case
    // failed.
    SCOPED_TRACE(c.body);
    c.check(Parse(c.body));
  }
}

// ---- stage keywords ---------------------------------------------------------------

TEST(ShaderKeywords, StageKeywords) {
  // The function gets the shader as well as the stage, because some stage keywords also change a
  // field of the whole shader.
  struct Case {
    const char* stage;
    std::function<void(const vx::TLayer&, const vx::TShader&)> check;
  };
  const Case cases[] = {
      {"map $lightmap",
       [](const vx::TLayer& l, const vx::TShader&) {
         // Names with a dollar sign are kept as written and count as a frame like a file name
         // does.
         EXPECT_EQ(l.Names, std::vector<std::string>{"$lightmap"});
         EXPECT_EQ(l.FrameCount, 1);
       }},
      {"map clamp Models/Skin.tga",
       [](const vx::TLayer& l, const vx::TShader&) {
         // "map clamp" followed by a name has the same effect as clampmap: the word clamp is an
         // option here, not the name.
         EXPECT_EQ(l.Names, std::vector<std::string>{"models\\skin.tga"});
         EXPECT_TRUE(l.Clamp);
       }},
      {"clampmap gfx/a",
       [](const vx::TLayer& l, const vx::TShader&) {
         EXPECT_EQ(l.Names, std::vector<std::string>{"gfx\\a"});
         EXPECT_TRUE(l.Clamp);
       }},
      {"animmap 8 a b c d e f g h i j",
       [](const vx::TLayer& l, const vx::TShader&) {
         EXPECT_EQ(l.AnimFrequency, 8.0f);
         // Ten names are given but a stage holds at most eight frames, so "i" and "j" are dropped
         // and "h" is the last one.
         EXPECT_EQ(l.FrameCount, 8);
         EXPECT_EQ(l.Names.back(), "h");
       }},
      {"animmap 2 a b\nmap c",
       [](const vx::TLayer& l, const vx::TShader&) {
         // A later map line replaces the whole animation: the frequency goes back to 0 and the old
         // frame names are gone.
         EXPECT_EQ(l.AnimFrequency, 0.0f);
         EXPECT_EQ(l.Names, std::vector<std::string>{"c"});
       }},
      {"videomap video/intro.roq",
       [](const vx::TLayer& l, const vx::TShader&) {
         EXPECT_TRUE(l.Dynamic);
         EXPECT_EQ(l.Names, std::vector<std::string>{"video\\intro.roq"});
       }},
      {"hsurface dynamic_texture",
       [](const vx::TLayer& l, const vx::TShader&) { EXPECT_TRUE(l.Dynamic); }},
      {"depthfunc equal",
       [](const vx::TLayer& l, const vx::TShader&) { EXPECT_EQ(l.DepthFunc, 0x202u); }},
      {"depthfunc sideways",
       [](const vx::TLayer& l, const vx::TShader&) { EXPECT_EQ(l.DepthFunc, 0x203u); }},
      {"alphafunc GT0",
       [](const vx::TLayer& l, const vx::TShader&) {
         // Besides choosing the comparison, alphafunc turns the alpha test on and depth writing
         // off. GT0 compares with 0, and ge128 in the next case compares with 0.5.
         EXPECT_EQ(l.AlphaFunc, 0x204u);
         EXPECT_TRUE(l.AlphaTest);
         EXPECT_FALSE(l.DepthWrite);
         EXPECT_EQ(l.AlphaRef, 0.0f);
       }},
      {"alphafunc ge128",
       [](const vx::TLayer& l, const vx::TShader&) { EXPECT_EQ(l.AlphaRef, 0.5f); }},
      {"tcmod scale 2 0.5\ntcmod scroll 0.5\ntcmod rotate 30\ntcmod transform 1 2 3 4 5 6\ntcmod "
       "bogus 1",
       [](const vx::TLayer& l, const vx::TShader&) {
         // Five lines make five entries, because even the unknown "bogus" is stored, with kind 0.
         ASSERT_EQ(l.TcModCount, 5);
         EXPECT_EQ(l.TcMods[0].Kind, 2);
         // The scale is stored changed: the 2 becomes 1/2, while the 0.5 beside it stays 0.5. The
         // bare "scale 4 0.25" further down gives 0.25 twice in the same way.
         EXPECT_EQ(l.TcMods[0].Values[0], 0.5f);
         EXPECT_EQ(l.TcMods[0].Values[1], 0.5f);
         EXPECT_EQ(l.TcMods[1].Kind, 3);
         EXPECT_EQ(l.TcMods[1].Values[0], 0.5f);
         // scroll accepts a single number; the second then counts as 0.
         EXPECT_EQ(l.TcMods[1].Values[1], 0.0f);
         EXPECT_EQ(l.TcMods[2].Values[0], 30.0f);
         EXPECT_EQ(l.TcMods[3].Values, (std::array<float, 6>{1, 2, 3, 4, 5, 6}));
         EXPECT_EQ(l.TcMods[4].Kind, 0);
       }},
      {"tcmod stretch triangle 0.8 0.2 0.1 2\ntcmod turb 9 0.25 0.5 3",
       [](const vx::TLayer& l, const vx::TShader&) {
         ASSERT_EQ(l.TcModCount, 2);
         EXPECT_EQ(l.TcMods[0].Kind, 4);
         // triangle is wave code 2. The four numbers after it fill the wave in script order, from
         // the base 0.8 to the frequency 2.
         EXPECT_EQ(l.TcMods[0].Wave.Func, 2);
         EXPECT_EQ(l.TcMods[0].Wave.Base, 0.8f);
         EXPECT_EQ(l.TcMods[0].Wave.Frequency, 2.0f);
         // The first number of turb is not kept: its place holds 0 instead of 9, and the other
         // three follow in places 1 to 3.
         EXPECT_EQ(l.TcMods[1].Values, (std::array<float, 6>{0, 0.25f, 0.5f, 3, 0, 0}));
       }},
      {"rotate 15\nscale 4 0.25",
       [](const vx::TLayer& l, const vx::TShader&) {
         // rotate and scale written without tcmod end up in the same list and in script order.
         ASSERT_EQ(l.TcModCount, 2);
         EXPECT_EQ(l.TcMods[0].Kind, 1);
         EXPECT_EQ(l.TcMods[0].Values[0], 15.0f);
         EXPECT_EQ(l.TcMods[1].Values[0], 0.25f);
         EXPECT_EQ(l.TcMods[1].Values[1], 0.25f);
       }},
      {"rgbgen wave inversesawtooth 0 1 0.5 2\nrgbGen Vertex\nrgbgen nosuchgen\n"
       "rgbgen const ( 1 0.5 0 )",
       [](const vx::TLayer& l, const vx::TShader&) {
         // Every rgbgen line adds an entry rather than replacing the one before, so the four lines
         // can be checked by their position.
         ASSERT_EQ(l.RgbGenCount, 4);
         EXPECT_EQ(l.RgbGens[3].Kind, vx::kRgbConst);
         EXPECT_EQ(l.RgbGens[3].Values[0], 1.0f);
         EXPECT_EQ(l.RgbGens[3].Values[1], 0.5f);
         EXPECT_EQ(l.RgbGens[3].Values[2], 0.0f);
         EXPECT_EQ(l.RgbGens[0].Kind, 2);
         EXPECT_EQ(l.RgbGens[0].Wave.Func, 5);
         EXPECT_EQ(l.RgbGens[0].Wave.Phase, 0.5f);
         EXPECT_EQ(l.RgbGens[1].Kind, 5);
         EXPECT_EQ(l.RgbGens[2].Kind, 255);  // unknown kinds keep the low byte of -1
       }},
      {"alphagen wave inversesawtooth 0.5 0 0 1",
       [](const vx::TLayer& l, const vx::TShader&) {
         // A stage has one alpha source, kept apart from the list of colour sources, which stays
         // empty here.
         ASSERT_TRUE(l.HasAlphaGen);
         EXPECT_EQ(l.AlphaGen.Kind, 2);
         EXPECT_EQ(l.AlphaGen.Wave.Func, 5);
         EXPECT_EQ(l.AlphaGen.Wave.Base, 0.5f);
         EXPECT_EQ(l.AlphaGen.Wave.Amplitude, 0.0f);
         EXPECT_EQ(l.RgbGenCount, 0);
       }},
      {"alphaGen const 0.25",
       [](const vx::TLayer& l, const vx::TShader&) {
         ASSERT_TRUE(l.HasAlphaGen);
         EXPECT_EQ(l.AlphaGen.Kind, vx::kRgbConst);
         EXPECT_EQ(l.AlphaGen.Values[0], 0.25f);
       }},
      {"alphagen vertex\nalphagen lightingspecular",
       [](const vx::TLayer& l, const vx::TShader&) {
         EXPECT_FALSE(l.HasAlphaGen);  // left to the colour source
       }},
      {"tcgen environment", [](const vx::TLayer& l, const vx::TShader&) { EXPECT_EQ(l.TcGen, 1); }},
      {"tcgen sphere", [](const vx::TLayer& l, const vx::TShader&) { EXPECT_EQ(l.TcGen, 0); }},
      {"blendfunc gl_one gl_zero",
       [](const vx::TLayer& l, const vx::TShader& s) {
         // One and zero simply replace what is on the screen, so blending is left off and the
         // stage counts as opaque.
         EXPECT_FALSE(l.Blend);
         EXPECT_FALSE(s.FirstStageBlends);
       }},
      {"blendfunc add",
       [](const vx::TLayer& l, const vx::TShader& s) {
         // "add" is short for one and one. Blending also switches depth writing off, and since
         // this is the first stage the whole shader is marked as blending.
         EXPECT_TRUE(l.Blend);
         EXPECT_EQ(l.BlendSrc, 1u);
         EXPECT_EQ(l.BlendDst, 1u);
         EXPECT_FALSE(l.DepthWrite);
         EXPECT_TRUE(s.FirstStageBlends);
       }},
      {"blendfunc add\ndepthwrite",
       [](const vx::TLayer& l, const vx::TShader& s) {
         // An explicit depthwrite after the blend brings depth writing back, and the shader then
         // no longer counts as blending.
         EXPECT_TRUE(l.DepthWrite);
         EXPECT_FALSE(s.FirstStageBlends);
       }},
      {"blendFunc GL_DST_COLOR GL_ONE_MINUS_DST_ALPHA",
       [](const vx::TLayer& l, const vx::TShader& s) {
         // The long names are accepted in capitals and give OpenGL's own numbers.
         EXPECT_EQ(l.BlendSrc, 0x306u);
         EXPECT_EQ(l.BlendDst, 0x305u);
         EXPECT_TRUE(s.FirstStageBlends);
       }},
      {"blendfunc filter",
       [](const vx::TLayer& l, const vx::TShader& s) {
         EXPECT_EQ(l.BlendSrc, 0x306u);
         EXPECT_EQ(l.BlendDst, 0u);
         // "filter" is destination colour and zero. It does not mark the shader as blending,
         // whereas the same source factor with another destination does in the case before.
         EXPECT_FALSE(s.FirstStageBlends);
       }},
      {"blend blend",
       [](const vx::TLayer& l, const vx::TShader&) {
         // Source alpha and one minus source alpha, OpenGL's 0x302 and 0x303.
         EXPECT_TRUE(l.Blend);
         EXPECT_EQ(l.BlendSrc, 0x302u);
         EXPECT_EQ(l.BlendDst, 0x303u);
       }},
      {"blend bumpmap\nmap t/b_local",
       [](const vx::TLayer& l, const vx::TShader&) {
         // Here the word after blend gives the stage a role instead of blend factors, so blending
         // stays off.
         EXPECT_TRUE(l.BumpStage);
         EXPECT_FALSE(l.Blend);
       }},
      {"blend diffusemap",
       [](const vx::TLayer& l, const vx::TShader&) {
         EXPECT_TRUE(l.DiffuseStage);
         EXPECT_FALSE(l.Blend);
       }},
      {"detail\nalphagen lightingspecular\nq3map_foo 1",
       [](const vx::TLayer& l, const vx::TShader&) {
         // A stage built without any script gives the defaults to compare with, so the test shows
         // that these three lines change nothing.
         const vx::TLayer fresh;
         EXPECT_EQ(l.Blend, fresh.Blend);
         EXPECT_EQ(l.DepthWrite, fresh.DepthWrite);
         EXPECT_EQ(l.AlphaFunc, 0x207u);
         EXPECT_EQ(l.AlphaRef, 1.0f);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stage);
    // Wraps the keywords in braces, so each case is a shader with exactly one stage.
    const vx::TShader shader = Parse(std::string("{\n") + c.stage + "\n}");
    // Stops the test if the stage is missing, since the next line takes the first one without a
    // check.
    ASSERT_EQ(shader.LayerCount, 1);
    c.check(shader.Layers[0], shader);
  }
}

TEST(ShaderKeywords, StagesKeepScriptOrderAndDeeperBlocksHaveNoEffect) {
  // The second stage contains a deeper block with a map and a cull line. Neither may reach the
  // stage or the shader, and the tcgen after it must still belong to the second stage.
  const vx::TShader shader = Parse(
      "{\n map first\n blendfunc gl_one gl_zero\n}\n"
      "cull none\n"
      "{\n map second\n blendfunc filter\n {\n  map deeper\n  cull back\n }\n tcgen lightmap\n}\n"
      "{ map third }\n");
  ASSERT_EQ(shader.LayerCount, 3);
  EXPECT_EQ(shader.Layers[0].Names[0], "first");
  EXPECT_EQ(shader.Layers[1].Names[0], "second");
  EXPECT_EQ(shader.Layers[1].TcGen, 3);  // after the deeper block closed
  EXPECT_EQ(shader.Layers[2].Names[0], "third");
  EXPECT_EQ(shader.Cull, 0);
  EXPECT_FALSE(shader.FirstStageBlends);  // only the first stage decides
}

TEST(ShaderKeywords, MissingValuesSkipOnlyTheirLine) {
  std::vector<std::string> problems;
  // Nearly every keyword without its values, followed by a few good lines. The good ones prove
  // that a bad line loses only itself and not the rest of its stage.
  const vx::TShader shader = Parse(
      "cull\nskyparms\nfogparms ( 1\nqer_editorimage\ndeformvertexes\nsurfaceparm\nsurfaceparm "
      "lava\n"
      "{\n map\n map clamp\n animmap\n tcmod scale 2\n tcmod transform 1 2 3\n tcmod\n rgbgen\n "
      "blendfunc\n"
      " alphafunc\n depthfunc\n tcgen\n videomap\n scale 2\n rotate\n map kept.tga\n tcmod scroll\n"
      " rgbgen wave sin\n}\n",
      &problems);
  // A bare cull leaves the value of "front", 0x404, which a shader has from the start.
  EXPECT_EQ(shader.Cull, 0x404);
  EXPECT_FALSE(shader.Sky);
  EXPECT_FALSE(shader.Fog);
  EXPECT_EQ(shader.DeformCount, 0);
  EXPECT_EQ(shader.Contents, 16);
  ASSERT_EQ(shader.LayerCount, 1);
  const vx::TLayer& layer = shader.Layers[0];
  // The two empty map lines before it left no name behind, neither an empty one nor "clamp".
  EXPECT_EQ(layer.Names, std::vector<std::string>{"kept.tga"});
  EXPECT_FALSE(layer.Blend);
  EXPECT_FALSE(layer.AlphaTest);
  ASSERT_EQ(layer.TcModCount, 1);  // the scroll, whose values default to 0
  EXPECT_EQ(layer.TcMods[0].Kind, 3);
  ASSERT_EQ(layer.RgbGenCount, 1);  // the wave, whose numbers default to 0
  EXPECT_EQ(layer.RgbGens[0].Wave.Func, 1);
  const auto missing = std::count_if(problems.begin(), problems.end(), [](const std::string& p) {
    return p.find("missing value") != std::string::npos;
  });
  EXPECT_EQ(missing, 19);
  // The message quotes the whole line, so whoever wrote the script can find it.
  EXPECT_TRUE(HasProblem(problems, "Shader test: missing value in \"tcmod transform 1 2 3\""));
}

TEST(ShaderKeywords, HostileListsAreCappedAndAbsurdNamesRefused) {
  std::string body;
  // A thousand stages with valid content, so only the limit on their number can reduce them.
  for (int i = 0; i < 1000; ++i) body += "{\nmap textures/a\ntcmod scroll 1 1\n}\n";
  body += "{\nmap " + std::string(100000, 'x') + "\n";
  for (int i = 0; i < 100; ++i) body += "rgbgen identity\n";
  body += "}\n";
  std::vector<std::string> problems;
  const vx::TShader shader = Parse(body, &problems);
  EXPECT_EQ(shader.Layers.size(), vx::kMaxShaderStages);
  EXPECT_EQ(shader.LayerCount, static_cast<int32_t>(vx::kMaxShaderStages));
  // Trimming keeps the stages from the front, so the first one is unharmed.
  EXPECT_EQ(shader.Layers[0].Names, (std::vector<std::string>{"textures\\a"}));
  // One report for the name, one for the trimming.
  ASSERT_EQ(problems.size(), 2u);
  EXPECT_NE(problems[1].find("the rest are ignored"), std::string::npos);

  std::vector<std::string> nameProblems;
  // The huge name once more, in a shader small enough that nothing is trimmed; its single problem
  // has to be about the name. The line of 800 blanks must cause no report.
  const vx::TShader named =
      Parse("{\nmap " + std::string(100000, 'x') + "\n" + std::string(40 * 20, ' ') + "\n}\n",
            &nameProblems);
  ASSERT_EQ(named.Layers.size(), 1u);
  // The refused name becomes an empty one and the stage stays, so the numbering of later stages
  // would not shift.
  EXPECT_EQ(named.Layers[0].Names, (std::vector<std::string>{""}));
  ASSERT_EQ(nameProblems.size(), 1u);
  EXPECT_NE(nameProblems[0].find("100000 characters is refused"), std::string::npos);
}

TEST(ShaderKeywords, NonNumbersCountAsZeroAndAreReported) {
  std::vector<std::string> problems;
  const vx::TShader shader =
      Parse("fogparms ( red 0.5 0.5 ) far\n{\n tcmod rotate fast\n}", &problems);
  // Only the unreadable number turns into 0; its neighbour keeps its 0.5.
  EXPECT_EQ(shader.FogColour[0], 0.0f);
  EXPECT_EQ(shader.FogColour[1], 0.5f);
  EXPECT_EQ(shader.FogDistance, 0.0f);
  EXPECT_EQ(shader.Layers.at(0).TcMods.at(0).Values[0], 0.0f);
  // The whole list is compared, which also shows that each bad word is reported once, in reading
  // order, and nothing else is.
  EXPECT_EQ(problems, (std::vector<std::string>{"Numerical Error: Cant convert red",
                                                "Numerical Error: Cant convert far",
                                                "Numerical Error: Cant convert fast"}));
}

// ---- managers on a headless engine -----------------------------------------------------

using filetest::WriteArchive;

// Tests that need real files and a running engine. The usual order is to write the files, start
// the engine, make a manager and request names before loading, because a manager collects its
// scripts when it is built and loads only what was requested.
class ShaderManagers : public vxtest::EngineTest {
 protected:
  // The settings are written before the start. A failed assertion leaves only this helper, not the
  // test that called it.
  void StartEngine(const std::vector<std::string>& arguments = {}) {
    WriteSettings();
    ASSERT_TRUE(Start(arguments));
  }

  // A manager for the current game folders over the files written so far.
  std::unique_ptr<vx::TShaderManager> NewManager() const {
    // The file system caches what it has found, so files written since then would stay unknown to
    // the manager without this reset.
    vx::fs::ResetCache();
    return std::make_unique<vx::TShaderManager>(vx::BaseFolder() + "/" + vx::GameFolderName());
  }

  // The picture's content does not matter to the tests; it only has to be a valid TGA file, so
  // that loading gives a texture other than 0.
  void WriteTexture(const std::string& relative) const {
    const imgtest::Bytes bytes = imgtest::MakeTGA(imgtest::TGASpec{}, imgtest::Pattern);
    WriteFile(relative, std::string(bytes.begin(), bytes.end()));
  }

  // The managers go first, while the engine they loaded their textures with is still there.
  void TearDown() override {
    vx::ReleaseShaderManagers();
    EngineTest::TearDown();
  }
};

TEST_F(ShaderManagers, ScriptsComeFromEveryGameFolderAndArchiveFirstNameWins) {
  // This makes mod build on Base2, so the folders are searched in the order mod, Base2, Main, and
  // the root folder last.
  WriteFile("mod/liblist.gam", "[Main]\nGame=Mod\nBased=Base2\n");
  WriteFile("mod/scripts/common.shader", "shared\n{\n}\nmodonly\n{\n}\n");
  WriteFile("Base2/shaders/b.shader", "shared\n{\n surfaceparm lava\n}\nbased\n{\n}\n");
  // Has the same file name as mod's script, so the whole file is passed over and its shader
  // "mainhidden" does not exist.
  WriteFile("Main/scripts/common.shader", "mainhidden\n{\n}\n");
  // Two files that must not be found: this one has the wrong extension, and the next lies in a
  // subfolder, which is not searched.
  WriteFile("Main/scripts/notes.txt", "notascript\n{\n}\n");
  WriteFile("Main/scripts/sub/deep.shader", "deep\n{\n}\n");
  WriteFile("Main/materials/m.mtr", "mtrshader\n{\n}\n");
  // The second entry differs from mod's common.shader only in letter case and is hidden all the
  // same.
  WriteArchive(base / "Main" / "pak0.pk3", {{"scripts/packed.shader", "packed\n{\n}\n"},
                                            {"scripts/COMMON.shader", "packhidden\n{\n}\n"}});
  WriteFile("scripts/root.shader", "rootshader\n{\n}\n");
  StartEngine({"-game", "mod"});

  const auto manager = NewManager();
  std::vector<std::string> files;
  for (const std::string& path : manager->ShaderFiles())
    files.push_back(stdfs::path(path).filename().string());
  // Main's loose files come before its archives' entries.
  EXPECT_EQ(files, (std::vector<std::string>{"common.shader", "b.shader", "m.mtr", "packed.shader",
                                             "root.shader"}));
  EXPECT_EQ(manager->ShaderFiles()[0], vx::BaseFolder() + "/mod/scripts/common.shader");

  // "SHARED" checks that shader names ignore case when they are looked up.
  for (const char* name : {"modonly", "based", "packed", "mtrshader", "rootshader", "SHARED"})
    EXPECT_GE(manager->FindShaderSource(name), 0) << name;
  for (const char* name : {"mainhidden", "packhidden", "notascript", "deep"})
    EXPECT_EQ(manager->FindShaderSource(name), -1) << name;
  // The game folder's definition comes first and wins over Base2's.
  const int32_t sharedIndex = manager->FindShaderSource("shared");
  ASSERT_GE(sharedIndex, 0);
  const vx::TShaderSrc& shared = manager->Sources()[static_cast<size_t>(sharedIndex)];
  EXPECT_EQ(shared.FileName, "common");
  // The empty body is mod's version; Base2's would contain the lava line.
  EXPECT_EQ(shared.Body, "");
}

// A patch archive (later by name) replaces a shader that an earlier
// archive defines in a file of another name, as OpenArena's pak6-patch088
// does for pak0; a loose script beats both, and one archive's own files keep
// their name order.
TEST_F(ShaderManagers, ALaterArchivesDefinitionWinsOverAnEarlierOnes) {
  // pak0 holds the old fog, a shader that a loose file will override, and one name defined in two
  // of its own files.
  WriteArchive(base / "Main" / "pak0.pk3",
               {{"scripts/a_old.shader",
                 "textures/sfx/fog\n{\n fogparms ( 0.388 0.388 0.388 ) 800\n}\n"
                 "looseover\n{\n surfaceparm lava\n}\n"},
                {"scripts/b_old.shader", "sameinpak\n{\n surfaceparm slime\n}\n"},
                {"scripts/c_old.shader", "sameinpak\n{\n surfaceparm water\n}\n"}});
  WriteArchive(
      base / "Main" / "pak6-patch.pk3",
      {{"scripts/z_new.shader", "textures/sfx/fog\n{\n fogparms ( 0.6 0.6 0.6 ) 200\n}\n"}});
  WriteFile("Main/scripts/loose.shader", "looseover\n{\n surfaceparm water\n}\n");
  StartEngine();
  const auto manager = NewManager();
  // Gives the script a shader's winning definition comes from, or an empty string if there is
  // none.
  const auto fileOf = [&](const char* name) {
    const int32_t index = manager->FindShaderSource(name);
    return index < 0 ? std::string() : manager->Sources()[static_cast<size_t>(index)].FileName;
  };
  // By file name a_old would come before z_new, so this shows that the order of the archives
  // decides before the order of the names.
  EXPECT_EQ(fileOf("textures/sfx/fog"), "z_new");
  EXPECT_EQ(fileOf("looseover"), "loose");
  // Within one archive the first file by name wins, the reverse of the rule between archives.
  EXPECT_EQ(fileOf("sameinpak"), "b_old");
  manager->RequestShader("textures/sfx/fog");
  manager->LoadRequestedShaders();
  const int32_t fog = manager->FindShader("textures/sfx/fog");
  ASSERT_GE(fog, 0);
  // Loading uses the definition that won: 200 is the patch's distance, 800 would be pak0's.
  EXPECT_EQ(manager->Items(fog).FogDistance, 200.0f);
  EXPECT_FLOAT_EQ(manager->Items(fog).FogColour[0], 0.6f);
}

TEST_F(ShaderManagers, RequestedShadersLoadInNameOrderWithTheirTextures) {
  WriteFile("Main/scripts/flow.shader",
            "textures/flow/b\n{\n qer_editorimage textures/flow/b_editor.tga\n { map $lightmap }\n"
            " {\n  map textures/flow/b.tga\n  blendfunc filter\n }\n}\n"
            "textures/flow/a\n{\n {\n  map textures/flow/missing.tga\n }\n}\n"
            "textures/flow/sky\n{\n skyparms env/flow -\n { map textures/flow/b }\n}\n"
            "textures/flow/nostages\n{\n surfaceparm nodraw\n}\n");
  WriteTexture("Main/textures/flow/b.tga");
  WriteTexture("Main/textures/flow/b_editor.tga");
  StartEngine();
  const auto manager = NewManager();

  // Seven requests, three of them spellings of one shader that differ in slashes, case or
  // extension. They fall together, so five names remain.
  for (const char* name :
       {"textures/flow/sky", "TEXTURES/FLOW/B.tga", "textures\\flow\\b", "textures/flow/b",
        "textures/flow/a", "textures/flow/nostages", "textures/flow/noscript"})
    manager->RequestShader(name);
  EXPECT_EQ(manager->RequestedShaders().size(), 5u);
  // The sky index is shared state. It is cleared first, so the 3 found below can only come from
  // this load.
  vx::ForgetSkyShader();
  manager->LoadRequestedShaders();

  // The fifth request has no script and yields no shader. The others are numbered by name, a, b,
  // nostages, sky, and not in the order of the requests.
  ASSERT_EQ(manager->Count(), 4);
  EXPECT_EQ(manager->FindShader("textures/flow/a"), 0);
  EXPECT_EQ(manager->FindShader("Textures/Flow/B.jpg"), 1);
  EXPECT_EQ(manager->FindShader("textures\\flow\\nostages"), 2);
  EXPECT_EQ(manager->FindShader("textures/flow/sky"), 3);
  EXPECT_EQ(manager->FindShader("textures/flow/noscript"), -1);
  EXPECT_EQ(vx::ShaderManagerState().skyShader, 3);

  const vx::TShader& b = manager->Items(1);
  EXPECT_EQ(b.Name, "textures\\flow\\b");
  EXPECT_NE(b.EditorTexture, 0u);
  ASSERT_EQ(b.LayerCount, 2);
  EXPECT_TRUE(b.Layers[0].LightmapStage);
  // The lightmap stage has no image of its own, so its texture stays 0 without counting as an
  // error.
  EXPECT_EQ(b.Layers[0].Textures[0], 0u);
  const uint32_t wall = b.Layers[1].Textures[0];
  EXPECT_NE(wall, 0u);
  EXPECT_FALSE(b.Layers[1].LightmapStage);
  EXPECT_EQ(manager->Items(3).Layers.at(0).Textures[0], wall);  // the same file, from the cache
  // Asking without an extension finds the file loaded as b.tga and gives the same texture again,
  // not a second copy.
  EXPECT_EQ(manager->LoadGameTexture("textures/flow/b", false, false), wall);

  // Shader 0 reports its missing file and then that it has no texture at all. Shader 2 has no
  // stage, so it gets only the second message.
  const std::vector<std::pair<int32_t, std::string>> errors = {
      {0, "Error Loading Texture: textures\\flow\\missing.tga"},
      {0, "Error No Textures Loaded"},
      {2, "Error No Textures Loaded"}};
  ASSERT_EQ(manager->ErrorCount(), 3);
  for (size_t i = 0; i < errors.size(); ++i) {
    EXPECT_EQ(manager->Errors()[i].ShaderIndex, errors[i].first);
    EXPECT_EQ(manager->Errors()[i].Message, errors[i].second);
  }
  // Stages are counted from 1 in the errors: this is the first and only stage of the shader.
  EXPECT_EQ(manager->Errors()[0].Stage, 1);
  EXPECT_EQ(manager->Errors()[0].ShaderName, "textures\\flow\\a");
  EXPECT_TRUE(LogHas("   Couldn`t Load: textures\\flow\\missing"));

  // A new load replaces every shader; indices follow the new requests.
  manager->ClearRequests();
  // The old requests have to be cleared first, or they would be loaded again beside this one.
  manager->RequestShader("textures/flow/sky");
  manager->LoadRequestedShaders();
  ASSERT_EQ(manager->Count(), 1);
  EXPECT_EQ(manager->FindShader("textures/flow/sky"), 0);
  EXPECT_EQ(manager->FindShader("textures/flow/b"), -1);
  // The texture is the same as before, so the cache outlives the shaders that used it.
  EXPECT_EQ(manager->Items(0).Layers.at(0).Textures[0], wall);
  // The errors belong to one load and do not pile up over several.
  EXPECT_EQ(manager->ErrorCount(), 0);
}

TEST_F(ShaderManagers, DoomMaterialsUseTheirDiffuseAndBumpMaps) {
  WriteFile(
      "Main/materials/d3.mtr",
      "textures/d3/plain\n{\n diffusemap textures/d3/d.tga\n}\n"
      "textures/d3/fallback\n{\n diffusemap textures/d3/e.tga\n { map textures/d3/missing }\n}\n"
      "textures/d3/stages\n{\n {\n  blend bumpmap\n"
      "  map addnormals(textures/d3/e.tga, heightmap(x, 4))\n }\n"
      " {\n  blend diffusemap\n  map textures/d3/d.tga\n }\n}\n");
  WriteTexture("Main/textures/d3/d.tga");
  WriteTexture("Main/textures/d3/e.tga");
  StartEngine();
  const auto manager = NewManager();
  // One shader with a diffuse map and no stage, one whose only stage names a missing image, and
  // one that gives its maps through stages.
  for (const char* name : {"textures/d3/plain", "textures/d3/fallback", "textures/d3/stages"})
    manager->RequestShader(name);
  manager->LoadRequestedShaders();
  ASSERT_EQ(manager->Count(), 3);
  // Loaded already through the shaders, so these calls return the same textures and give the
  // numbers to compare with.
  const uint32_t d = manager->LoadGameTexture("textures/d3/d", false, true);
  const uint32_t e = manager->LoadGameTexture("textures/d3/e", false, true);
  // If loading had failed, both sides of the comparisons below would be 0 and agree for the wrong
  // reason.
  ASSERT_NE(d, 0u);

  const vx::TShader& plain = manager->Items(manager->FindShader("textures/d3/plain"));
  // The script has no stage; one was made from the diffuse map, opaque and with the usual depth
  // settings.
  ASSERT_EQ(plain.LayerCount, 1);
  EXPECT_EQ(plain.Layers[0].Textures[0], d);
  EXPECT_FALSE(plain.Layers[0].Blend);
  EXPECT_TRUE(plain.Layers[0].DepthWrite);
  EXPECT_EQ(plain.Layers[0].DepthFunc, vx::kGlLequal);

  const vx::TShader& fallback = manager->Items(manager->FindShader("textures/d3/fallback"));
  EXPECT_EQ(fallback.DiffuseTexture, e);
  EXPECT_EQ(fallback.Layers.at(0).Textures[0], e);  // the only stage falls back on the diffuse map

  const vx::TShader& stages = manager->Items(manager->FindShader("textures/d3/stages"));
  // The stage's image was taken over as the shader's bump map, reduced to the first argument of
  // addnormals. The diffuse stage does the same for the diffuse map.
  EXPECT_EQ(stages.BumpMap, "textures\\d3\\e.tga");
  EXPECT_EQ(stages.BumpTexture, e);
  EXPECT_EQ(stages.DiffuseMap, "textures\\d3\\d.tga");
  EXPECT_EQ(stages.DiffuseTexture, d);
}

TEST_F(ShaderManagers, BrokenScriptsLoadAsFarAsTheyGoBesideGoodOnes) {
  // The first shader lacks its closing brace, the second is followed by surplus ones, and the
  // third breaks off with the file. Each still contains one usable map line.
  WriteFile("Main/scripts/a_broken.shader",
            "textures/bad/one\n{\n cull\n {\n  map\n  blendfunc\n  map textures/ok/t.tga\n }\n"
            "textures/bad/two\n{\n wibble wobble\n { map textures/ok/t.tga }\n}\n}\n}\n"
            "textures/bad/three\n{\n { map textures/ok/t.tga\n");
  WriteFile("Main/scripts/b_good.shader", "textures/ok/good\n{\n { map textures/ok/t.tga }\n}\n");
  WriteTexture("Main/textures/ok/t.tga");
  StartEngine();
  const auto manager = NewManager();
  // Requests whatever the scripts define, so a shader lost while splitting would show up in the
  // count of four.
  for (const vx::TShaderSrc& source : manager->Sources()) manager->RequestShader(source.Name);
  manager->LoadRequestedShaders();

  ASSERT_EQ(manager->Count(), 4);
  for (int32_t i = 0; i < manager->Count(); ++i) {
    const vx::TShader& shader = manager->Items(i);
    ASSERT_EQ(shader.LayerCount, 1) << shader.Name;
    EXPECT_NE(shader.Layers[0].Textures[0], 0u) << shader.Name;
  }
  // Script problems go to the log. The error list holds only what went wrong while loading
  // textures, and here nothing did.
  EXPECT_EQ(manager->ErrorCount(), 0);
  EXPECT_TRUE(LogHas("   Shader textures\\bad\\one in a_broken: missing closing brace"));
  EXPECT_TRUE(LogHas("   Shader textures\\bad\\one: missing value in \"cull\""));
  EXPECT_TRUE(LogHas("   Shader textures\\bad\\three in a_broken: missing closing brace"));
}

TEST_F(ShaderManagers, CreateLoadsTheConsoleShadersOfTheInterfaceManager) {
  WriteFile("Main/scripts/gfx.shader",
            "console\n{\n nopicmip\n { map gfx/console.tga }\n}\n"
            "console2\n{\n { map gfx/console.tga\n blendfunc add }\n}\n");
  WriteTexture("Main/gfx/console.tga");
  StartEngine();
  vx::fs::ResetCache();
  // Builds both managers and loads the console shaders straight away, without any request from the
  // test.
  vx::CreateShaderManagers();
  ASSERT_TRUE(vx::LevelShaders() && vx::InterfaceShaders());
  // Positions within the interface manager, in name order: "console" comes before "console2".
  EXPECT_EQ(vx::ShaderManagerState().console, 0);
  EXPECT_EQ(vx::ShaderManagerState().console2, 1);
  EXPECT_EQ(vx::InterfaceShaders()->Count(), 2);
  EXPECT_NE(vx::InterfaceShaders()->Items(0).Layers.at(0).Textures[0], 0u);
  EXPECT_EQ(vx::LevelShaders()->Count(), 0);  // nothing requested yet
  // The level manager has read the same two definitions, although it has loaded no shader from
  // them.
  EXPECT_EQ(vx::LevelShaders()->SourceCount(), 2);
  EXPECT_EQ(vx::LevelShaders()->BasePath(), vx::BaseFolder() + "/Main/");

  vx::ReleaseShaderManagers();
  EXPECT_FALSE(vx::LevelShaders() || vx::InterfaceShaders());
  // The stored positions are withdrawn together with the manager; otherwise they would point into
  // a list that no longer exists.
  EXPECT_EQ(vx::ShaderManagerState().console, -1);
  EXPECT_EQ(vx::ShaderManagerState().console2, -1);
}

TEST_F(ShaderManagers, WithoutConsoleScriptsTheConsoleShadersAreAbsent) {
  StartEngine();
  vx::fs::ResetCache();
  vx::CreateShaderManagers();
  // -1 is the sign for "no such shader", and a user of these positions has to check for it before
  // calling Items.
  EXPECT_EQ(vx::ShaderManagerState().console, -1);
  EXPECT_EQ(vx::ShaderManagerState().console2, -1);
  EXPECT_EQ(vx::InterfaceShaders()->Count(), 0);
}

// ---- OpenArena's scripts ------------------------------------------------------------

bool ImageExists(const std::string& name) {
  // Tries the four picture extensions in turn, so a name in a script counts as present even if the
  // file has another extension.
  return !vx::FindGameFileWithExtensions(name, {".jpg", ".tga", ".dds", ".bmp"}).empty();
}

TEST_F(ShaderManagers, EveryOpenArenaShaderParsesAndItsTexturesLoad) {
  // The game data is large and not part of the tests, so its absence skips the test instead of
  // failing it.
  if (!UseOpenArena()) GTEST_SKIP() << "OpenArena's data is not installed";
  StartEngine();
  const auto started = std::chrono::steady_clock::now();
  const auto manager = NewManager();

  // Every script parses on its own, without a single problem.
  size_t sourceCount = 0;
  std::vector<std::string> problems;
  for (const std::string& path : manager->ShaderFiles()) {
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(vx::fs::ReadFile(path, bytes)) << path;
    std::vector<vx::TShaderSrc> sources;
    // Does by hand what the manager did while it was built, file by file, so that its number of
    // sources can be checked against an independent count.
    vx::ParseShaderScript(
        std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
        vx::ScriptFileName(path), sources, problems);
    sourceCount += sources.size();
  }
  EXPECT_GT(manager->ShaderFiles().size(), 100u);
  // The manager keeps repeated definitions of a name in its list, or this sum over the files could
  // not match.
  EXPECT_EQ(static_cast<size_t>(manager->SourceCount()), sourceCount);

  for (const vx::TShaderSrc& source : manager->Sources()) manager->RequestShader(source.Name);
  const auto parsed = std::chrono::steady_clock::now();
  manager->LoadRequestedShaders();
  const auto texturesLoaded = std::chrono::steady_clock::now();
  size_t withSource = 0;
  // Counts the distinct requested names that have a definition. Repeated definitions were
  // requested more than once but stand only once in this set.
  for (const std::string& name : manager->RequestedShaders())
    withSource += manager->FindShaderSource(name) >= 0;
  EXPECT_EQ(static_cast<size_t>(manager->Count()), withSource);
  EXPECT_GT(manager->Count(), 1000);

  size_t stageCount = 0;
  std::set<std::string> loaded, missing, unreadable;
  for (int32_t i = 0; i < manager->Count(); ++i) {
    const vx::TShader& shader = manager->Items(i);
    // Parsing the source again reports nothing: the scripts are clean.
    const int32_t source = manager->FindShaderSource(shader.Name);
    // The problems go to the same list as those from the splitting, and one comparison after the
    // loop covers both.
    vx::ParseShader(shader.Name, manager->Sources()[static_cast<size_t>(source)].Body, problems);
    stageCount += shader.Layers.size();
    for (const vx::TLayer& layer : shader.Layers) {
      // The images of these stages serve as the shader's bump and diffuse maps, so they are not
      // judged by the stage's own textures.
      if (layer.BumpStage || layer.DiffuseStage) continue;
      for (size_t k = 0; k < layer.Names.size(); ++k) {
        const std::string& name = layer.Names[k];
        // A name with a dollar sign is built in, not a file, and an empty one has nothing to look
        // for.
        if (name.empty() || name[0] == '$') continue;
        // There are three outcomes: the data has no such image, the image became a texture, or it
        // exists and did not load. Only the last one fails the test, since scripts may name images
        // the data never had.
        if (!ImageExists(name)) {
          missing.insert(name);
        } else if (layer.Textures[k] != 0) {
          loaded.insert(name);
        } else {
          unreadable.insert(name);
        }
      }
    }
  }
  EXPECT_EQ(problems, std::vector<std::string>{});
  EXPECT_EQ(unreadable, std::set<std::string>{});
  // The first span runs from building the manager to the last request and so includes the second
  // parse above; the other covers the loading alone.
  const auto seconds = [](auto from, auto to) {
    return std::chrono::duration<double>(to - from).count();
  };
  std::printf(
      "OpenArena: %zu scripts, %d shaders, %zu stages, %zu stage textures loaded, %zu named "
      "textures missing from the data, %d textures in the cache; %.1f s reading scripts, "
      "%.1f s loading shaders\n",
      manager->ShaderFiles().size(), manager->Count(), stageCount, loaded.size(), missing.size(),
      manager->TextureCache().Count(), seconds(started, parsed), seconds(parsed, texturesLoaded));
  // Puts the same figures into the test's report file, where they can be compared from run to run.
  RecordProperty("scripts", static_cast<int>(manager->ShaderFiles().size()));
  RecordProperty("shaders", manager->Count());
  RecordProperty("stages", static_cast<int>(stageCount));
  RecordProperty("texturesLoaded", static_cast<int>(loaded.size()));
  RecordProperty("texturesMissing", static_cast<int>(missing.size()));
}

}  // namespace
