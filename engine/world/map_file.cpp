// Text map parser (see map_file.h).
//
// Index of this file:
//   TMapTokens     the tokenizer: braces, brackets, quoted and bare words
//   TMapParser     entities, brushDef3 and patchDef2/3 bodies, recovery
//   public         ParseMapText, MapKeyValue
#include "engine/world/map_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "engine/common/text.h"

namespace vx {

namespace {

// ---- TMapTokens ----------------------------------------------------------------------

enum class TTokenKind {
  // Read() gives this again on every further call once the text has run out, so a caller that
  // stops on it needs no separate end test.
  kEnd,
  kOpenBrace,
  kCloseBrace,
  kOpenBracket,
  kCloseBracket,
  kQuoted,
  kWord
};

// `text` is a view into the bytes being parsed and is valid only as long as they are; anything
// kept must be copied. Quoted words come without their quotes, and the end token has empty text.
struct TToken {
  TTokenKind kind = TTokenKind::kEnd;
  std::string_view text;
  int32_t line = 1;
};

// Splits the bytes into tokens and counts lines and brace depth. A quoted
// word ends at its closing quote or, when that is missing, at the end of
// its line.
class TMapTokens {
 public:
  explicit TMapTokens(std::span<const uint8_t> bytes)
      : text_(reinterpret_cast<const char*>(bytes.data()), bytes.size()) {}

  // Brace depth is counted here and not in Read(), so a brace changes it once, when it is
  // consumed, and not when Peek() merely looks at it.
  TToken Next() {
    if (hasPeeked_) {
      hasPeeked_ = false;
      return Count(peeked_);
    }
    return Count(Read());
  }

  // Holds a single token of lookahead: repeated calls give the same token until Next() takes it.
  const TToken& Peek() {
    if (!hasPeeked_) {
      peeked_ = Read();
      hasPeeked_ = true;
    }
    return peeked_;
  }

  // Covers consumed tokens only; a stray '}' at the top level takes it below zero.
  int32_t depth() const { return depth_; }
  int32_t line() const { return line_; }

 private:
  TToken Count(const TToken& token) {
    if (token.kind == TTokenKind::kOpenBrace) ++depth_;
    if (token.kind == TTokenKind::kCloseBrace) --depth_;
    return token;
  }

  // Every newline has to pass through here to be counted. The "//" branch therefore stops in front
  // of the newline and leaves it to the first branch, while block comments count their own.
  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      const char c = text_[pos_];
      if (c == '\n') {
        ++line_;
        ++pos_;
      } else if (static_cast<unsigned char>(c) <= ' ') {
        ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/') {
        while (pos_ < text_.size() && text_[pos_] != '\n') ++pos_;
      } else if (c == '/' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '*') {
        pos_ += 2;
        while (pos_ < text_.size() &&
               !(text_[pos_] == '*' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '/')) {
          if (text_[pos_] == '\n') ++line_;
          ++pos_;
        }
        // A block comment without an end runs to the end of the text; the clamp keeps pos_ from
        // passing it.
        pos_ = std::min(pos_ + 2, text_.size());
      } else {
        return;
      }
    }
  }

  TToken Read() {
    SkipBlanksAndComments();
    TToken token;
    // Taken after the blanks are skipped, so it is the line the token starts on, not the one where
    // the previous token ended.
    token.line = line_;
    if (pos_ >= text_.size()) return token;
    const char c = text_[pos_];
    const size_t start = pos_;
    switch (c) {
      case '{':
        token.kind = TTokenKind::kOpenBrace;
        break;
      case '}':
        token.kind = TTokenKind::kCloseBrace;
        break;
      case '(':
        token.kind = TTokenKind::kOpenBracket;
        break;
      case ')':
        token.kind = TTokenKind::kCloseBracket;
        break;
      case '"': {
        const size_t end = text_.find_first_of("\"\n", start + 1);
        const size_t stop = end == std::string_view::npos ? text_.size() : end;
        token.kind = TTokenKind::kQuoted;
        token.text = text_.substr(start + 1, stop - start - 1);
        // The closing quote is consumed, but a newline that ended the word is left in place so
        // that SkipBlanksAndComments() still counts it.
        pos_ = (stop < text_.size() && text_[stop] == '"') ? stop + 1 : stop;
        return token;
      }
      default: {
        size_t end = start;
        // Braces, brackets and quotes end a word without a blank, so "64)" gives 64 and then ')'.
        // A slash does not: "base//wall" is one word, and a comment is recognised only where a
        // token could start.
        while (end < text_.size() && static_cast<unsigned char>(text_[end]) > ' ' &&
               std::string_view("{}()\"").find(text_[end]) == std::string_view::npos)
          ++end;
        token.kind = TTokenKind::kWord;
        token.text = text_.substr(start, end - start);
        pos_ = end;
        return token;
      }
    }
    token.text = text_.substr(start, 1);
    ++pos_;
    return token;
  }

