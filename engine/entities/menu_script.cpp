// Menu script loader (see menu_script.h).
//
// Index: line cleaning and words; defines; property lines (items, actions,
// assets); the block walk of one file; the list files and the whole load.
#include "engine/entities/menu_script.h"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <set>
#include <unordered_map>

#include "engine/common/cvars.h"
#include "engine/common/log.h"
#include "engine/common/text.h"

namespace vx {

namespace {

// The text given to ReadMenuDefines is depth 0, so a file eight includes down still gives its
// defines while its own #include lines are passed over.
constexpr int kMaxIncludeDepth = 8;

// ---- lines and words ----------------------------------------------------------------

std::string_view TrimSpaces(std::string_view text) {
  // Only the space character counts as blank here; a tab would stay part of the text. The result
  // is a view into the caller's characters, so those must outlive it.
  const size_t begin = text.find_first_not_of(' ');
  if (begin == std::string_view::npos) return {};
  // A non-blank was found above, so the second search cannot fail. For "  ab " begin is 2 and the
  // last non-blank is at 3, which gives a length of 2.
  return text.substr(begin, text.find_last_not_of(' ') + 1 - begin);
}

// Trailing blanks stay. Like TrimSpaces it returns a view, so a result taken from a temporary must
// be copied within the same expression.
std::string_view TrimLeft(std::string_view text) {
  const size_t begin = text.find_first_not_of(' ');
  return begin == std::string_view::npos ? std::string_view{} : text.substr(begin);
}

// Quotes go first and the trim comes after, so blanks just inside the quotes are lost too: "\"
// main \"" becomes "main".
std::string WithoutQuotes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '"') out += c;
  return std::string(TrimSpaces(out));
}

// Words split at blanks outside double quotes; the quotes stay.
std::vector<std::string> SplitWords(std::string_view text, size_t limit) {
  std::vector<std::string> words;
  std::string word;
  bool quoted = false;
  for (char c : TrimLeft(text)) {
    // The quote only flips the state and is then appended below like any other character. An
    // unclosed quote makes the rest of the text one word.
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) {
      // A run of blanks arrives here with an empty word and adds nothing, so no empty words are
      // returned.
      if (!word.empty()) {
        words.push_back(std::move(word));
        // A moved-from string has an unspecified value; clearing it makes it a sound start for the
        // next word.
        word.clear();
        if (words.size() == limit) return words;
      }
      continue;
    }
    word += c;
  }
  if (!word.empty() && words.size() < limit) words.push_back(std::move(word));
  return words;
}

// A missing word and one that ParseInteger refuses both give 0, so callers need no check of the
// word count.
int32_t WordAsInteger(const std::vector<std::string>& words, size_t index) {
  int value = 0;
  if (index >= words.size() || !ParseInteger(words[index], value)) return 0;
  return value;
}

// Team Arena's defines give feeders in hexadecimal ("0x04").
int32_t WordAsCode(const std::vector<std::string>& words, size_t index) {
  // More than two characters are required, so a bare "0x" is left to the decimal path.
  if (index < words.size() && words[index].size() > 2 && words[index][0] == '0' &&
      (words[index][1] == 'x' || words[index][1] == 'X')) {
    char* end = nullptr;
    // Parsing starts after the prefix, and the whole remainder must be hexadecimal: "0x04" gives
    // 4, while "0x1g" stops at the g and gives 0. Values above 0xffff also give 0.
    const long value = std::strtol(words[index].c_str() + 2, &end, 16);
    if (end && *end == '\0' && value >= 0 && value <= 0xffff) return static_cast<int32_t>(value);
    return 0;
  }
  return WordAsInteger(words, index);
}

float WordAsNumber(const std::vector<std::string>& words, size_t index) {
  return index < words.size() ? TextToNumber(words[index]) : 0.0f;
}

// Components missing from the line become 0, so a colour written with three numbers gets 0 as its
// fourth.
TMenuColour FourNumbers(const std::vector<std::string>& words, size_t first) {
  return {WordAsNumber(words, first), WordAsNumber(words, first + 1),
          WordAsNumber(words, first + 2), WordAsNumber(words, first + 3)};
}

bool Contains(std::string_view text, std::string_view part) {
  return text.find(part) != std::string_view::npos;
}

// Every occurrence of `name` (lower case) in `text`, any case, becomes `value`.
std::string ReplaceAllIgnoringCase(const std::string& text, const std::string& lower,
                                   const std::string& name, const std::string& value) {
  std::string out;
  size_t from = 0;
  // Offsets found in the lower-case copy are used to cut the original, so both strings must match
  // byte for byte in length.
  for (size_t at = lower.find(name); at != std::string::npos; at = lower.find(name, from)) {
    out.append(text, from, at - from);
    out += value;
    // The search goes on behind the match in the source text and never looks at the inserted
    // value, so a value that contains its own name cannot loop. An empty name would not advance,
    // which is why ApplyFirstDefine filters it out.
    from = at + name.size();
  }
  out.append(text, from, std::string::npos);
  return out;
}

