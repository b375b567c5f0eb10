// JPEG screenshots of the back buffer.
//
// Files go to "ScreenShots/<game folder or Main>/<name>_NNN.jpg" under the
// base folder, NNN being the first free number 000..999; <name> is the
// loaded map's name or "Vexlar". With all 1000 names taken nothing is
// written and nothing is said.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx {

// Grabs the viewport of the current back buffer, writes the JPEG (quality
// 100) and prints "Saved Screenshot " + the file's name.
void TakeScreenshot();

// Encodes RGB pixels, rows top first, tightly packed, as a baseline JPEG.
// False (and `out` empty) when libjpeg refuses the picture.
bool EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                std::vector<uint8_t>& out);

}  // namespace vx