  std::string_view text_;
  size_t pos_ = 0;
  int32_t line_ = 1;
  int32_t depth_ = 0;
  TToken peeked_;
  bool hasPeeked_ = false;
};

// ---- TMapParser ----------------------------------------------------------------------

// A finite number, the whole word.
bool ParseNumber(std::string_view word, double& value) {
  // from_chars takes no leading '+', so it is removed first. It also stops at the first character
  // it cannot use and accepts "inf" and "nan", hence the checks that "12abc" was read to its end
  // and that the result is finite.
  if (word.empty()) return false;
  if (word.front() == '+') word.remove_prefix(1);
  const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
  return error == std::errc() && end == word.data() + word.size() && std::isfinite(value);
}

// Brings names to one spelling, so that "Base\Wall" and "base/wall" share one entry in the
// material table.
std::string MaterialName(std::string_view text) {
  std::string name = Lower(std::string(text));
  for (char& c : name)
    if (c == '\\') c = '/';
  return name;
}

// A one-pass descent over the tokens: Run() handles the top level, ParseEntity() one entity and
// ParsePrimitive() one primitive. The methods returning bool report a problem themselves when they
// fail, so callers only pass the false upwards; ParseEntity() then skips the rest of the primitive
// by brace depth.
class TMapParser {
 public:
  TMapParser(std::span<const uint8_t> bytes, TD3Map& map) : tokens_(bytes), map_(map) {}

  void Run() {
    for (;;) {
      const TToken token = tokens_.Next();
      switch (token.kind) {
        case TTokenKind::kEnd:
          return;
        case TTokenKind::kOpenBrace:
          ParseEntity(token.line);
          break;
        case TTokenKind::kCloseBrace:
          Problem(token.line, "'}' without an open entity");
          break;
        case TTokenKind::kWord:
          if (SameText(token.text, "version")) {
            double version = 0.0;
            // Only peeked at, so a word that is not a usable version stays in the stream and is
            // reported on the next round. A fraction is cut off: 2.7 becomes 2. The range test
            // comes first because converting a double that does not fit an int32_t is undefined.
            if (tokens_.Peek().kind == TTokenKind::kWord &&
                ParseNumber(tokens_.Peek().text, version) && version >= 0.0 && version < 1e6) {
              map_.version = static_cast<int32_t>(version);
              tokens_.Next();
            }
            break;
          }
          [[fallthrough]];
        default:
          Problem(token.line, "unexpected '" + Shown(token.text) + "' outside an entity");
      }
    }
  }

 private:
  // Cuts quoted file text to 40 characters so that a huge token cannot blow up a problem line.
  static std::string Shown(std::string_view text) { return std::string(text.substr(0, 40)); }

  void Problem(int32_t line, const std::string& text) {
    map_.AddProblem("line " + std::to_string(line) + ": " + text);
  }

  // Consumes tokens until the brace depth is back to `depth`; false when the
  // file ends first.
  bool SkipTo(int32_t depth) {
    // Does nothing when the failed primitive has already consumed the braces that close it, as
    // with "{ }", where the '}' was read in place of the keyword.
    while (tokens_.depth() > depth) {
      if (tokens_.Next().kind == TTokenKind::kEnd) return false;
    }
    return true;
  }

