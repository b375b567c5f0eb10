// Entity text parser: the player-start pass over the raw bytes and the block
// pass over the lines (see bsp_entities.h).
#include "engine/world/bsp_entities.h"

#include <cctype>
#include <charconv>
#include <cmath>

#include "engine/common/text.h"
#include "engine/common/cvars.h"

namespace vx {

namespace {

// A whole number with optional blanks around it; anything else is 0.
int32_t TextToInteger(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || text.empty()) return 0;
  return value;
}

// The blank-separated words of a value.
std::vector<std::string> Words(std::string_view text) {
  std::vector<std::string> words;
  size_t pos = 0;
  while (pos < text.size()) {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
    const size_t start = pos;
    while (pos < text.size() && text[pos] != ' ' && text[pos] != '\t') ++pos;
    if (pos > start) words.emplace_back(text.substr(start, pos - start));
  }
  return words;
}

// Three numbers as written; missing ones are 0.
Vec3 ThreeNumbers(std::string_view text) {
  const std::vector<std::string> words = Words(text);
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < 3 && i < words.size(); ++i) v[i] = TextToNumber(words[i]);
  return {v[0], v[1], v[2]};
}

Vec3 FileToWorld(const Vec3& v) { return {v.x, v.z, -v.y}; }

// The player-start origin: three whole numbers (a fraction is cut off, a
// word that is no number reads 0).
Vec3 SpawnOrigin(std::string_view text) {
  const std::vector<std::string> words = Words(text);
  float v[3] = {0.0f, 0.0f, 0.0f};
  for (size_t i = 0; i < 3 && i < words.size(); ++i) {
    float number = 0.0f;
    if (TryTextToNumber(words[i], number)) v[i] = static_cast<float>(TruncToInt(number));
  }
  return {v[0], v[2], -v[1]};
}

bool IsPlayerStart(std::string_view className) {
  const std::string lower = Lower(className);
  return lower == "info_player_deathmatch" || lower == "info_player_start";
}

// A closed block of the player-start pass: keys at even positions, values
// at odd ones.
void AddSpawnPointFrom(const std::vector<std::string>& list, TEntityText& result) {
  if (list.empty()) return;
  size_t classIndex = 0;  // the first entry when there is no "classname" key
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i] == "classname") {
      classIndex = i + 1;
      break;
    }
  if (classIndex >= list.size() || !IsPlayerStart(list[classIndex])) return;

  TBSPSpawnPoint point;
  bool current = false;
  for (size_t i = 0; i + 1 < list.size(); i += 2) {
    if (list[i] == "origin")
      point.origin = SpawnOrigin(list[i + 1]);
    else if (list[i] == "angle")
      point.angle = TextToNumber(list[i + 1]);
    else if (list[i] == "spawnflags")
      current = true;
  }
  result.spawnPoints.push_back(point);
  if (current) result.currentSpawnPoint = static_cast<int32_t>(result.spawnPoints.size() - 1);
}

void CollectSpawnPoints(std::string_view text, TEntityText& result) {
  std::string token;
  bool quoteOpen = false;
  std::vector<std::string> list;
  for (const char c : text) {
    switch (c) {
      case '\t':
      case '\n':
      case '\r':
      case '{':
        break;
      case '"':
        if (quoteOpen) {
          list.push_back(list.size() % 2 == 0 ? Lower(token) : token);
          quoteOpen = false;
        } else {
          token.clear();
          quoteOpen = true;
        }
        break;
      case '}':
        AddSpawnPointFrom(list, result);
        list.clear();
        break;
      default:
        token += c;
    }
  }
}

// The text between the n-th and the next double quote of `line` (n from 0);
// with no closing quote the rest of the line.
bool QuotedPart(const std::string& line, int n, std::string& out) {
  size_t pos = 0;
  for (int i = 0; i < 2 * n + 1; ++i) {
    pos = line.find('"', pos);
    if (pos == std::string::npos) return false;
    ++pos;
  }
  const size_t end = line.find('"', pos);
  out = line.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
  return true;
}

// Keys stored as they are (strings), as numbers and as whole numbers.
struct TStringKey {
  const char* key;
  std::string TBSPEntity::*field;
};
struct TFloatKey {
  const char* key;
  float TBSPEntity::*field;
};
struct TIntegerKey {
  const char* key;
  int32_t TBSPEntity::*field;
};

const TStringKey kStringKeys[] = {{"classname", &TBSPEntity::ClassName},
                                  {"noise", &TBSPEntity::Noise},
                                  {"targetname", &TBSPEntity::TargetName},
                                  {"target", &TBSPEntity::Target},
                                  {"music", &TBSPEntity::Music},
                                  {"message", &TBSPEntity::Message},
                                  {"team", &TBSPEntity::Team},
                                  {"model", &TBSPEntity::Model},
                                  {"model2", &TBSPEntity::Model2},
                                  {"filename", &TBSPEntity::FileName},
                                  {"moveto", &TBSPEntity::MoveTo},
                                  {"endtarget", &TBSPEntity::EndTarget},
                                  {"parent", &TBSPEntity::Parent},
                                  {"type", &TBSPEntity::DoorType},
                                  {"ainame", &TBSPEntity::AIName}};
