// Text map fixtures (see map_text.h).
#include "tests/map_text.h"

#include <sstream>

namespace vx::test {

namespace {

// Builds pieces of a text map as strings. BoxBrush states a box as six outward-facing planes, one
// PlaneLine each, RoomBrushes joins six such boxes into a closed room, and Entity puts braces
// around keys and primitives.
std::string PlaneLine(double a, double b, double c, double d, const std::string& material) {
  std::ostringstream out;
  out << "  ( " << a << " " << b << " " << c << " " << d
      << " ) ( ( 0.0078125 0 0 ) ( 0 0.0078125 0 ) ) \"" << material << "\" 0 0 0\n";
  return out.str();
}

}  // namespace

std::string BoxBrush(double x0, double y0, double z0, double x1, double y1, double z1,
                     const std::string& material) {
  // Points inside give a negative a*x + b*y + c*z + d on all six planes, so upper bounds go in
  // negated: z1 = 64 becomes 0 0 1 -64.
  return "{\n brushDef3\n {\n" + PlaneLine(0, 0, 1, -z1, material) +
         PlaneLine(0, 0, -1, z0, material) + PlaneLine(1, 0, 0, -x1, material) +
         PlaneLine(-1, 0, 0, x0, material) + PlaneLine(0, 1, 0, -y1, material) +
         PlaneLine(0, -1, 0, y0, material) + " }\n}\n";
}

std::string RoomBrushes(double s, double h, const std::string& walls, const std::string& floor,
                        const std::string& ceiling) {
  const double t = 16.0;
  // North and south run t past the room to fill the corners that east and west leave, so the boxes
  // touch without overlapping.
  return BoxBrush(-s - t, -s - t, -t, s + t, s + t, 0, floor) +
         BoxBrush(-s - t, -s - t, h, s + t, s + t, h + t, ceiling) +
         BoxBrush(s, -s, 0, s + t, s, h, walls) +           // east
         BoxBrush(-s - t, -s, 0, -s, s, h, walls) +         // west
         BoxBrush(-s - t, s, 0, s + t, s + t, h, walls) +   // north
         BoxBrush(-s - t, -s - t, 0, s + t, -s, h, walls);  // south
}

std::string Entity(const std::string& keys, const std::string& primitives) {
  return "{\n" + keys + primitives + "}\n";
}

}  // namespace vx::test
