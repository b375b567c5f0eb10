// The base folder: the program's own, or the per-user one of an installed
// program with its Main made from OpenArena's data; each problem with it
// gives one line saying what to do, and the engine still starts.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/platform/base_folder.h"
#include "engine/shell/application.h"
#include "engine/shell/engine_state.h"
#include "engine/platform/window_state.h"
#include "engine/world/world_state.h"
#include "tests/engine_fixture.h"

namespace {

namespace stdfs = std::filesystem;
using vx::platform::BaseFolderChoice;
using vx::platform::BaseFolderPlaces;
using vx::platform::ChooseBaseFolder;

// Checks how the base folder is chosen, using a temporary tree of program, home and game-data
// folders whose paths are handed to ChooseBaseFolder. The fixture's Installed() describes an
// installed program, and tests alter single places in it before choosing. Results are read from
// the returned folder, perUser flag and lines, and from what is on disk afterwards. StartWith
// feeds the same kind of places to an engine start, so that the lines can be looked for in its
// log. The last test instead runs the two built programs through a shell and reads what they
// print.
std::string ReadText(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Makes the parent folders first, since an ofstream does not create them. An existing file is
// truncated, which is how a test replaces a generated liblist.gam with the player's own.
void Touch(const stdfs::path& path, const std::string& text = "x") {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

// A temporary tree: a program folder, an installed-programs folder, a home,
// and a stand-in for OpenArena's installed data.
class BaseFolderTest : public vxtest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    stdfs::create_directories(base / "run");
    stdfs::create_directories(base / "usr/games");
    stdfs::create_directories(base / "home");
    // The paks sit in two sibling folders, so a Main that holds all three shows that both were
    // gathered. Their content is just "x": these tests depend on file names, not on readable
    // archives.
    Touch(base / "openarena/baseoa/pak1-maps.pk3");
    Touch(base / "openarena/baseoa/pak0.pk3");
    Touch(base / "openarena/missionpack/mp-pak0.pk3");
  }

  // An installed program: its folder is the one the programs install to.
  BaseFolderPlaces Installed() const {
    // programFolder and installedFolder being equal is what marks the program as installed.
    // dataHome is not set here, so the expected folder lies under `home` unless a test fills it
    // in.
    BaseFolderPlaces places;
    places.programFolder = (base / "usr/games").string();
    places.installedFolder = places.programFolder;
    places.home = (base / "home").string();
    places.openArena = (base / "openarena").string();
    return places;
  }

  stdfs::path PerUser() const { return base / "home/.local/share/vexlar"; }

  // The program's start with the base folder chosen from `places`.
  bool StartWith(const BaseFolderPlaces& places) {
    // The places must be set before Start(), because the choice is made during the start.
    basePlaces = places;
    return Start();
  }
};

TEST_F(BaseFolderTest, AWritableProgramFolderStaysTheBaseFolder) {
  BaseFolderPlaces places = Installed();
  // Only programFolder moves away from installedFolder. The home and the game data stay available,
  // so the test shows that they are not used when the program's own folder will do.
  places.programFolder = (base / "run").string();
  const BaseFolderChoice choice = ChooseBaseFolder(places);
  EXPECT_EQ(choice.folder, places.programFolder);
  EXPECT_FALSE(choice.perUser);
  // Comparing the whole vector also proves that no second line was added, for instance about
  // making a Main.
  EXPECT_EQ(choice.lines, std::vector<std::string>{"Base folder: " + places.programFolder});
  EXPECT_FALSE(stdfs::exists(base / "home/.local"));
}

TEST_F(BaseFolderTest, AnInstalledProgramUsesThePerUserFolder) {
  struct Case {
    std::string dataHome;
    stdfs::path expected;
  };
  // An empty and a relative dataHome both fall back to the folder under `home`; an absolute one
  // gets "vexlar" appended, so base/xdg gives base/xdg/vexlar.
  const Case cases[] = {
      {"", PerUser()},
      {(base / "xdg").string(), base / "xdg/vexlar"},
      {"relative/data", PerUser()},  // not absolute: ignored
  };
  for (const Case& c : cases) {
    BaseFolderPlaces places = Installed();
    places.dataHome = c.dataHome;
    const BaseFolderChoice choice = ChooseBaseFolder(places);
    EXPECT_TRUE(choice.perUser) << c.dataHome;
    EXPECT_EQ(choice.folder, c.expected.string()) << c.dataHome;
    ASSERT_FALSE(choice.lines.empty());
    EXPECT_EQ(choice.lines[0], "Base folder: " + c.expected.string() + " (per user)");
    // The first and third cases share a folder, so it is removed to let each case begin without a
    // Main left by an earlier one.
    stdfs::remove_all(c.expected);
  }
}

TEST_F(BaseFolderTest, TheFirstStartMakesMainFromTheInstalledDataAndLaterStartsKeepIt) {
  const BaseFolderChoice first = ChooseBaseFolder(Installed());
  const stdfs::path main = PerUser() / "Main";
  // Two lines are expected: the folder, then the report that Main was made. The ASSERT also
  // protects the access to lines[1] below.
  ASSERT_EQ(first.lines.size(), 2u) << Joined(first.lines);
  EXPECT_EQ(first.lines[1], "Made the game folder " + main.string() + " from OpenArena's data in " +
                                (base / "openarena").string() + ".");
  for (const char* name : {"pak0.pk3", "pak1-maps.pk3", "mp-pak0.pk3"}) {
    // is_symlink looks at the entry itself while exists follows it, so the pair proves a link, not
    // a copy, whose target is there.
    EXPECT_TRUE(stdfs::is_symlink(main / name)) << name;
    EXPECT_TRUE(stdfs::exists(main / name)) << name;
  }
  EXPECT_EQ(stdfs::read_symlink(main / "mp-pak0.pk3"), base / "openarena/missionpack/mp-pak0.pk3");
  const std::string liblist = ReadText(main / "liblist.gam");
  EXPECT_TRUE(Contains(liblist, "Game=OpenArena")) << liblist;
  EXPECT_TRUE(Contains(liblist, "MainMenu=main")) << liblist;

  // The player's own changes stay: nothing is made again.
  Touch(main / "liblist.gam", "[Main]\nGame=Mine\n");
  // With Main already present the choice reports the folder line alone, and the rewritten
  // liblist.gam is left as it is.
  const BaseFolderChoice second = ChooseBaseFolder(Installed());
  EXPECT_EQ(second.lines, std::vector<std::string>{first.lines[0]});
  EXPECT_EQ(ReadText(main / "liblist.gam"), "[Main]\nGame=Mine\n");
}

TEST_F(BaseFolderTest, EachProblemGivesOneLineSayingWhatToDo) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas below cannot capture anything; the tree's root is
    // passed in for that reason.
    void (*arrange)(const stdfs::path& root, BaseFolderPlaces& places);
    const char* says;  // part of the one line
    const char* remedy;
  };
  const Case cases[] = {
      {"unwritable per-user folder",
       [](const stdfs::path& root, BaseFolderPlaces& places) {
         // A file where the folder should be: even root cannot make it.
         Touch(root / "blocked");
         places.dataHome = (root / "blocked").string();
       },
       "Cannot write the base folder", "set XDG_DATA_HOME to one"},
      {"no OpenArena",
       [](const stdfs::path& root, BaseFolderPlaces& places) {
         places.openArena = (root / "nowhere").string();
       },
       "OpenArena's data is not installed", "apt install openarena-data"},
      {"dangling link in Main",
       [](const stdfs::path& root, BaseFolderPlaces&) {
         const stdfs::path main = root / "home/.local/share/vexlar/Main";
         stdfs::create_directories(main);
         // With a liblist.gam in place Main counts as made and is kept, which leaves the dangling
         // pak9.pk3 as the one thing to report.
         Touch(main / "liblist.gam", "[Main]\nGame=OpenArena\n");
         stdfs::create_symlink(root / "openarena/baseoa/gone.pk3", main / "pak9.pk3");
       },
       "1 link leads nowhere (pak9.pk3 -> ", "reinstall openarena-data"},
      {"Main a link to a folder that is gone",
       [](const stdfs::path& root, BaseFolderPlaces&) {
         const stdfs::path folder = root / "home/.local/share/vexlar";
         stdfs::create_directories(folder);
         // Here Main itself is the dangling link. Its parent folder has to exist first, but
         // creating a symlink does not require the target to.
         stdfs::create_symlink(root / "old/baseq3", folder / "Main");
       },
       "/Main links to ", "link it to a game folder again"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Wiping the home keeps a Main made or arranged by one case from changing the result of the
    // next.
    stdfs::remove_all(base / "home");
    stdfs::create_directories(base / "home");
    BaseFolderPlaces places = Installed();
    c.arrange(base, places);
    const BaseFolderChoice choice = ChooseBaseFolder(places);
    // One line for the folder and exactly one for the problem, so a single cause must not produce
    // a chain of messages.
    ASSERT_EQ(choice.lines.size(), 2u) << Joined(choice.lines);
    EXPECT_TRUE(Contains(choice.lines[1], c.says)) << choice.lines[1];
    EXPECT_TRUE(Contains(choice.lines[1], c.remedy)) << choice.lines[1];

    // The engine still starts to its console, the line in its log.
    ASSERT_TRUE(StartWith(places)) << Log();
    EXPECT_TRUE(LogHas("   " + choice.lines[0])) << Log();
    EXPECT_TRUE(LogHas("   " + choice.lines[1])) << Log();
    EXPECT_TRUE(vx::EngineInitialised());
    Stop();
  }
}