const TFloatKey kFloatKeys[] = {{"roll", &TBSPEntity::Roll},
                                {"speed", &TBSPEntity::Speed},
                                {"closespeed", &TBSPEntity::CloseSpeed},
                                {"_minlight", &TBSPEntity::MinLight},
                                {"lip", &TBSPEntity::Lip},
                                {"wait", &TBSPEntity::Wait},
                                {"random", &TBSPEntity::Random}};
const TIntegerKey kIntegerKeys[] = {{"light", &TBSPEntity::Light},
                                    {"spawnflags", &TBSPEntity::SpawnFlags},
                                    {"nobots", &TBSPEntity::NoBots},
                                    {"particletype", &TBSPEntity::ParticleType}};

void StoreKey(TBSPEntity& entity, const std::string& key, const std::string& rawValue,
              bool& angleSeen) {
  const std::string value = key == "message" ? rawValue : Lower(rawValue);
  for (const TStringKey& k : kStringKeys)
    if (key == k.key) {
      entity.*k.field = value;
      return;
    }
  for (const TFloatKey& k : kFloatKeys)
    if (key == k.key) {
      entity.*k.field = TextToNumber(value);
      return;
    }
  for (const TIntegerKey& k : kIntegerKeys)
    if (key == k.key) {
      entity.*k.field = TextToInteger(value);
      return;
    }
  if (key == "origin") {
    entity.Origin = FileToWorld(ThreeNumbers(value));
    entity.HasOrigin = true;
  } else if (key == "_color") {
    entity.Color = ThreeNumbers(value);
  } else if (key == "_color2") {
    entity.Color2 = ThreeNumbers(value);
  } else if (key == "angle") {
    // "angle" wins over "angles" in the same block, whichever comes first;
    // -1 and -2 mean straight up and straight down.
    entity.Angle = TextToNumber(value);
    if (entity.Angle == -1.0f) {
      entity.Angles = {-90.0f, -1.0f, 0.0f};
    } else if (entity.Angle == -2.0f) {
      entity.Angles = {90.0f, -2.0f, 0.0f};
    } else {
      entity.Angles = {0.0f, entity.Angle, 0.0f};
    }
    angleSeen = true;
  } else if (key == "angles") {
    if (!angleSeen) {
      entity.Angles = ThreeNumbers(value);
      entity.Angle = entity.Angles.y;
    }
  } else if (!key.empty() && !value.empty()) {
    entity.Extra.push_back({key, value});
    entity.ExtraCount = static_cast<int32_t>(entity.Extra.size());
  }
}

}  // namespace

TBSPEntity ParseEntityBlock(const std::vector<std::string>& lines, size_t first, size_t last) {
  TBSPEntity entity;
  bool angleSeen = false;
  for (size_t i = first; i <= last && i < lines.size(); ++i) {
    std::string key, value;
    if (!QuotedPart(lines[i], 0, key)) continue;  // brace lines
    key = Lower(key);
    QuotedPart(lines[i], 1, value);
    StoreKey(entity, key, value, angleSeen);
  }
  return entity;
}

namespace {

// Calls `block(first, last)` for each block of `lines`: from a line with
// "{" to the next line with "}"; a "}" before any "{" is skipped.
template <typename Block>
void ForEachBlock(const std::vector<std::string>& lines, Block&& block) {
  constexpr size_t kNone = static_cast<size_t>(-1);
  size_t start = kNone, end = kNone;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (start == kNone && line.find('{') != std::string::npos) start = i;
    if (end == kNone && line.find('}') != std::string::npos) end = i;
    if (end != kNone && (start == kNone || end < start)) {
      start = end = kNone;
      continue;
    }
    if (start != kNone && end != kNone) {
      block(start, end);
      start = end = kNone;
    }
  }
}

}  // namespace

TEntityText ParseEntities(std::string_view lump) {
  const size_t zero = lump.find('\0');
  const std::string_view text = zero == std::string_view::npos ? lump : lump.substr(0, zero);

  TEntityText result;
  CollectSpawnPoints(text, result);
  result.lines = SplitLines(text);

  // The records are counted first: a lump of many small blocks then costs
  // one array of the right size, not a doubled one.
  size_t blocks = 0;
  ForEachBlock(result.lines, [&](size_t, size_t) { ++blocks; });
  result.entities.reserve(blocks);
  ForEachBlock(result.lines, [&](size_t first, size_t last) {
    result.entities.push_back(ParseEntityBlock(result.lines, first, last));
  });
  return result;
}

}  // namespace vx
