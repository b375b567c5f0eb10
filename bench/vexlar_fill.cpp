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
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

#include "bench/headless_engine.h"
#include "engine/platform/gl_api.h"
#include "engine/platform/platform.h"
#include "engine/platform/window_state.h"

namespace vx {
namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

GLuint MakeTexture(int side, bool mipmaps, GLint minFilter, GLint magFilter, GLint wrap) {
  std::vector<uint8_t> pixels(static_cast<size_t>(side) * side * 4);
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) {
      uint8_t* p = &pixels[(static_cast<size_t>(y) * side + x) * 4];
      p[0] = static_cast<uint8_t>(x * 7);
      p[1] = static_cast<uint8_t>(y * 5);
      p[2] = static_cast<uint8_t>((x ^ y) * 3);
      p[3] = 255;
    }
  const GLuint id = vx::NewBoundTexture(minFilter, magFilter, wrap);
  if (mipmaps)
    gluBuild2DMipmaps(GL_TEXTURE_2D, 4, side, side, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  else
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, side, side, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
  return id;
}

struct TCase {
  std::string name;
  std::function<void()> set;    // state on top of the plain case
  std::function<void()> unset;  // back to the plain case
};

}  // namespace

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
  const GLuint mipRepeat = MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT);
  const GLuint mipTrilinear =
      MakeTexture(256, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR, GL_REPEAT);
  const GLuint plainRepeat = MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_REPEAT);
  const GLuint mipClamp = MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP);
  const GLuint mipEdge =
      MakeTexture(256, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_CLAMP_TO_EDGE);
  const GLuint plainClamp = MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_CLAMP);
  const GLuint plainEdge = MakeTexture(256, false, GL_LINEAR, GL_LINEAR, GL_CLAMP_TO_EDGE);
  const GLuint nearest = MakeTexture(256, false, GL_NEAREST, GL_NEAREST, GL_REPEAT);
  const GLuint lightmapMip =
      MakeTexture(128, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR, GL_REPEAT);
  const GLuint lightmapLinear = MakeTexture(128, false, GL_LINEAR, GL_LINEAR, GL_REPEAT);

  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_FOG);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glDepthMask(GL_TRUE);
  glColor4ub(255, 255, 255, 255);

  // Full-window quad; unit 0 repeats the texture to 1:1, unit 1 stretches
  // the lightmap over the window. The colours are the vertex colours.
  const float su = static_cast<float>(width) / 256.0f, tv = static_cast<float>(height) / 256.0f;
  const float positions[] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
  const float coords0[] = {0, 0, su, 0, su, tv, 0, tv};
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
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, colours);

  const auto bind0 = [](GLuint texture) {
    return [texture] {
      glEnable(GL_TEXTURE_2D);
      glBindTexture(GL_TEXTURE_2D, texture);
    };
  };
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
  const auto both = [](std::function<void()> a, std::function<void()> b) {
    return [a, b] {
      a();
      b();
    };
  };
  const auto none = [] {};
  const auto blend = [](GLenum source, GLenum destination) {
    return [source, destination] {
      glEnable(GL_BLEND);
      glBlendFunc(source, destination);
    };
  };
  const auto noBlend = [] { glDisable(GL_BLEND); };
  const std::vector<TCase> cases = {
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
      {"tex + alpha test", both(bind0(mipRepeat), [] {
         glEnable(GL_ALPHA_TEST);
         glAlphaFunc(GL_GEQUAL, 0.5f);
       }),
       [] { glDisable(GL_ALPHA_TEST); }},
      {"tex + GL fog", both(bind0(mipRepeat), [] {
         glEnable(GL_FOG);
         glFogi(GL_FOG_MODE, GL_LINEAR);
       }),
       [] { glDisable(GL_FOG); }},
      {"tex + depth test off", both(bind0(mipRepeat), [] { glDisable(GL_DEPTH_TEST); }),
       [] { glEnable(GL_DEPTH_TEST); }},
      {"tex + depth writes off", both(bind0(mipRepeat), [] { glDepthMask(GL_FALSE); }),
       [] { glDepthMask(GL_TRUE); }},
      {"tex + polygon offset", both(bind0(mipRepeat), [] {
         glEnable(GL_POLYGON_OFFSET_FILL);
         glPolygonOffset(0.1f, 100.0f);
       }),
       [] { glDisable(GL_POLYGON_OFFSET_FILL); }},
      {"depth only (colour mask off)", [] {
         glDisable(GL_TEXTURE_2D);
         glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
       },
       [] { glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE); }},
      {"hidden (fails depth)", both(bind0(mipRepeat), [] { glDepthFunc(GL_LESS); }),
       [] { glDepthFunc(GL_LEQUAL); }},
  };

  const double pixels = static_cast<double>(width) * height;
  std::vector<double> best(cases.size(), 1e30);
  for (int round = 0; round < rounds; ++round) {
    for (size_t k = 0; k < cases.size(); ++k) {
      const TCase& c = cases[k];
      c.set();
      // A warm-up quad compiles the state's code outside the timing.
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glDrawArrays(GL_QUADS, 0, 4);
      glFinish();
      const double start = ProcessCpuSeconds();
      for (int i = 0; i < quads; ++i) {
        // "hidden" keeps the first quad's depth so later quads fail the test.
        if (c.name.rfind("hidden", 0) != 0) glClear(GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_QUADS, 0, 4);
        if (i % 8 == 7) glFlush();
      }
      glFinish();
      best[k] = std::min(best[k], ProcessCpuSeconds() - start);
      c.unset();
      glDisable(GL_TEXTURE_2D);
    }
  }
  std::printf("%dx%d, %d quads per case, best of %d rounds: ns of CPU (all threads) per pixel\n",
              width, height, quads, rounds);
  for (size_t k = 0; k < cases.size(); ++k)
    std::printf("%-36s %6.2f\n", cases[k].name.c_str(), best[k] * 1e9 / (pixels * quads));
  platform::SwapGLWindow();
  return 0;
}

}  // namespace vx

int main(int argc, char** argv) { return vx::RunFill(argc, argv); }