  void ParseEntity(int32_t line) {
    // The depth outside this entity, since its '{' is already counted. Taking it from the counter
    // instead of assuming 0 keeps recovery right after a stray '}' has left the count at -1.
    const int32_t depth = tokens_.depth() - 1;
    TD3MapObject object;
    object.line = line;
    for (;;) {
      const TToken token = tokens_.Next();
      if (token.kind == TTokenKind::kEnd) {
        Problem(line, "the entity has no closing '}'");
        break;
      }
      if (token.kind == TTokenKind::kCloseBrace) break;
      if (token.kind == TTokenKind::kQuoted) {
        // The next token is only peeked at, so when it is a brace or a word it is handled by the
        // next round and not lost with the key.
        if (tokens_.Peek().kind != TTokenKind::kQuoted) {
          Problem(token.line, "key \"" + Shown(token.text) + "\" has no quoted value");
          continue;
        }
        const TToken value = tokens_.Next();
        // Rebuilt with exactly one space between the quoted parts whatever the file had;
        // MapKeyValue() finds key and value by these quotes, and the level's entity text is made
        // from the same lines.
        object.keyLines.push_back("\"" + std::string(token.text) + "\" \"" +
                                  std::string(value.text) + "\"");
        continue;
      }
      if (token.kind == TTokenKind::kOpenBrace) {
        TD3Primative primitive;
        primitive.line = token.line;
        // A primitive that fails is dropped whole, including the planes it had read. Skipping to
        // depth + 1 lands just behind its '}' and still inside the entity, so later keys and
        // primitives are read.
        if (ParsePrimitive(primitive)) {
          object.primitives.push_back(std::move(primitive));
        } else if (!SkipTo(depth + 1)) {
          Problem(line, "the entity has no closing '}'");
          break;
        }
        continue;
      }
      Problem(token.line, "unexpected '" + Shown(token.text) + "' in an entity");
    }
    // Done only after the whole entity is read, because "origin" may follow the primitives it
    // applies to. It must also come before the push_back, as an empty object list is how
    // MoveByOrigin() recognises the first entity. An entity cut off by the end of the file is kept
    // as well.
    MoveByOrigin(object);
    map_.objects.push_back(std::move(object));
  }

  // Brushes and patches of an entity other than the first are written
  // relative to its origin in files of version 2 and up.
  void MoveByOrigin(TD3MapObject& object) const {
    if (map_.version < 2 || map_.objects.empty()) return;
    const std::string origin = MapKeyValue(object, "origin");
    if (origin.empty()) return;
    double o[3] = {0.0, 0.0, 0.0};
    std::string_view rest = origin;
    // All three numbers must read before anything moves, so an origin such as "64 0" leaves the
    // primitives where they are.
    for (double& value : o) {
      const size_t start = rest.find_first_not_of(' ');
      if (start == std::string_view::npos) return;
      rest.remove_prefix(start);
      const size_t end = std::min(rest.find(' '), rest.size());
      if (!ParseNumber(rest.substr(0, end), value)) return;
      rest.remove_prefix(end);
    }
    for (TD3Primative& primitive : object.primitives) {
      // Moving a plane by o turns normal . p = d into normal . p = d + normal . o. With normal (1,
      // 0, 0), distance 8 and origin "64 0 0" the new distance is 72; the normal stays.
      for (TD3BrushPlane& plane : primitive.planes)
        plane.distance += plane.normal[0] * o[0] + plane.normal[1] * o[1] + plane.normal[2] * o[2];
      for (TD3PatchPoint& point : primitive.controls)
        for (int k = 0; k < 3; ++k) point.position[k] += o[k];
    }
  }

  // After the primitive's '{'. True when it read completely, including both
  // closing braces; false after a problem line, somewhere inside it.
  bool ParsePrimitive(TD3Primative& primitive) {
    const TToken keyword = tokens_.Next();
    if (keyword.kind != TTokenKind::kWord) {
      Problem(primitive.line,
              "a primitive without a keyword (only brushDef3, patchDef2 and "
              "patchDef3 are read)");
      return false;
    }
    const std::string kind = Lower(std::string(keyword.text));
    if (kind == "brushdef3") {
      primitive.kind = kD3BrushDef3;
    } else if (kind == "patchdef2") {
      primitive.kind = kD3PatchDef2;
    } else if (kind == "patchdef3") {
      primitive.kind = kD3PatchDef3;
    } else {
      Problem(primitive.line, "unsupported primitive '" + Shown(keyword.text) + "'");
      return false;
    }
    if (!Expect(TTokenKind::kOpenBrace, "'{' after " + kind)) return false;
    // Both body parsers stop in front of the body's '}', which leaves the two closing braces to be
    // checked in one place.
    const bool read =
        primitive.kind == kD3BrushDef3 ? ParseBrush(primitive) : ParsePatch(primitive);
    if (!read) return false;
    return Expect(TTokenKind::kCloseBrace, "'}' closing the " + kind + " body") &&
           Expect(TTokenKind::kCloseBrace, "'}' closing the primitive");
  }

