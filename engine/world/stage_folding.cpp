// Stages folded onto further texture units: which stages fold and how each
// unit's texture environment combines with the units below it.
#include "engine/world/world_render_local.h"

#include <algorithm>

#include "engine/platform/gl_api.h"

namespace vx {

namespace {

bool ModulateAddAvailable() {
  if (EditWorldRender().modulateAdd < 0)
    EditWorldRender().modulateAdd = gl::GLHas("GL_ATI_texture_env_combine3") ? 1 : 0;
  return EditWorldRender().modulateAdd == 1;
}

// Texture environment of a unit that mixes the texture over what the units
// below made, by the texture's alpha (alpha mixed the same way), and back.
void SetMixByAlpha(bool on) {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, on ? GL_INTERPOLATE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, on ? GL_INTERPOLATE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB, on ? GL_TEXTURE : GL_CONSTANT);
  glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_ALPHA, on ? GL_TEXTURE : GL_CONSTANT);
}

// A unit that adds texture times `colour` to what the units below made
// (texture times the environment colour plus the previous result), and back.
void SetAdd(bool on, const std::array<uint8_t, 4>& colour) {
  const GLfloat rgba[4] = {colour[0] / 255.0f, colour[1] / 255.0f, colour[2] / 255.0f,
                           colour[3] / 255.0f};
  const GLfloat none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, on ? rgba : none);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, on ? GL_MODULATE_ADD_ATI : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, on ? GL_MODULATE_ADD_ATI : GL_MODULATE);
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB, on ? GL_SRC_COLOR : GL_SRC_ALPHA);
}

}  // namespace

TFold FoldOf(const TLayer& layer) {
  if (!layer.Blend || layer.AlphaTest) return TFold::kNone;
  if (layer.BlendSrc == GL_ONE && layer.BlendDst == GL_ONE)
    return ModulateAddAvailable() ? TFold::kAdd : TFold::kNone;
  if (layer.BlendSrc == GL_SRC_ALPHA && layer.BlendDst == GL_ONE_MINUS_SRC_ALPHA)
    return TFold::kMixByAlpha;
  if ((layer.BlendSrc == GL_DST_COLOR && layer.BlendDst == GL_ZERO) ||
      (layer.BlendSrc == GL_ZERO && layer.BlendDst == GL_SRC_COLOR))
    return TFold::kModulate;
  if ((layer.BlendSrc == GL_DST_COLOR && layer.BlendDst == GL_SRC_COLOR) ||
      (layer.BlendSrc == GL_SRC_COLOR && layer.BlendDst == GL_DST_COLOR))
    return TFold::kModulateTwice;
  return TFold::kNone;
}

int32_t FoldUnits() {
  int32_t& units = EditWorldRender().maxFoldUnits;
  if (units < 0) {
    GLint count = 1;
    glGetIntegerv(GL_MAX_TEXTURE_UNITS, &count);
    units = std::clamp<int32_t>(count, 1, 4);
  }
  return units;
}

void SetFoldEnvironment(TFold fold, const std::array<uint8_t, 4>& addColour, bool on) {
  if (fold == TFold::kModulateTwice) {
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, on ? GL_COMBINE : GL_MODULATE);
    if (on) glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GL_MODULATE);
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, on ? 2.0f : 1.0f);
  } else if (fold == TFold::kMixByAlpha) {
    SetMixByAlpha(on);
  } else if (fold == TFold::kAdd) {
    SetAdd(on, addColour);
  }
}

}  // namespace vx
