// fontconfig's match for a family and style.
#include "engine/platform/font_files.h"

#include <fontconfig/fontconfig.h>
#include <strings.h>

namespace vx::platform {

// Asks fontconfig for the best match to a family, weight and upright slant, then accepts it only
// if its family name equals the requested one, ignoring case. The comparison is needed because
// fontconfig offers a substitute when the family is absent.
std::string FindFontFile(const std::string& family, const bool bold) {
  std::string file;
  FcPattern* pattern = FcPatternCreate();
  if (!pattern) return file;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  if (FcPattern* match = FcFontMatch(nullptr, pattern, &result)) {
    FcChar8* matchedFamily = nullptr;
    FcChar8* path = nullptr;
    // `path` points into `match`, so it is copied into `file` before the pattern is destroyed.
    if (FcPatternGetString(match, FC_FAMILY, 0, &matchedFamily) == FcResultMatch &&
        FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch &&
        strcasecmp(reinterpret_cast<const char*>(matchedFamily), family.c_str()) == 0)
      file = reinterpret_cast<const char*>(path);
    FcPatternDestroy(match);
  }
  FcPatternDestroy(pattern);
  return file;
}

}  // namespace vx::platform