// The first define (file order) named in `rest` replaces all its occurrences;
// later defines are left alone.
std::string ApplyFirstDefine(const std::string& rest, const TRTCWMenuDefines& defines) {
  const std::string lower = Lower(rest);
  // The name is matched as plain text, not as a whole word. If "big" is defined before "bigger", a
  // line with "bigger" takes the value of "big" followed by "ger", so the order of the defines
  // matters.
  for (const TDefinition& definition : defines.Items)
    if (!definition.Name.empty() && Contains(lower, definition.Name))
      return ReplaceAllIgnoringCase(rest, lower, definition.Name, definition.Value);
  return rest;
}

// ---- property lines -------------------------------------------------------------------

// A keyword line split into what follows the keyword, with the first define
// applied, and its first words.
struct TPropertyLine {
  // Keeps quotes and inner blanks; used for values that may hold several words, such as texts and
  // file names.
  std::string rest;
  std::vector<std::string> words;
  // Quotes around the word are still there; callers that need the bare text pass it through
  // WithoutQuotes.
  std::string FirstWord() const { return words.empty() ? std::string() : words[0]; }
};

// The offset is found in a lower-case copy but applied to the original line, so values keep their
// case except where a define is put in.
TPropertyLine ReadProperty(const std::string& line, size_t keywordEnd,
                           const TRTCWMenuDefines& defines) {
  TPropertyLine property;
  property.rest = ApplyFirstDefine(line.substr(keywordEnd), defines);
  // Six words cover the longest property, setitemcolor: an item name, a kind and four numbers.
  property.words = SplitWords(property.rest, 6);
  return property;
}

// Several keywords may share one case in ItemProperty, and two of these values exist only so that
// their lines are claimed and refused.
enum class TItemKey {
  kSetItemColor,
  kRect,
  kBackground,
  kFullScreen,
  kVisible,
  kName,
  kPlayLooped,
  kPlay,
  kTextFont,
  kText,
  kTextAlign,
  kTextAlignX,
  kTextAlignY,
  kForeColor,
  kBackColor,
  kTextStyle,
  kStyle,
  kFadeOut,
  kTextScale,
  kTextFile,
  kShow,
  kGroup,
  kCinematic,
  kElementType,
  kType,
  kFocusColor,
  kOpen,
  kClose,
  kHide,
  kExec,
  kUIScript,
  kAllowCutscene,
  kCvarTest,
  kCvarFloat,
  kCvar,
  kFeeder,
  kOwnerDraw,
  kElementHeight,
  kMaxChars
};

// The word must be lower case, as it is looked up in a lowered line. Its trailing blank is part of
// the match: it keeps "text " from taking a "textfont" line and "cvar " from taking a "cvarfloat"
// line.
struct TItemKeyword {
  const char* word;
  TItemKey key;
};

// Tested in this order; the first that occurs anywhere in the line wins.
constexpr TItemKeyword kItemKeywords[] = {
    {"setitemcolor ", TItemKey::kSetItemColor},
    {"rect ", TItemKey::kRect},
    {"background ", TItemKey::kBackground},
    {"fullscreen ", TItemKey::kFullScreen},
    {"visible ", TItemKey::kVisible},
    {"name ", TItemKey::kName},
    {"playlooped ", TItemKey::kPlayLooped},
    {"play ", TItemKey::kPlay},
    {"textfont ", TItemKey::kTextFont},
    {"text ", TItemKey::kText},
    {"textalign ", TItemKey::kTextAlign},
    {"textalignx ", TItemKey::kTextAlignX},
    {"textaligny ", TItemKey::kTextAlignY},
    {"forecolor ", TItemKey::kForeColor},
    {"backcolor ", TItemKey::kBackColor},
    // Before "style " and "type ", which they contain: Team Arena's text
    // style and list element type are not backgrounds or item types.
    {"textstyle ", TItemKey::kTextStyle},
    {"style ", TItemKey::kStyle},
    {"fadeout ", TItemKey::kFadeOut},
    {"textscale ", TItemKey::kTextScale},
    {"textfile ", TItemKey::kTextFile},
    {"show ", TItemKey::kShow},
    {"group ", TItemKey::kGroup},
    {"cinematic ", TItemKey::kCinematic},
    {"elementtype ", TItemKey::kElementType},
    {"type ", TItemKey::kType},
    {"focuscolor ", TItemKey::kFocusColor},
    {"open ", TItemKey::kOpen},
    {"close ", TItemKey::kClose},
    {"hide ", TItemKey::kHide},
    {"exec ", TItemKey::kExec},
    {"uiscript ", TItemKey::kUIScript},
    {"allowcutscene ", TItemKey::kAllowCutscene},
    {"cvartest ", TItemKey::kCvarTest},
    {"cvarfloat ", TItemKey::kCvarFloat},
    {"cvar ", TItemKey::kCvar},
    {"feeder ", TItemKey::kFeeder},
    {"ownerdraw ", TItemKey::kOwnerDraw},
    {"elementheight ", TItemKey::kElementHeight},
    {"maxchars ", TItemKey::kMaxChars},
};

