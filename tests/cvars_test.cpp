// Console variables: setting and showing values of each kind, the number
// conversion, Cvars.ini (renaming sections, keeping foreign entries, values
// that are no booleans) and the multitexture flag the driver decides.
#include "engine/common/common_host.h"
#include "engine/common/cvars.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/common/log.h"
#include "engine/console/console.h"
#include "engine/platform/ini_file.h"
#include "engine/shell/game_state.h"
#include "engine/shell/gl_window.h"
#include "tests/engine_fixture.h"

namespace {

// The rows fix the accepted grammar: blanks around the number, a sign, a missing digit group on
// one side of the point and an exponent pass. Hex, inf, nan, a decimal comma, a dangling exponent
// and a second number are refused, as is 1e999, which is too large for a float.
TEST(NumberConversion, AcceptsDecimalTextsOnly) {
  struct Case {
    const char* text;
    bool ok;
    float value;
  };
  const Case cases[] = {
      {"45", true, 45},   {" 1.5 ", true, 1.5f}, {"-2", true, -2},    {"+3", true, 3},
      {".5", true, 0.5f}, {"5.", true, 5},       {"1e3", true, 1000}, {"2.5E-1", true, 0.25f},
      {"", false, 0},     {"abc", false, 0},     {"1,5", false, 0},   {"1e", false, 0},
      {"0x10", false, 0}, {"inf", false, 0},     {"nan", false, 0},   {"1 2", false, 0},
      {"-", false, 0},    {"1e999", false, 0},
  };
  for (const Case& c : cases) {
    // The preset -99 matches no row, so a conversion that returns true without writing its result
    // fails the comparison below. The output of refused texts is left unchecked.
    float value = -99.0f;
    EXPECT_EQ(vx::TryTextToNumber(c.text, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_FLOAT_EQ(value, c.value) << c.text;
    }
  }
  // 1e20 lies far outside int32_t, where a plain cast is undefined in C++, so the result has to be
  // clamped. Truncation goes towards zero: -7.9 gives -7, where rounding down would give -8.
  EXPECT_EQ(vx::TruncToInt(1e20), INT32_MAX);
  EXPECT_EQ(vx::TruncToInt(-7.9), -7);
}

TEST(CvarTable, KindsStoreAndShowTheirValues) {
  vx::TCVARSYSTEM table;
  const int32_t b = table.RegisterBool("Cg_Flag", false, 0);
  const int32_t n = table.RegisterNumber("Cg_Num", 0, 1500);
  const int32_t t = table.RegisterText("Name", "x", 1);
  EXPECT_EQ(table.At(n).value, "1500");
  struct Case {
    int32_t index;
    const char* text;
    bool accepted;
    const char* stored;
    const char* shown;
  };
  // The rows run in order on one table and build on each other. Accepted booleans are normalised
  // to "-1" or "0", while numbers and texts are stored exactly as typed, blanks included. A
  // refused text leaves the value alone: "abc" follows " 7 ", so " 7 " is still expected.
  const Case cases[] = {
      {b, "TRUE", true, "-1", "True"}, {b, "0", true, "0", "False"},
      {b, "1", true, "-1", "True"},    {b, "False", true, "0", "False"},
      {b, "yes", false, "0", "False"}, {b, "2", false, "0", "False"},
      {n, "2.5", true, "2.5", "2.5"},  {n, " 7 ", true, " 7 ", " 7 "},
      {n, "abc", false, " 7 ", " 7 "}, {t, "any text", true, "any text", "any text"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.SetVariableByIndex(c.index, c.text), c.accepted) << c.text;
    EXPECT_EQ(table.At(c.index).value, c.stored) << c.text;
    EXPECT_EQ(table.GetDisplayTextByIndex(c.index), c.shown) << c.text;
  }
  // The last accepted number text was " 7 "; its blanks are only skipped when the stored text is
  // converted on reading.
  EXPECT_FLOAT_EQ(table.GetNumber(n), 7.0f);
  // Three variables exist, so 99 lies past the end and -1 before the start. Bad indexes and
  // unknown names give false or an empty text.
  EXPECT_FALSE(table.SetVariableByIndex(99, "1"));
  EXPECT_FALSE(table.GetBool(-1));
  EXPECT_EQ(table.GetDisplayText("nothing"), "");

  // Registering a name again resets it in place.
  table.SetVariableByIndex(b, "1");
  // The name is found regardless of case, so the old index comes back and the count stays 3. The
  // value falls from "-1" to the new default and noSave changes from 0 to 1, but the first
  // spelling of the name is kept.
  EXPECT_EQ(table.RegisterBool("CG_FLAG", false, 1), b);
  EXPECT_EQ(table.At(b).value, "0");
  EXPECT_EQ(table.At(b).name, "Cg_Flag");
  EXPECT_EQ(table.At(b).noSave, 1);
  EXPECT_EQ(table.Count(), 3);
}

class CvarsTest : public vxtest::EngineTest {
 protected:
  std::string Value(const std::string& name) const {
    const int32_t index = vx::Cvars().FindVariable(name);
    return index < 0 ? "<none>" : vx::Cvars().At(index).value;
  }
  std::string NewestLine() const {
    return vx::Console()->Log().empty() ? "" : vx::Console()->Log().back();
  }
};

TEST_F(CvarsTest, ConsoleLinesSetAndShowVariables) {
  WriteSettings("0");
  ASSERT_TRUE(Start());
  struct Case {
    const char* line;
    const char* newest;  // the newest log line afterwards
    const char* variable;
    const char* value;
  };
  // Each row starts from the state the previous one left: "yes" keeps the -1 set by TRUE, and both
  // "abc" and 300 keep the 90 set before them. A lone name shows the variable as it was typed,
  // while setting it reports the registered spelling.
  const Case cases[] = {
      {"cg_fps TRUE", "   Cg_FPS set to True", "Cg_FPS", "-1"},
      {"cg_fps", "   cg_fps: True", "Cg_FPS", "-1"},
      {"cg_fps yes", "   Error In Input", "Cg_FPS", "-1"},
      {"cg_fps 0", "   Cg_FPS set to False", "Cg_FPS", "0"},
      {"cg_fov 90", "   Cg_Fov set to 90", "Cg_Fov", "90"},
      {"cg_fov abc", "   Error In Input", "Cg_Fov", "90"},
      {"cg_fov 300", "   Cg_Fov: 300 is out of range, 1 to 179 (stays 90)", "Cg_Fov", "90"},
      {"cg_sensitivity 0", "   Cg_Sensitivity: 0 is out of range, 0.01 to 20 (stays 1)",
       "Cg_Sensitivity", "1"},
      {"cg_brightness 1.5", "   Cg_Brightness set to 1.5", "Cg_Brightness", "1.5"},
      {"mapname two words", "   MapName set to two words", "MapName", "two words"},
  };
  for (const Case& c : cases) {
    Run(c.line);
    EXPECT_EQ(NewestLine(), c.newest) << c.line;
    EXPECT_EQ(Value(c.variable), c.value) << c.line;
  }
  // The refused "abc" logs two lines, this one first and then "Error In Input", so the check of
  // the newest line above cannot see it.
  EXPECT_TRUE(LogHas("   Numerical Error: Cant convert abc"));
  // The projection takes the new field of view at once.
  EXPECT_EQ(vx::Window().fieldOfView, 90);
}

TEST_F(CvarsTest, SectionNamesOfTheFileRenameVariables) {
  WriteSettings("0");
  // Sections match variables in any case, and one with a Value also passes its own spelling on to
  // the variable, hence "cg_fov" in the list. [CG_DEBUG] has no Value, so neither its spelling nor
  // a value is taken over.
  WriteFile("Cvars.ini", "[cg_fov]\nValue=60\n[CG_DEBUG]\n");  // no game: the base folder
  ASSERT_TRUE(Start());
  EXPECT_EQ(vx::Window().fieldOfView, 60);
  Run("cglist");
  EXPECT_TRUE(LogHas("   cg_fov: 60"));
  EXPECT_TRUE(LogHas("   Cg_Debug: False"));  // a section without a value changes nothing
  EXPECT_TRUE(LogHas("   Cg_Fog: True"));
  EXPECT_TRUE(LogHas("   20 CG`s Listed"));
}

TEST_F(CvarsTest, ASectionWithoutValueKeepsTheVariable) {
  WriteSettings("0");
  WriteFile("Cvars.ini", "[Cg_Fov]\n");
  ASSERT_TRUE(Start());
  EXPECT_EQ(vx::Window().fieldOfView, 45);
  EXPECT_EQ(Value("Cg_Fov"), "45");
}

TEST_F(CvarsTest, ANulByteNeitherEndsTheFileNorLosesSectionsOnSave) {
  using namespace std::string_literals;
  WriteSettings("0");
  // The s suffix builds the string with its full length. Without it the text would be cut at the
  // embedded NUL and the sections behind it would never reach the file.
  WriteFile("Cvars.ini", "[Cg_Fov]\nValue=60\n\0\n[Cg_FPS]\nValue=-1\n[Mine]\nKey=kept\n"s);
  ASSERT_TRUE(Start());
  EXPECT_EQ(Value("Cg_Fov"), "60");
  EXPECT_EQ(Value("Cg_FPS"), "-1");
  // Stopping writes Cvars.ini again, so the reload below shows whether what stood behind the NUL
  // byte survived both the reading and the saving.
  Stop();
  vx::IniFile ini;
  ASSERT_TRUE(ini.Load((base / "Cvars.ini").string()));
  EXPECT_EQ(ini.ReadString("Cg_FPS", "Value", ""), "-1");
  EXPECT_EQ(ini.ReadString("Mine", "Key", ""), "kept");
}

TEST(IniFileSave, AFailingWriteKeepsTheOldFile) {
  // mkdtemp replaces the X characters in place, so this has to be a writable array and not a
  // pointer to a literal.
  char pattern[] = "/tmp/vexlar_ini_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::filesystem::path folder = pattern;
  const std::string path = (folder / "Cvars.ini").string();
  const std::string old = "[Mine]\nKey=kept\n";
  std::ofstream(path, std::ios::binary) << old;

  vx::IniFile ini;
  ASSERT_TRUE(ini.Load(path));
  // Each section takes at least 27 bytes ("[Section0]" and "Value=some text" with their line
  // ends), so the 200 together far exceed the 64 byte limit set below.
  for (int i = 0; i < 200; ++i)
    ini.WriteString("Section" + std::to_string(i), "Value", "some text");
  // A disk that fills up: writes beyond 64 bytes fail (root ignores
  // permissions, but not this limit).
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  // Copying the saved limits keeps the hard limit as it is; only the soft one drops, which an
  // unprivileged process may raise again afterwards.
  rlimit small = saved;
  small.rlim_cur = 64;
  // Crossing the size limit raises SIGXFSZ, which ends the process by default. With the signal
  // ignored the write call fails instead, and Save can report it.
  const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  std::string error;
  const bool saved1 = ini.Save(path, &error);
  // The limit and the handler apply to the whole process, so both are restored before the first
  // expectation, which may itself have to write output.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved1);
  EXPECT_NE(error.find("cannot write"), std::string::npos) << error;
  std::ifstream in(path, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), old);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}),
            1);  // no temporary left

  // Written whole, compactly: "key=value", no blank lines.
  ASSERT_TRUE(ini.Save(path, &error)) << error;
  std::ifstream again(path, std::ios::binary);
  const std::string text(std::istreambuf_iterator<char>(again), {});
  EXPECT_TRUE(text.starts_with("[Mine]\nKey=kept\n[Section0]\nValue=some text\n[Section1]"))
      << text;
  EXPECT_EQ(text.find("\n\n"), std::string::npos);
  std::filesystem::remove_all(folder);
}

