// libFuzzer target for the shader script parser: every input is read as one
// script file, and every shader found in it is parsed. Besides the
// sanitizers' checks, each parsed shader must keep its counts equal to the
// sizes of its lists and at most eight frames per stage, the invariants the
// stage renderer indexes by.
//
// Seeds: fuzz/corpus/shader_parser (small hand-written scripts).
// Run: shader_parser_fuzz -max_total_time=600 fuzz/corpus/shader_parser
#include "engine/materials/shader_parser.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckShader(const vx::TShader& shader) {
  Check(shader.LayerCount == static_cast<int32_t>(shader.Layers.size()));
  Check(shader.DeformCount == static_cast<int32_t>(shader.Deforms.size()));
  for (const vx::TLayer& layer : shader.Layers) {
    Check(layer.FrameCount == layer.Names.size());
    Check(layer.Names.size() <= vx::kMaxLayerFrames);
    Check(layer.TcModCount == static_cast<int32_t>(layer.TcMods.size()));
    Check(layer.RgbGenCount == static_cast<int32_t>(layer.RgbGens.size()));
  }
  if (shader.SkyType == 2)
    for (const std::string& name : shader.SkyNames) Check(!name.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<vx::TShaderSrc> sources;
  std::vector<std::string> problems;
  vx::ParseShaderScript(text, "fuzz", sources, problems);
  for (const vx::TShaderSrc& source : sources) {
    Check(source.FileName == "fuzz");
    CheckShader(vx::ParseShader(source.Name, source.Body, problems));
    vx::NormaliseShaderName(source.Name);
  }
  // The whole input as one body too: bodies reach the parser only through
  // the splitter above, but the parser must hold on its own.
  CheckShader(vx::ParseShader("fuzz", text, problems));
  vx::ExtractBumpName(std::string(text.substr(0, 256)));
  return 0;
}