// The font a "textfont" word selects, given the asset sizes read so far.
int32_t SelectTextFont(const std::string& word, const TRTCWassetGlobalDef& assets,
                       const TEntitiesHost& sources) {
  // A negative asset size skips the lookup, so the fallbacks below decide: first font for "1",
  // middle for "2", last for "3". With five fonts the middle is (5 - 1) / 2 = 2.
  const auto nearest = [&](int32_t size) { return size < 0 ? -1 : sources.FindFont(size); };
  const int32_t count = sources.FontCount();
  int32_t font = -1;
  if (word == "1") {
    font = nearest(assets.Font);
    if (font == -1) font = 0;
  } else if (word == "2") {
    font = nearest(assets.BigFont);
    if (font == -1) font = (count - 1) / 2;
  } else if (word == "3") {
    font = nearest(assets.SmallFont);
    if (font == -1) font = count - 1;
  }
  // An index past the end is dropped, and then the first font stands in for it. Words other than
  // "1" to "3" also end at font 0, and -1 comes back only when there are no fonts.
  if (font > count - 1) font = -1;
  if (font == -1 && count > 0) font = 0;
  return font;
}

// The old lines are cleared before reading, so an empty name or a failed read leaves the item with
// no lines and a count of 0.
void ReadTextFile(const std::string& word, TRTCWMenuItem& item, const TEntitiesHost& sources) {
  const std::string name = WithoutQuotes(word);
  item.TextFile = name.empty() ? std::string() : sources.FindFile(name);
  item.Lines.clear();
  std::string text;
  if (!item.TextFile.empty() && sources.ReadFile(item.TextFile, text))
    item.Lines = SplitLines(text);
  item.LineCount = static_cast<int32_t>(item.Lines.size());
}