TEST_F(CvarsTest, SavingKeepsForeignSectionsAndKeys) {
  WriteSettings("0");
  MakeGameFolder("mod");
  // The file asks for Cg_MultiTexture 0 and yet -1 is expected after the start, because the
  // driver's answer overrides the stored value.
  WriteFile(
      "mod/Cvars.ini",
      "[Foreign]\nKey=kept\n[Cg_Fog]\nValue=0\nExtra=also kept\n[Cg_MultiTexture]\nValue=0\n");
  ASSERT_TRUE(Start({"-game", "mod"}));
  EXPECT_EQ(Value("Cg_Fog"), "0");
  EXPECT_EQ(Value("Cg_MultiTexture"), "-1");  // the driver has GL_ARB_multitexture
  Run("cg_fps 1");
  Run("mapname level");
  Stop();  // the shut-down saves

  vx::IniFile ini;
  ASSERT_TRUE(ini.Load((base / "mod" / "Cvars.ini").string()));
  EXPECT_EQ(ini.ReadString("Foreign", "Key", ""), "kept");
  EXPECT_EQ(ini.ReadString("Cg_Fog", "Extra", ""), "also kept");
  EXPECT_EQ(ini.ReadString("Cg_Fog", "Value", ""), "0");
  EXPECT_EQ(ini.ReadString("Cg_FPS", "Value", ""), "-1");
  // This variable was neither in the file nor set during the run, so saving writes untouched
  // defaults too.
  EXPECT_EQ(ini.ReadString("Cg_CutsceneTime", "Value", ""), "1500");
  EXPECT_FALSE(ini.HasKey("MapName", "Value"));  // never saved
  EXPECT_FALSE(std::filesystem::exists(base / "Cvars.ini"));
}

