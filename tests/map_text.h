// Text map fixtures: brushes, patches and entities written as the editor
// writes them, for the parser, geometry and level tests.
#pragma once

#include <string>

namespace vx::test {

// A brushDef3 block of the axis-aligned box [x0, x1] x [y0, y1] x [z0, z1]
// (file axes), every face with `material` and a texture matrix of one image
// per 128 units.
std::string BoxBrush(double x0, double y0, double z0, double x1, double y1, double z1,
                     const std::string& material = "textures/test/wall");

// The six brushes (16 units thick) around the hollow box [-size, size] x
// [-size, size] x [0, height]: floor, ceiling and four walls.
std::string RoomBrushes(double size, double height, const std::string& walls,
                        const std::string& floor, const std::string& ceiling);

// An entity block of the given key lines and primitives.
std::string Entity(const std::string& keys, const std::string& primitives = "");

}  // namespace vx::test