// One property line of an item, an action or the menu record. False when no
// keyword took it.
bool ItemProperty(const std::string& line, TRTCWMenuItem& item, const TRTCWassetGlobalDef& assets,
                  const TRTCWMenuDefines& defines, const TEntitiesHost& sources) {
  // Used only to find the keyword; the values are cut from the original line.
  const std::string lower = Lower(line);
  for (const TItemKeyword& keyword : kItemKeywords) {
    // The match may lie anywhere in the line, so moving an entry in the table can change which
    // property a line sets.
    const size_t at = lower.find(keyword.word);
    if (at == std::string::npos) continue;
    const TPropertyLine p =
        ReadProperty(line, at + std::char_traits<char>::length(keyword.word), defines);
    // Each line that a keyword takes overwrites all the slots, and unused ones are emptied. The
    // record therefore holds the words of its last matched line, without leftovers from a longer
    // one before it.
    for (size_t i = 0; i < item.Words.size(); ++i)
      item.Words[i] = i < p.words.size() ? p.words[i] : std::string();
    switch (keyword.key) {
      case TItemKey::kSetItemColor: {
        // The expected form is item name, kind, four numbers. Another kind changes no colour, yet
        // the line still counts as read.
        const std::string kind = p.words.size() > 1 ? Lower(p.words[1]) : std::string();
        if (kind == "backcolor") {
          item.SetBack = true;
          // Only the name is kept here; ResolveReferences turns it into an item index once the
          // whole file has been read.
          item.SetBackName = Lower(p.FirstWord());
          item.SetBackColor = FourNumbers(p.words, 2);
        } else if (kind == "forecolor") {
          item.SetFore = true;
          item.SetForeName = Lower(p.FirstWord());
          item.SetForeColor = FourNumbers(p.words, 2);
        }
        break;
      }
      case TItemKey::kRect:
        for (size_t i = 0; i < 4; ++i) item.Rect[i] = WordAsNumber(p.words, i);
        break;
      case TItemKey::kBackground:
        // The whole rest of the line is used, so a name may contain blanks.
        item.Background = WithoutQuotes(p.rest);
        if (!item.Background.empty()) sources.RequestShader(item.Background);
        item.BackgroundIsShader = true;
        break;
      case TItemKey::kFullScreen:
        // Exactly "1" switches this on; any other word, or none, switches it off. The visible and
        // allowcutscene cases follow the same rule.
        item.FullScreen = p.FirstWord() == "1";
        break;
      case TItemKey::kVisible:
        item.Visible = p.FirstWord() == "1";
        break;
      case TItemKey::kName:
        item.Name = WithoutQuotes(p.rest);
        break;
      case TItemKey::kPlayLooped:
      case TItemKey::kPlay:
        item.Sound = WithoutQuotes(p.rest);
        // Both keywords write the same two fields, so the later of a "play" and a "playlooped"
        // line in one record wins.
        item.SoundLooped = keyword.key == TItemKey::kPlayLooped;
        break;
      case TItemKey::kTextFont:
        item.TextFont = SelectTextFont(p.FirstWord(), assets, sources);
        break;
      case TItemKey::kText:
        item.Text = WithoutQuotes(p.rest);
        break;
      case TItemKey::kTextAlign:
        item.TextAlign = WordAsInteger(p.words, 0);
        break;
      case TItemKey::kTextAlignX:
        item.TextAlignX = WordAsInteger(p.words, 0);
        break;
      case TItemKey::kTextAlignY:
        item.TextAlignY = WordAsInteger(p.words, 0);
        break;
      case TItemKey::kForeColor:
        // A line without values leaves the colour as it was, whereas an empty focuscolor line sets
        // all four components to 0.
        if (!p.words.empty()) item.ForeColor = FourNumbers(p.words, 0);
        break;
      case TItemKey::kBackColor:
        if (!p.words.empty()) item.BackColor = FourNumbers(p.words, 0);
        break;
      case TItemKey::kStyle:
        item.Style = WordAsInteger(p.words, 0);
        break;
      case TItemKey::kFadeOut:
        item.FadeOut = p.FirstWord();
        break;
      case TItemKey::kTextScale:
        item.TextScale = WordAsNumber(p.words, 0);
        break;
      case TItemKey::kTextFile:
        ReadTextFile(p.FirstWord(), item, sources);
        break;
      case TItemKey::kShow:
        item.Show = p.FirstWord();
        break;
      case TItemKey::kGroup:
        item.Group = p.FirstWord();
        break;
      case TItemKey::kCinematic:
        item.Cinematic = WithoutQuotes(p.rest);
        break;
      case TItemKey::kType:
        item.Type = WordAsInteger(p.words, 0);
        break;
      case TItemKey::kFocusColor:
        item.FocusColor = FourNumbers(p.words, 0);
        break;
      case TItemKey::kOpen:
        item.Open = p.FirstWord();
        break;
      case TItemKey::kClose:
        item.Close = p.FirstWord();
        break;
      case TItemKey::kHide:
        item.Hide = p.FirstWord();
        break;
      case TItemKey::kExec:
        item.Exec = WithoutQuotes(p.rest);
        break;
      case TItemKey::kUIScript:
        // Shares the Exec field with "exec"; the prefix tells the two apart, and the later line
        // replaces the earlier one.
        item.Exec = "uiscript " + WithoutQuotes(p.rest);
        break;
      case TItemKey::kAllowCutscene:
        item.AllowCutscene = p.FirstWord() == "1";
        break;
      case TItemKey::kCvarTest:
        item.CvarTest = WithoutQuotes(p.rest);
        break;
      case TItemKey::kTextStyle:
      case TItemKey::kElementType:
        return false;  // read (so that no later keyword takes them), not used
      case TItemKey::kCvarFloat:
        item.Cvar = WithoutQuotes(p.FirstWord());
        // The range holds only if name, default, minimum and maximum are all present. With fewer
        // words the missing numbers are stored as 0 and this flag is false.
        item.HasCvarRange = p.words.size() >= 4;
        item.CvarDefault = WordAsNumber(p.words, 1);
        item.CvarMin = WordAsNumber(p.words, 2);
        item.CvarMax = WordAsNumber(p.words, 3);
        break;
      case TItemKey::kCvar:
        item.Cvar = WithoutQuotes(p.FirstWord());
        break;
      case TItemKey::kFeeder:
        item.Feeder = WordAsCode(p.words, 0);
        break;
      case TItemKey::kOwnerDraw:
        item.OwnerDraw = WordAsCode(p.words, 0);
        break;
      case TItemKey::kElementHeight:
        item.ElementHeight = WordAsNumber(p.words, 0);
        break;
      case TItemKey::kMaxChars:
        // Keeps the count between 0 and kMaxFieldChars whatever the script says; a word that is
        // not a number gives 0.
        item.MaxChars = std::clamp(WordAsInteger(p.words, 0), 0, kMaxFieldChars);
        break;
    }
    return true;
  }
  return false;
}

bool AssetProperty(const std::string& line, TRTCWassetGlobalDef& assets,
                   const TRTCWMenuDefines& defines, const TEntitiesHost& sources) {
  const std::string lower = Lower(line);
  // "bigfont " and "smallfont " must stand before "font ", which both contain. The switch below
  // goes by position, so the order of the list and the case numbers have to change together.
  static constexpr const char* kAssetKeywords[] = {
      "bigfont ", "smallfont ", "font ", "cursor ", "fadeclamp ", "fadecycle ", "fadeamount "};
  for (size_t k = 0; k < std::size(kAssetKeywords); ++k) {
    const size_t at = lower.find(kAssetKeywords[k]);
    if (at == std::string::npos) continue;
    const TPropertyLine p =
        ReadProperty(line, at + std::char_traits<char>::length(kAssetKeywords[k]), defines);
    switch (k) {
      case 0:
        // The size is the second word, after the font's name: for font "fonts/a" 16 the value is
        // 16. A line with only one word gives 0.
        assets.BigFont = WordAsInteger(p.words, 1);
        break;
      case 1:
        assets.SmallFont = WordAsInteger(p.words, 1);
        break;
      case 2:
        assets.Font = WordAsInteger(p.words, 1);
        break;
      case 3:
        assets.Cursor = WithoutQuotes(p.rest);
        if (!assets.Cursor.empty()) sources.RequestShader(assets.Cursor);
        break;
      case 4:
        assets.FadeClamp = WordAsNumber(p.words, 0);
        break;
      case 5:
        assets.FadeCycle = WordAsNumber(p.words, 0);
        break;
      default:
        assets.FadeAmount = WordAsNumber(p.words, 0);
        break;
    }
    return true;
  }
  return false;
}

