// vexlar_fill: what one drawn pixel costs under each piece of texture and
// fragment state the world renderer uses.
//
//   vexlar_fill [width] [height] [quads] [rounds]
//
// Starts the engine headless (SDL's offscreen driver), then for each case
// draws `quads` full-window quads (each one depth-tested against a cleared
// buffer, so every fragment is shaded) and prints the CPU time of all
// threads per pixel in nanoseconds, the least of `rounds` rounds over all
// cases: on a software driver that is the price of the state. The
// textures are 256 x 256 and cover the window about once (near 1:1
// sampling); the "lightmap" is 128 x 128 stretched over the window
// (magnified, as lightmaps almost always are). Compare the lines of
// one run with each other, not with another run: the machine is shared.
//
// The "W" cases are the world's pass (texture x lightmap) under variations:
// how the two are stored, their wrap modes, the fixed-function state around
// them, depth writes, the same pixels cut into smaller triangles, and the
// same product computed by a GLSL program. VEXLAR_FILL_ONLY="W|one" keeps
// the cases whose names start with one of the '|'-separated prefixes. Under
// callgrind (LP_NUM_THREADS=0, so llvmpipe draws in this thread) each case's
// timed quads are dumped as their own part named after the case: its total
// over width x height x quads is the instructions one pixel costs, a figure
// the machine's load does not blur.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#if __has_include(<valgrind/callgrind.h>)
#include <valgrind/callgrind.h>
// A client request that does nothing outside valgrind. RunFill zeroes the counters after the
// warm-up quad and dumps them after the timed quads, so a case's part holds its timed drawing
// only.
#define VEXLAR_ZERO_COUNTS() CALLGRIND_ZERO_STATS
#define VEXLAR_DUMP_COUNTS(name) CALLGRIND_DUMP_STATS_AT(name)
#else
// Without the valgrind header both macros become plain expressions, so the timing loop needs no
// conditional code of its own.
#define VEXLAR_ZERO_COUNTS() ((void)0)
#define VEXLAR_DUMP_COUNTS(name) ((void)(name))
#endif

#include "bench/headless_engine.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"

namespace vx {
namespace {

// The process clock adds up the CPU time of all threads, so the work of a software driver's worker
// threads counts, while time spent waiting does not. Only differences between two readings mean
// anything.
double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The pixel buffer holds four bytes per texel whatever the upload format. An upload as GL_RGB
// reads the same bytes three at a time, so the picture differs but the read stays inside: 128 x
// 128 x 3 = 49,152 of 65,536 bytes. Rows of 384 or 768 bytes are multiples of four, so GL's
// default row alignment adds no padding.
GLuint MakeTexture(int side, bool mipmaps, GLint minFilter, GLint magFilter, GLint wrap,
                   GLint internalFormat = GL_RGBA8, GLenum uploadFormat = GL_RGBA) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      // The cast keeps the low eight bits, so the ramps wrap round: x = 37 gives 259, stored as 3.
      // Neighbouring texels differ, and the texture is not one flat colour.
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x ^ y) * 3);
      // Full alpha lets the alpha test case pass each fragment of its RGBA texture, so that case
      // pays for the test without losing pixels.
      p[3] = 255;
    }
  // The uploads below act on the texture bound to the active unit, so this has to come first.
  const GLuint id = vx::NewBoundTexture(minFilter, magFilter, wrap);
  // Without mipmaps only level 0 exists, so the caller must then pass GL_LINEAR or GL_NEAREST as
  // the minifying filter. A mipmap filter would make the texture incomplete, and GL would draw as
  // if texturing were off.
  if (mipmaps)
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalFormat, side, side, uploadFormat, GL_UNSIGNED_BYTE,
                      pixels.data());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, side, side, 0, uploadFormat, GL_UNSIGNED_BYTE,
                 pixels.data());
  return id;
}