TEST_F(BaseFolderTest, DataInstalledLaterIsPickedUpOnTheNextStart) {
  BaseFolderPlaces places = Installed();
  places.openArena = (base / "later").string();
  ChooseBaseFolder(places);
  // No half-made Main may be left behind when the data is absent: an existing one would be kept,
  // and the later start would not build it.
  EXPECT_FALSE(stdfs::exists(PerUser() / "Main"));
  // The rename plays the part of installing the package, as the data appears at the path that
  // `places` already names.
  stdfs::rename(base / "openarena", base / "later");
  const BaseFolderChoice choice = ChooseBaseFolder(places);
  ASSERT_EQ(choice.lines.size(), 2u) << Joined(choice.lines);
  EXPECT_TRUE(Contains(choice.lines[1], "Made the game folder")) << choice.lines[1];
  EXPECT_TRUE(stdfs::exists(PerUser() / "Main/pak0.pk3"));
}

// The installed engine on OpenArena's real data: Main is made and its level loads.
TEST_F(BaseFolderTest, TheInstalledEnginePlaysOpenArenaFromThePerUserFolder) {
  if (!stdfs::exists("/usr/share/games/openarena/baseoa/pak0.pk3"))
    GTEST_SKIP() << "needs openarena-data";
  BaseFolderPlaces places = Installed();
  places.openArena = "/usr/share/games/openarena";
  // Written before the start so that the engine opens a small window. Touch creates the per-user
  // folder on the way, but not Main, which still has to be made.
  Touch(PerUser() / "Settings.ini", "[Display]\nWidth=320\nHeight=240\nFullScreen=0\n");
  ASSERT_TRUE(StartWith(places)) << Log();
  EXPECT_TRUE(LogHas("   Game: OpenArena")) << Log();
  Run("map oa_dm1");
  Frames(2);
  EXPECT_TRUE(vx::World().mapLoaded) << Log();
  // The engine's own output file must also land in the per-user folder, not beside the program.
  EXPECT_TRUE(stdfs::exists(PerUser() / "GLOutput.txt"));
}

TEST(Programs, VersionAndHelp) {
  struct Case {
    const char* program;
    const char* argument;
    const char* says;
  };
  const Case cases[] = {
      {VEXLAR_APP, "--version", "vexlarapp (Project Vexlar) 1.4 Alpha\n"},
      {VEXLAR_APP, "--help", "  --version       print the version and exit\n"},
      {VEXLAR_LAUNCHER, "--version", "Vexlar_Launcher (Project Vexlar) 1.4 Alpha\n"},
      {VEXLAR_LAUNCHER, "--help", "Usage: Vexlar_Launcher [--help] [--version]\n"},
  };
  for (const Case& c : cases) {
    // Standard error is merged into the pipe, so a failure message from the program shows up in
    // the test's output.
    const std::string command = std::string(c.program) + " " + c.argument + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    // The buffer is not NUL-terminated, so each read is appended with its byte count; a read of 0
    // bytes ends the loop.
    char buffer[256];
    while (const size_t n = fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, n);
    // pclose returns the wait status, and 0 means that the program exited normally with code 0.
    EXPECT_EQ(pclose(pipe), 0) << command;
    EXPECT_TRUE(Contains(output, c.says)) << command << "\n" << output;
  }
}

}  // namespace