// ---- one menu file --------------------------------------------------------------------

// The text with every "/* ... */" comment removed (an unclosed one runs to
// the end); the line breaks inside a comment stay, a "//" comment hides a
// "/*" after it on its line.
std::string WithoutBlockComments(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inBlock = false, inLineComment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The zero stands in at the end of the text, so looking one character ahead never reads past
    // it.
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    if (c == '\n') inLineComment = false;
    if (inBlock) {
      if (c == '*' && next == '/') {
        inBlock = false;
        // Steps over the slash so that it cannot start another comment together with the next
        // character.
        ++i;
      } else if (c == '\n') {
        // Without these line breaks, statements before and after a comment of several lines would
        // run together.
        out += c;
      }
      continue;
    }
    if (!inLineComment && c == '/' && next == '/') inLineComment = true;
    if (!inLineComment && c == '/' && next == '*') {
      inBlock = true;
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

// Pairs of words (label, value) of a "cvarFloatList" or "cvarStrList" block;
// quotes and separating commas dropped.
std::vector<std::pair<std::string, std::string>> ChoicePairs(const std::string& text) {
  std::vector<std::string> words;
  for (std::string word : SplitWords(text, 512)) {
    while (!word.empty() && word.back() == ',') word.pop_back();
    // Commas outside the quotes are already gone at this point, so "Low", becomes Low, while a
    // comma inside the quotes stays part of the word.
    word = WithoutQuotes(word);
    if (!word.empty() && word != ",") words.push_back(std::move(word));
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // The words "Low" 0 "High" 1 give (Low, 0) and (High, 1). A last word without a partner is
  // dropped.
  for (size_t i = 0; i + 1 < words.size(); i += 2) pairs.emplace_back(words[i], words[i + 1]);
  return pairs;
}

// The file's statements one per line: ";" ends a statement, "}" stands on a
// line of its own, "{" ends one. A "{" alone on its line joins the line
// before, so that a block word and its brace on two lines ("action" / "{")
// read as one.
std::vector<std::string> MenuStatements(const std::string& text) {
  std::string reshaped;
  reshaped.reserve(text.size() + text.size() / 8);
  // Comments may span lines, so they go before the text is split. The result needs a name of its
  // own because the line views below point into it.
  const std::string uncommented = WithoutBlockComments(text);
  for (std::string_view raw : SplitLineViews(uncommented)) {
    for (char c : CleanScriptLine(raw, true)) {
      if (c == ';')
        reshaped += '\n';
      else if (c == '}')
        reshaped += "\n}\n";
      else if (c == '{')
        reshaped += "{\n";
      else
        reshaped += c;
    }
    reshaped += '\n';
  }
  std::vector<std::string> lines;
  for (std::string_view raw : SplitLineViews(reshaped)) {
    std::string line = CleanScriptLine(raw, false);
    // The reshaping leaves many blank lines, for example around each "}"; they are dropped here,
    // so a brace below can look at the last real statement.
    if (line.empty()) continue;
    // The brace joins only a line that has no brace yet. After "menuDef {" or "}", and at the
    // start of the file, it stays a statement of its own.
    if (line == "{" && !lines.empty() && !Contains(lines.back(), "{") &&
        !Contains(lines.back(), "}"))
      lines.back() += " {";
    else
      lines.push_back(std::move(line));
  }
  return lines;
}

// Drops the folders and the last extension: "ui\main.menu" becomes "main" and "ui/a.b.menu"
// becomes "a.b".
std::string MenuNameOfFile(const std::string& fileName) {
  std::string name = fileName;
  std::replace(name.begin(), name.end(), '\\', '/');
  const size_t slash = name.find_last_of('/');
  if (slash != std::string::npos) name.erase(0, slash + 1);
  const size_t dot = name.find_last_of('.');
  if (dot != std::string::npos) name.erase(dot);
  return name;
}

// Turns the names stored by ItemProperty into indexes, with -1 for an empty or unknown name. It
// has to run after all items are read, since an action may name an item further down, and the item
// order must not change afterwards.
void ResolveReferences(TRTCWMenus& menu, TRTCWMenuItem& action) {
  action.FadeOutItem = FindMenuItem(menu, action.FadeOut);
  action.SetBackItem = FindMenuItem(menu, action.SetBackName);
  action.SetForeItem = FindMenuItem(menu, action.SetForeName);
}

}  // namespace

void ReadMenuDefines(const std::string& text, const TEntitiesHost& sources,
                     TRTCWMenuDefines& defines) {
  // Holds the lower-case paths already included, so a file included twice adds its defines once
  // and files that include each other come to an end.
  std::set<std::string> seen;
  // A std::function is needed because the lambda calls itself by name. An included file is read at
  // the point of its #include line, so its defines land between those before and after that line.
  std::function<void(const std::string&, int)> read = [&](const std::string& body, int depth) {
    for (std::string_view raw : SplitLineViews(body)) {
      const std::string line = CleanScriptLine(raw, false);
      const size_t define = line.find("#define ");
      if (define != std::string::npos) {
        const std::string_view rest = TrimLeft(std::string_view(line).substr(define + 8));
        bool quoted = false;
        // Stays at the full length when no blank follows the name, which gives the define an empty
        // value.
        size_t split = rest.size();
        for (size_t i = 0; i < rest.size(); ++i) {
          if (rest[i] == '"') quoted = !quoted;
          if (rest[i] == ' ' && !quoted) {
            split = i;
            break;
          }
        }
        TDefinition definition;
        // Stored in lower case because ApplyFirstDefine searches a lowered line; the value loses
        // its case as well. "#define WHITE 1 1 1 1" gives "white" and "1 1 1 1".
        definition.Name = Lower(rest.substr(0, split));
        definition.Value = Lower(TrimLeft(rest.substr(split)));
        // Repeated names are all kept; the earliest one takes effect, as ApplyFirstDefine stops at
        // its first hit.
        defines.Items.push_back(std::move(definition));
        continue;
      }
      const size_t include = line.find("#include ");
      if (include == std::string::npos || depth >= kMaxIncludeDepth) continue;
      const std::string name = WithoutQuotes(line.substr(include + 9));
      const std::string path = name.empty() ? std::string() : sources.FindFile(name);
      std::string included;
      // The path is marked as seen before the read, so a file that cannot be read is not tried
      // again.
      if (!path.empty() && seen.insert(Lower(path)).second && sources.ReadFile(path, included))
        read(included, depth + 1);
    }
  };
  read(text, 0);
  defines.Count = static_cast<int32_t>(defines.Items.size());
}

// Walks the statements with a brace depth and block flags, chooses the record each line belongs to
// and lets ItemProperty or AssetProperty fill it; references and index lists follow at the end.
// Both output pointers may be null.
TRTCWMenus ParseMenuFile(const std::string& text, const std::string& fileName,
                         const TRTCWMenuDefines& defines, const TEntitiesHost& sources,
                         int32_t* skippedLines, TMenuFileReport* report) {
  TRTCWMenus menu;
  menu.Name = MenuNameOfFile(fileName);
  menu.Assets.Cursor = sources.DefaultCursor();
  // This refers to the record set that menu.Def holds, so menu.Def must not be replaced while the
  // function still writes through def.
  TRTCWmenuDef& def = MutableDef(menu);

  enum class Section { kNone, kAsset, kMenu } section = Section::kNone;
  enum class Part { kMenu, kOnOpen, kOnEsc, kItem } part = Part::kMenu;
  // The file's outer brace is depth 1, a menuDef or assetGlobalDef block 2, an itemDef, onOpen or
  // onEsc block 3, and an action inside an item 4.
  int64_t depth = 0;
  bool inAction = false, inMouseEnter = false, inShowCvar = false;
  bool inDoubleClick = false, inChoices = false;
  std::string choices;  // the words of the choice block being read
  int32_t skipped = 0;
  // Counts every line that was not read, but lists at most 64 different keywords of up to 32
  // characters, so a broken file cannot swell the report.
  const auto skip = [&](const std::string& property) {
    ++skipped;
    if (!report) return;
    std::string word =
        Lower(SplitWords(property, 1).empty() ? property : SplitWords(property, 1)[0]);
    word = WithoutQuotes(word);
    if (word.size() > 32) word.resize(32);
    auto& keywords = report->SkippedKeywords;
    const auto it = std::find_if(keywords.begin(), keywords.end(),
                                 [&](const auto& entry) { return entry.first == word; });
    if (it != keywords.end())
      ++it->second;
    else if (keywords.size() < 64)
      keywords.emplace_back(word, 1);
  };

  for (const std::string& line : MenuStatements(text)) {
    const bool opens = Contains(line, "{");
    const bool closes = Contains(line, "}");
    // Raised before the line is examined and lowered only at the end of the loop, so both brace
    // lines count as part of their block.
    if (opens) ++depth;
    const std::string lower = Lower(line);
    // The line that opens an action or mouse-enter block is read as a
    // property line too; no keyword is missing there.
    bool opensBlock = false;
    if (opens && Contains(lower, "action")) {
      inAction = opensBlock = true;
    } else if (opens && Contains(lower, "mouseenter")) {
      inMouseEnter = opensBlock = true;
    } else if (opens && Contains(lower, "showcvar")) {
      inShowCvar = true;
      continue;
    } else if (opens && Contains(lower, "doubleclick")) {
      inDoubleClick = true;
      continue;
    } else if (opens && (Contains(lower, "cvarfloatlist") || Contains(lower, "cvarstrlist"))) {
      inChoices = true;
      // Cleared for each block, so that the choices of one item do not run into the next.
      choices.clear();
      continue;
    } else if (Contains(lower, "assetglobaldef")) {
      section = Section::kAsset;
      continue;
    } else if (Contains(lower, "menudef")) {
      section = Section::kMenu;
      part = Part::kMenu;
      // A further menuDef in the same file starts the item list anew, while properties already
      // read into the menu record stay.
      def.Items.clear();
      continue;
    } else if (Contains(lower, "onopen")) {
      part = Part::kOnOpen;
      continue;
    } else if (Contains(lower, "onesc")) {
      part = Part::kOnEsc;
      continue;
    } else if (Contains(lower, "itemdef")) {
      part = Part::kItem;
      def.Items.emplace_back();
      continue;
    }
    if (closes) {
      // The collected words are handed over before the flags are reset on the next line, because
      // inChoices decides whether there is anything to store.
      if (inChoices && !def.Items.empty()) def.Items.back().Item.CvarChoices = ChoicePairs(choices);
      // One closing brace ends whichever of these blocks is open, so they are not expected to nest
      // in each other.
      inAction = inMouseEnter = inShowCvar = inDoubleClick = inChoices = false;
    }

    const std::string property(TrimLeft(line));
    if (!property.empty() && property != "}") {
      // Looked up again for each line, since adding an item may move the others in memory. A line
      // that finds no target is ignored without being counted.
      TRTCWMenuItem* target = nullptr;
      bool asset = false;
      if (inAction) {
        // The flags are tested before the depth: lines in these blocks stand deeper than 3 and
        // would match none of the depth tests below.
        if (!def.Items.empty()) target = &def.Items.back().Action;
      } else if (inDoubleClick) {
        if (!def.Items.empty()) target = &def.Items.back().DoubleClick;
      } else if (inChoices) {
        // Stops adding once the text has reached 65536 characters, which bounds the memory an
        // unclosed list can take.
        if (choices.size() < 65536) choices += " " + property;
      } else if (inShowCvar) {
        // Lines in this block carry no keyword, so the raw text is kept; with several lines the
        // last one remains.
        if (!def.Items.empty()) def.Items.back().Item.ShowCvar = property;
      } else if (inMouseEnter) {
        // Mouse-enter blocks have no effect here.
      } else if (section == Section::kAsset && depth == 2) {
        asset = true;
      } else if (section == Section::kMenu && depth == 2 && part == Part::kMenu) {
        // Closing a block does not reset part, so the menu's own properties are taken up to the
        // first onOpen, onEsc or itemDef.
        target = &def.Menu;
      } else if (section == Section::kMenu && depth == 3) {
        if (part == Part::kOnOpen)
          target = &def.OnOpen;
        else if (part == Part::kOnEsc)
          target = &def.OnEsc;
        else if (part == Part::kItem && !def.Items.empty())
          target = &def.Items.back().Item;
      }
      if (asset && !AssetProperty(property, menu.Assets, defines, sources)) skip(property);
      // ItemProperty must stay ahead of the opensBlock test: it does the reading, and with the
      // order swapped the line that opens a block would not be read at all.
      if (target && !ItemProperty(property, *target, menu.Assets, defines, sources) && !opensBlock)
        skip(property);
    }
    // The continue statements above bypass this, which keeps the count right because
    // MenuStatements puts each "}" on a line of its own.
    if (closes) --depth;
  }

  // A name given in the script takes precedence over the one made from the file name.
  if (!def.Menu.Name.empty()) menu.Name = def.Menu.Name;
  def.ItemCount = static_cast<int32_t>(def.Items.size());
  ResolveReferences(menu, def.OnOpen);
  ResolveReferences(menu, def.OnEsc);
  for (int32_t i = 0; i < def.ItemCount; ++i) {
    TRTCWMenuItems& entry = def.Items[static_cast<size_t>(i)];
    ResolveReferences(menu, entry.Action);
    ResolveReferences(menu, entry.DoubleClick);
    entry.Item.CinematicId = -1;
    // Done before the cvar test, whose continue would otherwise keep items without one out of the
    // focus list.
    if (TakesFocus(entry.Item)) def.Focusable.push_back(i);
    TRTCWMenuItem& item = entry.Item;
    if (item.CvarTest.empty()) continue;
    // The check is made once, at load. An item whose cvar does not exist yet gets a warning and
    // stays out of CvarItems.
    if (!sources.CvarExists(item.CvarTest)) {
      Log(LogLevel::kWarning, "menus", "Cvar Not Found: " + item.CvarTest);
      continue;
    }
    def.CvarItems.push_back(i);
    // The trimmed view points into a temporary, which lives just long enough for the new string to
    // copy it.
    item.ShowCvar = std::string(TrimLeft(WithoutQuotes(item.ShowCvar)));
  }
  def.FocusableCount = static_cast<int32_t>(def.Focusable.size());
  def.CvarItemCount = static_cast<int32_t>(def.CvarItems.size());
  menu.Focus = -1;
  // Added to the caller's total over several files, while the report receives this file's count
  // alone.
  if (skippedLines) *skippedLines += skipped;
  if (report) {
    report->File = fileName;
    report->SkippedLines = skipped;
  }
  return menu;
}

// The defines are loaded first because ParseMenuFile applies them line by line; the menus then
// follow in list order. A missing file is passed over, and without ui/menus.txt no menus are
// loaded.
TMenuScripts LoadMenuScripts(const TEntitiesHost& sources) {
  TMenuScripts scripts;
  EngineLog("");
  EngineLog("--- Menu Scripts ---");
  const auto find = [&](const std::string& name) { return sources.FindFile(name); };
  const auto read = [&](const std::string& path, std::string& text) {
    return !path.empty() && sources.ReadFile(path, text);
  };
  std::string text;
  if (read(find("ui/menudef.h"), text)) ReadMenuDefines(text, sources, scripts.Defines);

  std::string list;
  if (read(find("ui/menus.txt"), list)) {
    std::string ingame;
    // The added line break keeps the last entry of the first list apart from the first entry of
    // the second.
    if (read(find("ui/ingame.txt"), ingame)) list += "\n" + ingame;
    // A file the list names again is read and parsed once: its later
    // lines add copies of the first menu parsed from it (-1: no such file).
    std::unordered_map<std::string, int32_t> parsed;
    for (std::string_view raw : SplitLineViews(list)) {
      const std::string line = Lower(CleanScriptLine(raw, true));
      if (!Contains(line, "loadmenu")) continue;
      const size_t open = line.find('"');
      // Without an opening quote this is npos as well, so the single test below covers both
      // missing quotes.
      const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
      if (close == std::string::npos) continue;
      const std::string name = line.substr(open + 1, close - open - 1);
      // An existing entry is left untouched, and first tells whether the name is new. The -1 stays
      // if the file is not found or not read, so later lines with that name add nothing.
      const auto [known, first] = parsed.try_emplace(Lower(name), -1);
      if (!first) {
        // The copy shares its record set with the first menu until MutableDef separates them.
        if (known->second >= 0)
          scripts.Menus.push_back(scripts.Menus[static_cast<size_t>(known->second)]);
        continue;
      }
      const std::string path = find(name);
      if (path.empty() || !read(path, text)) continue;
      TMenuFileReport report;
      // Taken before the menu is added, so it is the index the new menu is about to get.
      known->second = static_cast<int32_t>(scripts.Menus.size());
      scripts.Menus.push_back(
          ParseMenuFile(text, name, scripts.Defines, sources, &scripts.SkippedLines, &report));
      if (report.SkippedLines > 0) scripts.Reports.push_back(std::move(report));
    }
  }
  for (const TMenuFileReport& report : scripts.Reports) {
    std::string words;
    // Builds a list such as "textstyle 3, foo 1", each keyword followed by its number of lines.
    for (const auto& [word, count] : report.SkippedKeywords)
      words += (words.empty() ? "" : ", ") + word + " " + std::to_string(count);
    Log(LogLevel::kInfo, "menus",
        report.File + ": " + std::to_string(report.SkippedLines) + " lines not read (" + words +
            ")");
  }
  if (scripts.SkippedLines > 0)
    Log(LogLevel::kInfo, "menus", "Menu lines not read: " + std::to_string(scripts.SkippedLines));
  EngineLog("Menus Loaded: " + std::to_string(scripts.Menus.size()));
  return scripts;
}

// Depends on Type, Cvar and Feeder, which scripts set on separate lines in any order, so the
// answer holds only once the item is fully read.
bool TakesFocus(const TRTCWMenuItem& item) {
  switch (item.Type) {
    case 1:
      return true;
    case 4:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
      return !item.Cvar.empty();
    case 6:
      return item.Feeder != 0;
    default:
      return false;
  }
}

// Every record set is made as a TRTCWmenuDef (never const): writing through
// the shared pointer is sound.
TRTCWmenuDef& SharedDefForLoad(TRTCWMenus& menu) { return const_cast<TRTCWmenuDef&>(*menu.Def); }

// Gives a record set that belongs to this menu alone. Write through this function, not through
// SharedDefForLoad, or the change shows in every menu sharing the set. The reference is good only
// while menu.Def keeps that set.
TRTCWmenuDef& MutableDef(TRTCWMenus& menu) {
  // Copies only when another owner exists; a sole owner is changed in place.
  if (menu.Def.use_count() > 1) menu.Def = std::make_shared<TRTCWmenuDef>(*menu.Def);
  return SharedDefForLoad(menu);
}

int32_t FindMenuItem(const TRTCWMenus& menu, const std::string& name) {
  // Without this test an empty reference could match the first item that has no name.
  if (name.empty()) return -1;
  // With duplicate names the first item in file order is returned.
  for (size_t i = 0; i < menu.Def->Items.size(); ++i)
    if (SameText(menu.Def->Items[i].Item.Name, name)) return static_cast<int32_t>(i);
  return -1;
}

}  // namespace vx