// Returns 0 when the shader entry points are absent or the link fails. A stage that does not
// compile only prints its log here; the link then fails and gives the 0. withProgram takes 0 as
// "stay with the fixed-function pipeline".
GLuint CompileProgram(const char* vertex, const char* fragment) {
  if (!glCreateShader) return 0;
  const auto stage = [](GLenum type, const char* text) {
    const GLuint shader = glCreateShader(type);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
      char log[1024] = {};
      glGetShaderInfoLog(shader, sizeof log, nullptr, log);
      std::fprintf(stderr, "shader: %s\n", log);
    }
    return shader;
  };
  const GLuint program = glCreateProgram();
  glAttachShader(program, stage(GL_VERTEX_SHADER, vertex));
  glAttachShader(program, stage(GL_FRAGMENT_SHADER, fragment));
  glLinkProgram(program);
  GLint ok = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (!ok) return 0;
  // glUniform1i writes to the program in use, hence the switch to it and back to 0 afterwards. The
  // samplers take unit numbers, not texture names. The one-sample program has no "lm": its
  // location is -1, which GL ignores without an error.
  glUseProgram(program);
  glUniform1i(glGetUniformLocation(program, "tex"), 0);
  glUniform1i(glGetUniformLocation(program, "lm"), 1);
  glUseProgram(0);
  return program;
}

// One measured state. Each case starts from the same plain state, so `unset` must undo whatever
// `set` turned on; otherwise the change leaks into the cases after it. The exception is texturing
// on unit 0, which the timing loop turns off itself.
struct TCase {
  std::string name;
  std::function<void()> set;    // state on top of the plain case
  std::function<void()> unset;  // back to the plain case
  // 1 draws the plain quad without indices. 0 is a placeholder that RunFill replaces with a count
  // worked out from the number in the case's name, before anything is drawn.
  int grid = 1;                 // the window's quad cut into grid x grid quads
};

// The full-window quad cut into `grid` x `grid` quads of two triangles each,
// drawn with indices: the same pixels with more triangles to set up.
struct TGrid {
  // Three floats per position and two per coordinate, one entry for each of the (grid + 1) x (grid
  // + 1) corners. coords0 feeds texture unit 0 and coords1 unit 1.
  std::vector<float> positions, coords0, coords1;
  std::vector<uint32_t> indices;
  // Corners are shared between neighbouring quads. A grid of 18 makes 19 x 19 = 361 vertices, 648
  // triangles and 1,944 indices.
  TGrid(int grid, float su, float tv) {
    for (int y = 0; y <= grid; ++y)
      for (int x = 0; x <= grid; ++x) {
        // The last row and column divide grid by grid and give exactly 1, so the cut quad covers
        // the same area as the single one.
        const float fx = static_cast<float>(x) / grid, fy = static_cast<float>(y) / grid;
        positions.insert(positions.end(), {fx, fy, 0.0f});
        coords0.insert(coords0.end(), {fx * su, fy * tv});
        coords1.insert(coords1.end(), {fx * 0.5f, fy * 0.5f});
      }
    for (int y = 0; y < grid; ++y)
      for (int x = 0; x < grid; ++x) {
        // a is the quad's lower left corner, b lies right of it, c above it and d opposite. With
        // grid = 2, the quad at x = 1, y = 1 gets a = 4, b = 5, c = 7, d = 8. Both triangles share
        // the diagonal a-d and wind the same way, so no pixel along it is drawn twice.
        const uint32_t a = static_cast<uint32_t>(y * (grid + 1) + x), b = a + 1,
                       c = a + static_cast<uint32_t>(grid + 1), d = c + 1;
        indices.insert(indices.end(), {a, b, d, a, d, c});
      }
  }
  void Draw() const {
    // These are client-side arrays: GL keeps the addresses of this object's vectors and reads them
    // at the draw call. They still point here when Draw returns, so the caller must set its own
    // pointers again before the grid is destroyed.
    glVertexPointer(3, GL_FLOAT, 0, positions.data());
    glClientActiveTexture(GL_TEXTURE1);
    glTexCoordPointer(2, GL_FLOAT, 0, coords1.data());
    glClientActiveTexture(GL_TEXTURE0);
    glTexCoordPointer(2, GL_FLOAT, 0, coords0.data());
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(indices.size()), GL_UNSIGNED_INT,
                   indices.data());
  }
};

}  // namespace

