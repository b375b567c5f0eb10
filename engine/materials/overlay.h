// The 2D overlay primitives: rectangles and single lines of system-font
// text over the 3D view.
//
// Coordinates are window pixels with the origin at the bottom-left corner
// (x right, y up) over the current window size, except where an operation
// counts its vertical position `top` from the window's top edge. Text is
// drawn from the system font's glyph atlas (system_font.h) at a fractional
// raster position; the raster position is the pen on the baseline. A null
// font draws nothing. Colours are 0..1 with a separate alpha.
#pragma once

#include <cstdint>
#include <string>

#include "engine/common/vec_math.h"

namespace vx {

struct TSystemFont;

// Text alignment of DrawTextAligned: x is the right end, the left end or
// the centre of the line.
enum TTextAlignment : int32_t { kAlignRight = 0, kAlignLeft = 1, kAlignCentre = 2 };

// Rectangle x..x+width, y..y+height showing the whole texture, tinted by the
// colour. Texture 0 shows the plain colour. Sets its own orthographic
// projection; leaves face culling on and blending off.
// Window-pixel drawing: pushes the projection (an orthographic one over the
// window, origin bottom-left) and the model-view matrix, which is reset when
// `resetModelView` is set; PopWindowProjection restores both and leaves the
// model-view matrix selected.
void PushWindowProjection(bool resetModelView);
void PopWindowProjection();

void DrawTexturedQuad(uint32_t texture, const Vec3& colour, float x, float y, float width,
                      float height, float alpha);
void DrawColouredQuad(const Vec3& colour, float x, float y, float width, float height, float alpha);

// Rectangle drawn with every stage of a shader of the interface shader
// manager; `t` shifts the texture vertically. Draws nothing until the
// shader managers exist.
void RenderSquareShader(int32_t shader, float t, float x, float y, float width, float height);

// Width in pixels of the text in the font; 7 for each character whose width
// cannot be read (every character when there is no font).
int32_t TextWidth(const std::string& text, const TSystemFont* font);

// One line whose box top lies `top` pixels below the window's top edge.
void DrawTextTop(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                 float top, float alpha, float lineHeight);
// One line at raster position x, y.
void DrawTextAt(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                float y, float alpha);
// One line aligned on x, its box top `top` pixels below the window's top.
void DrawTextAligned(const std::string& text, const Vec3& colour, const TSystemFont* font, float x,
                     float top, float alpha, float lineHeight, int32_t alignment);

}  // namespace vx