  // Consumes the token even when it does not match. If it was a brace, the depth has counted it,
  // so SkipTo() still finds the right end.
  bool Expect(TTokenKind kind, const std::string& what) {
    const TToken token = tokens_.Next();
    if (token.kind == kind) return true;
    Problem(token.line,
            "expected " + what +
                (token.kind == TTokenKind::kEnd ? std::string(", found the end of the file")
                                                : ", found '" + Shown(token.text) + "'"));
    return false;
  }

  bool Numbers(double* out, int count) {
    for (int i = 0; i < count; ++i) {
      const TToken token = tokens_.Next();
      if (token.kind != TTokenKind::kWord || !ParseNumber(token.text, out[i])) {
        Problem(token.line, token.kind == TTokenKind::kWord
                                ? "'" + Shown(token.text) + "' is not a number"
                                : "a number is missing");
        return false;
      }
    }
    return true;
  }

  bool Bracketed(double* out, int count) {
    return Expect(TTokenKind::kOpenBracket, "'('") && Numbers(out, count) &&
           Expect(TTokenKind::kCloseBracket, "')'");
  }

  // Gives each distinct name one index, in order of first use. Entries are not taken back, so a
  // name stays in the table even if the primitive that brought it is dropped later.
  int32_t Material(std::string_view text) {
    const std::string name = MaterialName(text);
    const auto [it, added] =
        materialIndex_.try_emplace(name, static_cast<int32_t>(map_.materials.size()));
    if (added) map_.materials.push_back(name);
    return it->second;
  }

  bool ReadMaterial(int32_t& material) {
    const TToken token = tokens_.Next();
    if (token.kind != TTokenKind::kQuoted && token.kind != TTokenKind::kWord) {
      Problem(token.line, "a material name is missing");
      return false;
    }
    material = Material(token.text);
    return true;
  }

  // Plane lines up to the body's '}' (left for the caller).
  bool ParseBrush(TD3Primative& brush) {
    while (tokens_.Peek().kind == TTokenKind::kOpenBracket) {
      const int32_t line = tokens_.Peek().line;
      TD3BrushPlane plane;
      double equation[4];
      if (!Bracketed(equation, 4)) return false;
      if (!Expect(TTokenKind::kOpenBracket, "'(' opening the texture matrix") ||
          !Bracketed(plane.texMatrix[0], 3) || !Bracketed(plane.texMatrix[1], 3) ||
          !Expect(TTokenKind::kCloseBracket, "')' closing the texture matrix") ||
          !ReadMaterial(plane.material))
        return false;
      // The editor writes three flags after the material.
      while (tokens_.Peek().kind == TTokenKind::kWord) tokens_.Next();
      // The file's normal may have any length. Dividing the whole equation by it makes the
      // distance a true one, and the sign flips because d moves to the other side: ( 0 0 2 -128 )
      // gives normal (0, 0, 1) and distance 64.
      const double length = std::sqrt(equation[0] * equation[0] + equation[1] * equation[1] +
                                      equation[2] * equation[2]);
      if (!(length > 1e-9)) {
        Problem(line, "a plane without a normal");
        return false;
      }
      for (int k = 0; k < 3; ++k) plane.normal[k] = equation[k] / length;
      plane.distance = -equation[3] / length;
      // Tested before adding, so exactly kMaxBrushPlanes planes are accepted and the next one
      // drops the brush.
      if (brush.planes.size() == kMaxBrushPlanes) {
        Problem(line, "a brush of more than " + std::to_string(kMaxBrushPlanes) + " planes");
        return false;
      }
      brush.planes.push_back(plane);
    }
    if (tokens_.Peek().kind == TTokenKind::kCloseBrace) return true;
    const TToken token = tokens_.Next();
    Problem(token.line, "expected a plane line, found '" + Shown(token.text) + "'");
    return false;
  }