// Builds the textures and programs, sets up the plain state, lists the cases, then times each of
// them once per round and prints the least time. The GL calls depend on the context that the
// engine's start makes current, so nothing here may run before it or outlive it.
int RunFill(int argc, char** argv) {
  const int width = argc > 1 ? std::atoi(argv[1]) : 1280;
  const int height = argc > 2 ? std::atoi(argv[2]) : 720;
  const int quads = argc > 3 ? std::atoi(argv[3]) : 40;
  const int rounds = argc > 4 ? std::atoi(argv[4]) : 5;
  const vx::bench::THeadlessEngine engine("/usr/share/games/openarena/baseoa", width, height,
                                          "fill");
  if (!engine.Started()) {
    std::fprintf(stderr, "the engine did not start\n");
    return 1;
  }
  // Most cases use this texture, so a figure can be set against another that differs in one piece
  // of state.
  const GLuint mipRepeat = MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT);
  const GLuint mipTrilinear = MakeTexture(256, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
  const GLuint plainRepeat = MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_REPEAT);
  // Unit 0's coordinates run past 1, so a clamped texture shows its picture only in the first 256
  // x 256 pixels and its edge texels beyond. GL_CLAMP may also blend in the border colour there,
  // which GL_CLAMP_TO_EDGE never does.
  const GLuint mipClamp = MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP);
  const GLuint mipEdge =
      MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE);
  const GLuint plainClamp = MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_CLAMP);
  const GLuint plainEdge = MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  const GLuint nearest = MakeTexture(256, false, GL_NEAREST, GL_NEAREST, GL_REPEAT);
  const GLuint lightmapMip = MakeTexture(128, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT);
  const GLuint lightmapLinear = MakeTexture(128, false, GL_LINEAR, GL_LINEAR, GL_REPEAT);

  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  // Maps the unit square onto the window. The quads lie at z = 0, halfway through the depth range,
  // so they pass GL_LEQUAL against a cleared buffer and also against the depth of an earlier quad.
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Set outright rather than assumed, because the engine's start has already used this context.
  // The `unset` functions return to these values.
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  // White leaves a texture unchanged under GL_MODULATE, so the modulate and replace cases give the
  // same colours at a possibly different cost.
  glColor4ub(255, 255, 255, 255);

  // Full-window quad; unit 0 repeats the texture to 1:1, unit 1 stretches
  // the lightmap over the window. The colours are the vertex colours.
  const float su = static_cast<float>(width) / 256.0f, tv = static_cast<float>(height) / 256.0f;
  const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  // At 1280 x 720 su is 5 and tv is 2.8125, so one texel falls on one pixel.
  const float coords0[] = {0, 0, su, 0, su, tv, 0, tv};
  // Half the lightmap, 64 texels, spans the window: at a width of 1280 each texel covers 20
  // pixels.
  const float coords1[] = {0, 0, 0.5f, 0, 0.5f, 0.5f, 0, 0.5f};
  const uint8_t colours[] = {255, 200, 200, 255, 200, 255, 200, 255,
                             200, 200, 255, 255, 255, 255, 255, 255};
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glClientActiveTexture(GL_TEXTURE1);
  glTexCoordPointer(2, GL_FLOAT, 0, coords1);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glClientActiveTexture(GL_TEXTURE0);
  glTexCoordPointer(2, GL_FLOAT, 0, coords0);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  // The array is only described here; the vertex colour cases turn it on. It holds four colours,
  // so a case that cuts the quad into a grid must leave it off, or GL would read past the end.
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);

  // The texture name is captured by value, since the returned function runs long after this call
  // has ended.
  const auto bind0 = [](GLuint texture) {
    return [texture] {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
    };
  };
  // Ends with unit 0 active again. The other setters, and the loop's final glDisable, act on the
  // active unit and count on it being 0.
  const auto lightmap = [](GLuint texture) {
    return [texture] {
      glActiveTexture(GL_TEXTURE1);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
      glActiveTexture(GL_TEXTURE0);
    };
  };
  const auto unitOneOff = [] {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glActiveTexture(GL_TEXTURE0);
  };
  // Runs a before b, so b can override what a set: the rgb scale case relies on this to replace
  // the modulate mode that the world setter has just chosen.
  const auto both = [](std::function<void()> a, std::function<void()> b) {
    return [a, b] {
      a();
      b();
    };
  };
  // Calling an empty std::function throws, so a case with nothing to undo still needs a callable.
  const auto none = [] {};
  const auto blend = [](GLenum source, GLenum destination) {
    return [source, destination] {
      glEnable(GL_BLEND);
      glBlendFunc(source, destination);
    };
  };
  const auto noBlend = [] { glDisable(GL_BLEND); };
  // The world's pass: texture (mip-nearest, unit 0) x lightmap (linear, unit
  // 1), white constant colour, and variations of how they are stored and
  // combined.
  // Lightmaps: 128 x 128, linear, no mip levels; textures: 256 x 256 with
  // mip levels, as the world's.
  const auto lightmapAs = [](GLint wrap, GLint internalFormat, GLenum uploadFormat) {
    // Only the wrap mode and the storage vary; size and filters stay fixed, so a difference
    // between two lightmap cases comes from those.
    return MakeTexture(128, false, GL_LINEAR, GL_LINEAR, wrap, internalFormat, uploadFormat);
  };
  const auto textureAs = [](GLint wrap, GLint internalFormat, GLenum uploadFormat) {
    return MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, wrap, internalFormat,
                       uploadFormat);
  };
  const GLuint lmRGB8 = lightmapAs(GL_REPEAT, GL_RGB8, GL_RGB);
  const GLuint lmRGBA8 = lightmapAs(GL_REPEAT, GL_RGBA8, GL_RGBA);
  const GLuint lmBGRA = lightmapAs(GL_REPEAT, GL_RGBA8, GL_BGRA);
  const GLuint lmEdge = lightmapAs(GL_CLAMP_TO_EDGE, GL_RGB8, GL_RGB);
  const GLuint lmClamp = lightmapAs(GL_CLAMP, GL_RGB8, GL_RGB);
  const GLuint lmRGB5 = lightmapAs(GL_REPEAT, GL_RGB5, GL_RGB);
  const GLuint lmRGB565 = lightmapAs(GL_REPEAT, GL_RGB565, GL_RGB);
  const GLuint texRGB8 = textureAs(GL_REPEAT, GL_RGB8, GL_RGB);
  const GLuint texBGRA = textureAs(GL_REPEAT, GL_RGBA8, GL_BGRA);
  const GLuint texRGB5 = textureAs(GL_REPEAT, GL_RGB5, GL_RGB);
  const GLuint texRGB565 = textureAs(GL_REPEAT, GL_RGB565, GL_RGB);
  const GLuint texRGBA4 = textureAs(GL_REPEAT, GL_RGBA4, GL_RGBA);
  const GLuint texEdge = textureAs(GL_CLAMP_TO_EDGE, GL_RGBA8, GL_RGBA);
  const GLuint texLinearNoMip =
      MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_REPEAT, GL_RGBA8, GL_RGBA);
  // Multiplies all four channels and uses the built-in texture coordinate varyings. ftransform
  // gives the same position as the fixed-function pipeline, so coverage and depth match the other
  // cases.
  const GLuint programPlain = CompileProgram(
      "void main() { gl_TexCoord[0] = gl_MultiTexCoord0; gl_TexCoord[1] = gl_MultiTexCoord1;"
      " gl_Position = ftransform(); }",
      "uniform sampler2D tex; uniform sampler2D lm;"
      " void main() { gl_FragColor = texture2D(tex, gl_TexCoord[0].st) *"
      " texture2D(lm, gl_TexCoord[1].st); }");
  // The same product with two-component varyings of its own, and with rgb only: alpha is the
  // constant 1.
  const GLuint programVarying = CompileProgram(
      "varying vec2 t; varying vec2 l; void main() { t = gl_MultiTexCoord0.st;"
      " l = gl_MultiTexCoord1.st; gl_Position = ftransform(); }",
      "uniform sampler2D tex; uniform sampler2D lm; varying vec2 t; varying vec2 l;"
      " void main() { gl_FragColor = vec4(texture2D(tex, t).rgb * texture2D(lm, l).rgb,"
      " 1.0); }");
  const GLuint programOneSample = CompileProgram(
      "varying vec2 t; void main() { t = gl_MultiTexCoord0.st; gl_Position = ftransform(); }",
      "uniform sampler2D tex; varying vec2 t;"
      " void main() { gl_FragColor = texture2D(tex, t); }");
  // With GL_REPLACE as mode0, unit 0 passes the texture on without multiplying by the vertex
  // colour, and unit 1 then multiplies by the lightmap. With GL_MODULATE the white colour is one
  // more factor: 1 x 0.6 x 0.5 and 0.6 x 0.5 both give 0.3.
  const auto world = [](GLuint texture, GLuint lightmapTexture, GLint mode0) {
    return [=] {
      glActiveTexture(GL_TEXTURE1);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, lightmapTexture);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
      glActiveTexture(GL_TEXTURE0);
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode0);
    };
  };
  // Puts both units back to GL_MODULATE, because the texture environment outlives the case and the
  // plain cases of the next round expect that mode.
  const auto worldOff = [] {
    glActiveTexture(GL_TEXTURE1);
    glDisable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glActiveTexture(GL_TEXTURE0);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  };
  // A program of 0 leaves the fixed-function pipeline in place. With a real program the
  // environment modes set by `textures` have no effect; only its bindings matter.
  const auto withProgram = [](GLuint program, std::function<void()> textures) {
    return [=] {
      textures();
      if (program) glUseProgram(program);
    };
  };
  const auto programOff = [worldOff] {
    if (glUseProgram) glUseProgram(0);
    worldOff();
  };
  const auto w = world(mipRepeat, lmRGB8, GL_MODULATE);
  // The reference for the "W replace" cases, which each change something from this state.
  const auto wr = world(mipRepeat, lmRGB8, GL_REPLACE);
  // The names are more than labels: VEXLAR_FILL_ONLY matches their beginnings, callgrind parts
  // carry them, and the cases with a grid of 0 take their quad size from the number after the
  // comma.
  const std::vector<TCase> worldCases = {
      {"W base: modulate, lm RGB8", w, worldOff},
      {"W unit0 replace", wr, worldOff},
      {"W replace, lm RGBA8", world(mipRepeat, lmRGBA8, GL_REPLACE), worldOff},
      {"W replace, lm BGRA upload", world(mipRepeat, lmBGRA, GL_REPLACE), worldOff},
      {"W replace, lm RGB5", world(mipRepeat, lmRGB5, GL_REPLACE), worldOff},
      {"W replace, lm RGB565", world(mipRepeat, lmRGB565, GL_REPLACE), worldOff},
      {"W replace, lm clamp-to-edge", world(mipRepeat, lmEdge, GL_REPLACE), worldOff},
      {"W replace, lm clamp", world(mipRepeat, lmClamp, GL_REPLACE), worldOff},
      {"W replace, tex RGB8", world(texRGB8, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex BGRA upload", world(texBGRA, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex RGB5", world(texRGB5, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex RGB565", world(texRGB565, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex RGBA4", world(texRGBA4, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex clamp-to-edge", world(texEdge, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex linear no mips", world(texLinearNoMip, lmRGB8, GL_REPLACE), worldOff},
      {"W replace, tex trilinear", world(mipTrilinear, lmRGB8, GL_REPLACE), worldOff},
      {"W replace + vertex colours", both(wr, [] { glEnableClientState(GL_COLOR_ARRAY); }),
       [worldOff] {
         glDisableClientState(GL_COLOR_ARRAY);
         worldOff();
       }},
      {"W replace + GL fog",
       both(wr,
            [] {
              // Only the mode is chosen; the fog's range and colour stay as they were.
              glEnable(GL_FOG);
              glFogi(GL_FOG_MODE, GL_LINEAR);
            }),
       [worldOff] {
         glDisable(GL_FOG);
         worldOff();
       }},
      {"W replace + unit1 texture matrix",
       both(wr,
            [] {
              // Each unit has a texture matrix of its own, so the unit has to be chosen before the
              // matrix mode.
              glActiveTexture(GL_TEXTURE1);
              glMatrixMode(GL_TEXTURE);
              glLoadIdentity();
              glScalef(1.0f, 1.0f, 1.0f);
              // The scale by 1 changes nothing; this shift makes the matrix differ from the
              // identity. It moves the lightmap by 0.001 x 128 = 0.128 texels.
              glTranslatef(0.001f, 0.0f, 0.0f);
              glMatrixMode(GL_MODELVIEW);
              glActiveTexture(GL_TEXTURE0);
            }),
       [worldOff] {
         glActiveTexture(GL_TEXTURE1);
         glMatrixMode(GL_TEXTURE);
         glLoadIdentity();
         glMatrixMode(GL_MODELVIEW);
         glActiveTexture(GL_TEXTURE0);
         worldOff();
       }},
      {"W replace + rgb scale 2 on unit 1",
       both(wr,
            [] {
              glActiveTexture(GL_TEXTURE1);
              glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
              glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
              // Doubles the product and clamps it to 1: with GL's default sources, 0.6 x 0.5 gives
              // 0.6, and 0.9 x 0.8 gives 1 instead of 1.44.
              glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 2.0f);
              glActiveTexture(GL_TEXTURE0);
            }),
       [worldOff] {
         glActiveTexture(GL_TEXTURE1);
         glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, 1.0f);
         glActiveTexture(GL_TEXTURE0);
         worldOff();
       }},
      {"W replace + fastest perspective hint",
       both(wr, [] { glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST); }),
       [worldOff] {
         // The projection is orthographic, so perspective correction does not change the
         // coordinates; the hint can affect only the cost.
         glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_DONT_CARE);
         worldOff();
       }},
      {"W replace, lm nearest", world(mipRepeat, nearest, GL_REPLACE), worldOff},
      {"W replace, depth lequal, no writes", both(wr, [] { glDepthMask(GL_FALSE); }),
       [worldOff] {
         // glClear leaves the depth buffer alone while the mask is off, so writes must be on again
         // before the next case clears it.
         glDepthMask(GL_TRUE);
         worldOff();
       }},
      {"W replace, depth equal", both(wr, [] { glDepthFunc(GL_EQUAL); }),
       [worldOff] {
         glDepthFunc(GL_LEQUAL);
         worldOff();
       }},
      {"W replace, 40 px quads", wr, worldOff, 0},
      {"W replace, 20 px quads", wr, worldOff, 0},
      {"W replace, 10 px quads", wr, worldOff, 0},
      {"W replace, depth equal, no writes",
       both(wr,
            [] {
              // With writes off the loop's clears do not touch depth, so these quads are compared
              // with what the case before left in the buffer. Moving this case changes what it
              // tests.
              glDepthFunc(GL_EQUAL);
              glDepthMask(GL_FALSE);
            }),
       [worldOff] {
         glDepthFunc(GL_LEQUAL);
         glDepthMask(GL_TRUE);
         worldOff();
       }},
      {"W replace, no depth test", both(wr, [] { glDisable(GL_DEPTH_TEST); }),
       [worldOff] {
         // Turning the depth test off also stops depth writes, so this case saves both.
         glEnable(GL_DEPTH_TEST);
         worldOff();
       }},
      {"W glsl (fixed varyings)", withProgram(programPlain, w), programOff},
      {"W glsl (own varyings, rgb)", withProgram(programVarying, w), programOff},
      {"one sample, mip-nearest (replace)",
       [mipRepeat] {
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, mipRepeat);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
       },
       [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); }},
      {"one sample, linear no mips (replace)",
       [texLinearNoMip] {
         glEnable(GL_TEXTURE_2D);
         glBindTexture(GL_TEXTURE_2D, texLinearNoMip);
         glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
       },
       [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE); }},
      {"one sample glsl, mip-nearest", withProgram(programOneSample, bind0(mipRepeat)), programOff},
  };
  std::vector<TCase> cases = {
      {"untextured", [] { glDisable(GL_TEXTURE_2D); }, none},
      {"tex nearest", bind0(nearest), none},
      {"tex linear repeat", bind0(plainRepeat), none},
      {"tex linear clamp", bind0(plainClamp), none},
      {"tex linear clamp-to-edge", bind0(plainEdge), none},
      {"tex mip-nearest repeat", bind0(mipRepeat), none},
      {"tex mip-linear (trilinear)", bind0(mipTrilinear), none},
      {"tex mip-nearest clamp", bind0(mipClamp), none},
      {"tex mip-nearest clamp-to-edge", bind0(mipEdge), none},
      {"tex x lightmap(mip)", both(bind0(mipRepeat), lightmap(lightmapMip)), unitOneOff},
      {"tex x lightmap(linear)", both(bind0(mipRepeat), lightmap(lightmapLinear)), unitOneOff},
      {"tex(linear) x lightmap(linear)", both(bind0(plainRepeat), lightmap(lightmapLinear)),
       unitOneOff},
      {"tex + vertex colours", both(bind0(mipRepeat), [] { glEnableClientState(GL_COLOR_ARRAY); }),
       [] { glDisableClientState(GL_COLOR_ARRAY); }},
      {"tex + constant colour", both(bind0(mipRepeat), [] { glColor4ub(200, 220, 255, 255); }),
       [] { glColor4ub(255, 255, 255, 255); }},
      {"tex + blend one,zero", both(bind0(mipRepeat), blend(GL_ONE, GL_ZERO)), noBlend},
      {"tex + blend dst_color,zero", both(bind0(mipRepeat), blend(GL_DST_COLOR, GL_ZERO)), noBlend},
      {"tex + blend one,one", both(bind0(mipRepeat), blend(GL_ONE, GL_ONE)), noBlend},
      {"tex + blend src_alpha,1-src_alpha",
       both(bind0(mipRepeat), blend(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)), noBlend},
      {"tex + alpha test",
       both(bind0(mipRepeat),
            [] {
              glEnable(GL_ALPHA_TEST);
              // Opaque texels pass at 1.0 >= 0.5, so no fragment is dropped.
              glAlphaFunc(GL_GEQUAL, 0.5f);
            }),
       [] { glDisable(GL_ALPHA_TEST); }},
      {"tex + GL fog",
       both(bind0(mipRepeat),
            [] {
              glEnable(GL_FOG);
              glFogi(GL_FOG_MODE, GL_LINEAR);
            }),
       [] { glDisable(GL_FOG); }},
      {"tex + depth test off", both(bind0(mipRepeat), [] { glDisable(GL_DEPTH_TEST); }),
       [] { glEnable(GL_DEPTH_TEST); }},
      {"tex + depth writes off", both(bind0(mipRepeat), [] { glDepthMask(GL_FALSE); }),
       [] { glDepthMask(GL_TRUE); }},
      {"tex + polygon offset",
       both(bind0(mipRepeat),
            [] {
              glEnable(GL_POLYGON_OFFSET_FILL);
              // The quad faces the viewer squarely, so the slope factor adds nothing. The constant
              // part pushes it back by 100 of the smallest depth steps, still well in front of the
              // cleared depth.
              glPolygonOffset(0.1f, 100.0f);
            }),
       [] { glDisable(GL_POLYGON_OFFSET_FILL); }},
      {"depth only (colour mask off)",
       [] {
         glDisable(GL_TEXTURE_2D);
         glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
       },
       [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
      {"hidden (fails depth)", both(bind0(mipRepeat), [] { glDepthFunc(GL_LESS); }),
       [] { glDepthFunc(GL_LEQUAL); }},
  };
  cases.insert(cases.end(), worldCases.begin(), worldCases.end());
  // In "W replace, 40 px quads" the text after ", " starts with 40, and atoi stops at the space:
  // 720 / 40 = 18 rows. There are as many columns, so at 1280 x 720 a quad is about 71 x 40
  // pixels. A window lower than the number gives 0, raised to 1.
  for (TCase& c : cases)
    if (c.grid == 0)
      c.grid = std::max(1, height / std::atoi(c.name.c_str() + c.name.find(", ") + 2));
  // VEXLAR_FILL_ONLY="W|one" keeps the cases whose names start with one of
  // the '|'-separated prefixes ("W": the world's pass): a run under
  // callgrind is slow.
  if (const char* only = std::getenv("VEXLAR_FILL_ONLY"); only && *only) {
    // Starts with one empty prefix that the characters are added to; each '|' opens another.
    // "W|one" gives "W" and "one". A trailing '|' leaves an empty prefix, which matches every
    // name.
    std::vector<std::string> prefixes(1);
    for (const char* p = only; *p; ++p)
      if (*p == '|')
        prefixes.emplace_back();
      else
        prefixes.back() += *p;
    std::vector<TCase> kept;
    for (const TCase& c : cases)
      if (std::any_of(prefixes.begin(), prefixes.end(),
                      [&](const std::string& p) { return c.name.rfind(p, 0) == 0; }))
        kept.push_back(c);
    cases = kept;
  }

  // A double, so that the product with `quads` below cannot overflow an int.
  const double pixels = static_cast<double>(width) * height;
  std::vector<double> best(cases.size(), 1e30);
  // Rounds are the outer loop, so a busy spell on the machine is spread over several cases instead
  // of spoiling all the samples of one.
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const TCase& c = cases[k];
      c.set();
      // A warm-up quad compiles the state's code outside the timing.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      // Built before the clock starts, so making the vertices is not timed.
      const TGrid grid(c.grid, su, tv);
      const auto draw = [&] {
        if (c.grid == 1) {
          glDrawArrays(GL_QUADS, 0, 4);
          return;
        }
        grid.Draw();
        // The grid's vectors die at the end of this case, while later plain quads draw from
        // whatever the pointers name.
        glVertexPointer(3, GL_FLOAT, 0, positions);
        glClientActiveTexture(GL_TEXTURE1);
        glTexCoordPointer(2, GL_FLOAT, 0, coords1);
        glClientActiveTexture(GL_TEXTURE0);
        glTexCoordPointer(2, GL_FLOAT, 0, coords0);
      };
      draw();
      // Waits for the warm-up quad to finish, so none of its work slips into the timed span.
      glFinish();
      VEXLAR_ZERO_COUNTS();
      const double start = ProcessCpuSeconds();
      // The depth clear before each quad lies inside the timed span, so its cost is part of every
      // figure except the hidden case's.
      for (int i = 0; i < quads; ++i) {
        // "hidden" keeps the first quad's depth so later quads fail the test.
        if (c.name.rfind("hidden", 0) != 0) glClear(GL_DEPTH_BUFFER_BIT);
        draw();
        if (i % 8 == 7) glFlush();
      }
      // Drawing may still be queued or running in other threads; the clock is read only once it is
      // done.
      glFinish();
      best[k] = std::min(best[k], ProcessCpuSeconds() - start);
      VEXLAR_DUMP_COUNTS(c.name.c_str());
      c.unset();
      // Many cases leave texturing on unit 0 enabled, so it is turned off here for all of them.
      glDisable(GL_TEXTURE_2D);
    }
  }
  std::printf("%dx%d, %d quads per case, best of %d rounds: ns of CPU (all threads) per pixel\n",
              width, height, quads, rounds);
  // Seconds become nanoseconds per pixel drawn: at 1280 x 720 with 40 quads, 0.0737 s over
  // 36,864,000 pixels is about 2.00.
  for (size_t k = 0; k < cases.size(); ++k)
    std::printf("%-36s %6.2f\n", cases[k].name.c_str(), best[k] * 1e9 / (pixels * quads));
  platform::SwapGLWindow();
  return 0;
}

}  // namespace vx

int main(int argc, char** argv) { return vx::RunFill(argc, argv); }