TEST_F(CvarsTest, BadStoredValuesReadAsFalseOrZeroAndFramesGoOn) {
  WriteSettings("0");
  WriteFile("Cvars.ini", "[Cg_FPS]\nValue=maybe\n[Cg_CutsceneTime]\nValue=soon\n");
  ASSERT_TRUE(Start());
  // Several frames read the two bad values again and again, which the count of log lines below
  // depends on.
  Frames(5);
  EXPECT_TRUE(vx::Window().running);
  EXPECT_FALSE(vx::FrameVars().fps);
  EXPECT_EQ(vx::FrameVars().cutsceneTime, 0);
  // Values from the file are stored unchecked, unlike console input: the bad text stays as it is
  // and only reading it gives false.
  EXPECT_EQ(Value("Cg_FPS"), "maybe");
  // Each problem is reported once, not at every frame's read.
  int conversions = 0, booleans = 0;
  for (const std::string& line : vx::Console()->Log()) {
    conversions += line == "   Numerical Error: Cant convert soon";
    booleans += line == "   Cg_FPS: 'maybe' is not a valid boolean value";
  }
  EXPECT_EQ(conversions, 1);
  EXPECT_EQ(booleans, 1);
}

// The same problems reach the log as errors of the variables, their texts
// as printed.
TEST(CvarTable, ProblemsAreLoggedAsTaggedErrors) {
  struct TLine {
    vx::LogLevel level;
    std::string tag, text;
  };
  // Collects what the table logs. The tag arrives as a view, so it is copied into a string that
  // outlives the call.
  struct TRecorder : vx::TCommonHost {
    std::vector<TLine> lines;
    void Observe(vx::LogLevel level, std::string_view tag, const std::string& text) override {
      lines.push_back({level, std::string(tag), text});
    }
  } recorder;
  // The recorder is a local object, so it must be taken out again before the test returns. Only
  // EXPECT is used until then, since a failing ASSERT would leave early with the host still set.
  vx::SetCommonHost(&recorder);
  vx::TCVARSYSTEM table;
  const int32_t b = table.RegisterBool("Cg_Flag", false, 0);
  const int32_t n = table.RegisterNumber("Cg_Num", 0, 0);
  // Restore takes the text without checking it, as from a file; the errors come from the two reads
  // that follow.
  table.Restore(b, "Cg_Flag", "maybe");
  table.Restore(n, "Cg_Num", "soon");
  EXPECT_FALSE(table.GetBool(b));
  EXPECT_EQ(table.GetNumber(n), 0.0f);
  vx::SetCommonHost(nullptr);
  int errors = 0;
  for (const TLine& line : recorder.lines) {
    if (line.text != "Cg_Flag: 'maybe' is not a valid boolean value" &&
        line.text != "Numerical Error: Cant convert soon")
      continue;
    EXPECT_EQ(line.level, vx::LogLevel::kError) << line.text;
    EXPECT_EQ(line.tag, "cvars") << line.text;
    ++errors;
  }
  EXPECT_EQ(errors, 2);
}

}  // namespace