  bool ParsePatch(TD3Primative& patch) {
    if (!ReadMaterial(patch.material)) return false;
    double info[7];
    // The two forms differ here only in the count of header numbers; just the first two, width and
    // height, are used.
    const int infoCount = patch.kind == kD3PatchDef3 ? 7 : 5;
    if (!Bracketed(info, infoCount)) return false;
    const double width = info[0], height = info[1];
    // Checked while still doubles, before the casts and the resize, so a fractional or huge size
    // neither gets rounded nor causes a large allocation.
    if (width != std::floor(width) || height != std::floor(height) || width < 3 || height < 3 ||
        width > kMaxMapPatchSide || height > kMaxMapPatchSide) {
      Problem(patch.line, "a patch of " + FloatText(width) + " x " + FloatText(height) +
                              " control points (3 to " + std::to_string(kMaxMapPatchSide) +
                              " a side)");
      return false;
    }
    patch.width = static_cast<int32_t>(width);
    patch.height = static_cast<int32_t>(height);
    patch.controls.resize(static_cast<size_t>(patch.width) * patch.height);
    if (!Expect(TTokenKind::kOpenBracket, "'(' opening the control points")) return false;
    // The file lists columns: column c holds the points of rows 0 .. h - 1.
    for (int32_t c = 0; c < patch.width; ++c) {
      if (!Expect(TTokenKind::kOpenBracket, "'(' opening a column of control points")) return false;
      for (int32_t r = 0; r < patch.height; ++r) {
        double point[5];
        if (!Bracketed(point, 5)) return false;
        // Turns the file's column order into row order. In a patch 3 wide and 5 high, the third
        // point of the second column (r = 2, c = 1) goes to index 2 * 3 + 1 = 7.
        TD3PatchPoint& target = patch.controls[static_cast<size_t>(r) * patch.width + c];
        for (int k = 0; k < 3; ++k) target.position[k] = point[k];
        target.texCoord[0] = point[3];
        target.texCoord[1] = point[4];
      }
      if (!Expect(TTokenKind::kCloseBracket, "')' closing a column of control points"))
        return false;
    }
    if (!Expect(TTokenKind::kCloseBracket, "')' closing the control points")) return false;
    if ((patch.width & 1) == 0 || (patch.height & 1) == 0)
      Problem(patch.line, "a patch of even size: its last column or row is not drawn");
    return true;
  }

  static std::string FloatText(double value) {
    char buffer[32];
    // Prints 5 as "5" and 2.5 as "2.5"; ten significant digits with sign, point and exponent fit
    // easily into the buffer.
    std::snprintf(buffer, sizeof buffer, "%.10g", value);
    return buffer;
  }

  TMapTokens tokens_;
  TD3Map& map_;
  std::unordered_map<std::string, int32_t> materialIndex_;
};

}  // namespace

void TD3Map::AddProblem(std::string text) {
  // Counted before the limit is applied, so problemCount keeps growing after the list is full and
  // the difference tells how many lines were left out.
  ++problemCount;
  if (problems.size() < kMaxMapProblems) problems.push_back(std::move(text));
}

// Clears everything a previous use of `map` may have left. The vertices go too, since their
// material indices refer to the old table.
void ParseMapText(std::span<const uint8_t> text, TD3Map& map) {
  map.version = 0;
  map.objects.clear();
  map.materials.clear();
  map.vertices.clear();
  map.problems.clear();
  map.problemCount = 0;
  TMapParser(text, map).Run();
}

// The first matching line wins when a key occurs twice. An empty result does not tell a missing
// key from an empty value.
std::string MapKeyValue(const TD3MapObject& object, const std::string& key) {
  for (const std::string& line : object.keyLines) {
    // "key" "value": the key ends at the second quote.
    const size_t keyEnd = line.find('"', 1);
    if (keyEnd == std::string::npos || !SameText(std::string_view(line).substr(1, keyEnd - 1), key))
      continue;
    const size_t valueStart = line.find('"', keyEnd + 1);
    if (valueStart == std::string::npos || line.size() < valueStart + 2) return {};
    // Drops the opening and the closing quote. For the line "origin" "0 0 64", 17 characters long,
    // the value starts after the quote at 9 and has 17 - 9 - 2 = 6 characters. The length check
    // above keeps this subtraction from wrapping.
    return line.substr(valueStart + 1, line.size() - valueStart - 2);
  }
  return {};
}

}  // namespace vx
