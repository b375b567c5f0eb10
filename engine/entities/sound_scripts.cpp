// Sound scripts: symbolic sound names, each with one or more files, read
// from "sound/scripts/filelist.txt" and the script files it lists, and the
// lookup speakers and the playsound command use (see scripts.h).
#include <unordered_set>

#include "engine/common/text.h"
#include "engine/entities/scripts.h"
#include "engine/entities/scripts_local.h"

namespace vx {

using scripts::ScriptLog;
using scripts::ScriptLogOnce;

std::vector<TRTCWSound> ParseSoundScripts(const std::vector<std::string>& lines) {
  std::vector<TRTCWSound> entries;
  int64_t depth = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const bool nextOpens = i + 1 < lines.size() && lines[i + 1].find('{') != std::string::npos;
    if (!line.empty() && line != "{" && depth == 0 && nextOpens) {
      entries.push_back({line, {}, 0});
    } else if (line.find('{') != std::string::npos) {
      ++depth;
    } else if (line.find('}') != std::string::npos) {
      --depth;
    } else if (depth == 1 && !entries.empty()) {
      const size_t at = line.find("sound ");
      if (at == std::string::npos) continue;
      TRTCWSound& entry = entries.back();
      entry.Sounds.push_back(line.substr(at + 6));
      entry.Count = static_cast<int32_t>(entry.Sounds.size());
    }
  }
  return entries;
}

bool LoadSoundScripts() {
  EditScripts().Sounds = {};
  std::string list;
  const std::string listFile = EntitiesHost().FindFile("sound/scripts/filelist.txt");
  if (listFile.empty() || !EntitiesHost().ReadFile(listFile, list)) return false;
  const std::vector<std::string> names = SplitLines(list);
  if (names.empty()) return false;

  // A file the list names again adds nothing the lookup would not find in
  // its first copy (the last entry of a name wins, and a copy holds the
  // same entries): each is read once, so a list naming one big script
  // thousands of times costs one read.
  std::string combined;
  std::unordered_set<std::string> read;
  for (const std::string& name : names) {
    if (name.empty()) continue;
    std::string text;
    const std::string file = EntitiesHost().FindFile("sound/scripts/" + name);
    if (file.empty() || !read.insert(file).second || !EntitiesHost().ReadFile(file, text)) continue;
    combined += text;
    combined += '\n';
  }
  ScriptLog("");
  ScriptLog("--- Sound Script ---");
  EditScripts().Sounds.Items = ParseSoundScripts(CleanScriptLines(combined));
  EditScripts().Sounds.Count = static_cast<int32_t>(EditScripts().Sounds.Items.size());
  for (size_t i = 0; i < EditScripts().Sounds.Items.size(); ++i)
    if (!EditScripts().Sounds.Items[i].Sounds.empty())
      EditScripts().Sounds.Index[Lower(EditScripts().Sounds.Items[i].Name)] = i;
  EditScripts().Sounds.Loaded = true;
  size_t sounds = 0;
  for (const TRTCWSound& entry : EditScripts().Sounds.Items) sounds += entry.Sounds.size();
  ScriptLog("Sound Scripts: " + std::to_string(EditScripts().Sounds.Count));
  ScriptLog("Sounds Listed: " + std::to_string(sounds));
  return true;
}

std::string SoundScriptLookup(const std::string& name) {
  std::string result = name;
  if (!EditScripts().Sounds.Loaded) return result;
  const auto found = EditScripts().Sounds.Index.find(Lower(name));
  if (found == EditScripts().Sounds.Index.end() ||
      found->second >= EditScripts().Sounds.Items.size())
    return result;
  const TRTCWSound& entry = EditScripts().Sounds.Items[found->second];
  if (entry.Sounds.size() == 1) {
    result = entry.Sounds.front();
  } else if (!entry.Sounds.empty()) {
    std::uniform_int_distribution<size_t> pick(0, entry.Sounds.size() - 1);
    result = entry.Sounds[pick(EditScripts().Random)];
  }
  return result;
}

}  // namespace vx
