// JPEG screenshots.
//
// glReadPixels hands rows bottom first; JPEG stores them top first, so the
// rows are flipped while the alpha byte is dropped. libjpeg reports errors
// by calling back and never returning: the callback jumps back into
// EncodeJpeg, whose frame holds no object with a destructor between the
// setjmp and the jump.
#include "engine/shell/screenshot.h"

#include <jpeglib.h>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "engine/console/console.h"
#include "engine/platform/file_write.h"
#include "engine/platform/gl_api.h"
#include "engine/common/log.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/game_state.h"

namespace vx {

namespace {

// Everything the error path needs lives here, in memory libjpeg points at,
// so its values are current after the jump.
struct JpegError {
  jpeg_error_mgr manager;
  std::jmp_buf jump;
  unsigned char* buffer = nullptr;  // malloc'd by jpeg_mem_dest
  unsigned long size = 0;
};

[[noreturn]] void OnJpegError(j_common_ptr info) {
  auto* error = reinterpret_cast<JpegError*>(info->err);
  std::longjmp(error->jump, 1);
}

// The last path part of the map name without its extension.
std::string BaseName(const std::string& name) {
  const size_t slash = name.find_last_of("/\\");
  std::string last = slash == std::string::npos ? name : name.substr(slash + 1);
  const size_t dot = last.rfind('.');
  if (dot != std::string::npos) last.resize(dot);
  return last;
}

std::string ThreeDigits(int n) {
  char text[8];
  std::snprintf(text, sizeof(text), "%03d", n);
  return text;
}

}  // namespace

bool EncodeJpeg(const std::vector<uint8_t>& rgb, int width, int height, int quality,
                std::vector<uint8_t>& out) {
  out.clear();
  if (width <= 0 || height <= 0 || rgb.size() < static_cast<size_t>(width) * height * 3)
    return false;
  jpeg_compress_struct info{};
  JpegError error{};
  info.err = jpeg_std_error(&error.manager);
  error.manager.error_exit = OnJpegError;
  if (setjmp(error.jump)) {
    jpeg_destroy_compress(&info);
    std::free(error.buffer);
    return false;
  }
  jpeg_create_compress(&info);
  jpeg_mem_dest(&info, &error.buffer, &error.size);
  info.image_width = static_cast<JDIMENSION>(width);
  info.image_height = static_cast<JDIMENSION>(height);
  info.input_components = 3;
  info.in_color_space = JCS_RGB;
  jpeg_set_defaults(&info);
  jpeg_set_quality(&info, quality, TRUE);
  jpeg_start_compress(&info, TRUE);
  const size_t stride = static_cast<size_t>(width) * 3;
  while (info.next_scanline < info.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb.data() + info.next_scanline * stride);
    jpeg_write_scanlines(&info, &row, 1);
  }
  jpeg_finish_compress(&info);
  out.assign(error.buffer, error.buffer + error.size);
  jpeg_destroy_compress(&info);
  std::free(error.buffer);
  return true;
}

void TakeScreenshot() {
  namespace fs = std::filesystem;
  const std::string name = World().mapLoaded ? BaseName(World().currentMapName) : "Vexlar";
  const fs::path folder = fs::path(BaseFolder()) / "ScreenShots" /
                          (GameFolder().empty() ? std::string("Main") : GameFolder());
  std::error_code ignored;
  fs::create_directories(folder, ignored);

  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  const int w = viewport[2], h = viewport[3];
  if (w <= 0 || h <= 0) return;  // a minimised window has nothing to grab
  glFinish();
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  glPixelStorei(GL_PACK_SKIP_ROWS, 0);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 0);
  std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glPopClientAttrib();

  std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    const uint8_t* from = rgba.data() + static_cast<size_t>(h - 1 - y) * w * 4;
    uint8_t* to = rgb.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      to[x * 3 + 0] = from[x * 4 + 0];
      to[x * 3 + 1] = from[x * 4 + 1];
      to[x * 3 + 2] = from[x * 4 + 2];
    }
  }
  std::vector<uint8_t> jpeg;
  if (!EncodeJpeg(rgb, w, h, 100, jpeg)) return;

  // Each name is created exclusively: an existing file, or a link planted
  // under a free name, is skipped and never followed or overwritten.
  for (int n = 0; n <= 999; ++n) {
    const std::string fileName = name + "_" + ThreeDigits(n) + ".jpg";
    std::string error;
    switch (platform::CreateNewFile((folder / fileName).string(), jpeg, error)) {
      case platform::CreateResult::Exists:
        continue;
      case platform::CreateResult::Failed:
        Log(LogLevel::kError, "shell",
            "Couldn`t write screenshot " + (folder / fileName).string() + ": " + error);
        return;
      case platform::CreateResult::Created:
        if (Console()) Console()->Print("Saved Screenshot " + fileName);
        return;
    }
  }
  Log(LogLevel::kError, "shell",
      "No screenshot written: " + name + "_000.jpg to " + name + "_999.jpg all exist in " +
          folder.string());
}

}  // namespace vx
