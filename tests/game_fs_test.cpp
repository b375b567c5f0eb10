// Game-file lookup: candidate folder order, case-blind names, .pk3 archives
// (override order, hostile names, broken files) and file listing. Fixtures
// are built in a temporary folder; one test also runs on the OpenArena data
// when the Debian package is installed.
#include <gtest/gtest.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/game_fs.h"
#include "engine/platform/file_lookup.h"
#include "engine/shell/engine_init.h"

namespace {

namespace stdfs = std::filesystem;

struct ZipEntry {
  std::string name;
  std::string data;
};

// Writes a zip archive; stored (uncompressed) entries keep their bytes
// findable in the file, which the corruption test relies on.
void WriteZip(const stdfs::path& path, const std::vector<ZipEntry>& entries,
              const bool store = false, const zip_int32_t method = ZIP_CM_DEFAULT) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  ASSERT_NE(zip, nullptr) << path;
  for (const ZipEntry& entry : entries) {
    zip_source_t* source = zip_source_buffer(zip, entry.data.data(), entry.data.size(), 0);
    ASSERT_NE(source, nullptr);
    const zip_int64_t index = zip_file_add(zip, entry.name.c_str(), source, ZIP_FL_ENC_UTF_8);
    ASSERT_GE(index, 0) << entry.name << ": " << zip_strerror(zip);
    const zip_int32_t chosen = store ? ZIP_CM_STORE : method;
    if (chosen != ZIP_CM_DEFAULT) {
      ASSERT_EQ(zip_set_file_compression(zip, static_cast<zip_uint64_t>(index), chosen, 0), 0);
    }
  }
  ASSERT_EQ(zip_close(zip), 0) << path;
}

void WriteText(const stdfs::path& path, const std::string& text) {
  stdfs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string ReadText(const std::string& path) {
  std::vector<uint8_t> bytes;
  if (!vx::ReadGameFile(path, bytes)) return "<unreadable>";
  return std::string(bytes.begin(), bytes.end());
}

std::string ReadWholeFile(const stdfs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A program folder laid out like a Windows install copied to Linux:
//   MAIN/         fallback folder, on disk in another case than "Main"
//   Mod/          the game folder (liblist.gam, based on Third)
//   Third/        the based-on folder
//   maps/         directly in the base folder
// plus archives in MAIN and a file outside the base folder.
class GameFsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlar_fs_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    base_ = root_ / "base";
    const stdfs::path main = base_ / "MAIN";

    WriteText(root_ / "liblist.gam", "[Main]\n");  // must not make ".." a game
    WriteText(root_ / "elsewhere" / "abs.txt", "absolute");
    WriteText(base_ / "Mod" / "liblist.gam", "[Main]\nBased=Third\n");
    WriteText(base_ / "Mod" / "maps" / "Arena.BSP", "mod-arena");
    WriteText(main / "maps" / "arena.bsp", "main-arena");
    WriteText(main / "maps" / "shared.bsp", "main-shared");
    WriteText(main / "Textures" / "Wall.TGA", "wall-tga");
    WriteText(main / "Textures" / "Wall.JPG", "wall-jpg");
    WriteText(main / "Scripts" / "a.SHADER", "loose-a");
    WriteText(main / "Scripts" / "notes.txt", "notes");
    WriteText(base_ / "Third" / "maps" / "shared.bsp", "third-shared");
    WriteText(base_ / "Third" / "maps" / "third.bsp", "third");
    WriteText(base_ / "maps" / "third.bsp", "base-third");
    WriteText(base_ / "maps" / "base_only.bsp", "base-only");

    WriteZip(main / "pak0.pk3", {{"video/idlogo.RoQ", "pak0-roq"},
                                 {"scripts/a.shader", "pak0-a"},
                                 {"scripts/B.shader", "pak0-b"},
                                 {"scripts/sub/deep.shader", "deep"},
                                 {"maps/arena.bsp", "pak0-arena"},
                                 {"../evil.txt", "evil"},
                                 {"/abs_entry.txt", "evil"}});
    // Upper-case name: byte order would put it before pak0, name order
    // ignoring case puts it after, so it must win.
    WriteZip(main / "PAK1-patch.pk3",
             {{"video/IDLOGO.roq", "pak1-roq"}, {"scripts/b.shader", "pak1-b"}});
    WriteZip(main / "pak2-crc.pk3", {{"corrupt.txt", "0123456789abcdef0123456789abcdef"}}, true);
    CorruptStoredEntry(main / "pak2-crc.pk3", "0123456789abcdef");
    WriteText(main / "pak3-garbage.pk3", "this is not a zip archive at all");
    WriteZip(main / "pak4-truncated.pk3", {{"truncated.txt", std::string(4000, 't')}});
    const std::string whole = ReadWholeFile(main / "pak4-truncated.pk3");
    stdfs::resize_file(main / "pak4-truncated.pk3", whole.size() / 2);

    vx::SetBaseFolder(base_.string());
    vx::SetGameFolder("");
    vx::SetBasedOnFolder("");
    vx::fs::ResetCache();
  }

  void TearDown() override {
    vx::fs::ResetCache();
    vx::SetBaseFolder("");
    vx::SetGameFolder("");
    vx::SetBasedOnFolder("");
    std::error_code ignored;
    stdfs::remove_all(root_, ignored);
  }

  static void CorruptStoredEntry(const stdfs::path& path, const std::string& data) {
    std::string bytes = ReadWholeFile(path);
    const size_t at = bytes.find(data);
    ASSERT_NE(at, std::string::npos);
    bytes[at] ^= 0x55;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  }

  std::string Base(const std::string& relative) const { return (base_ / relative).string(); }

  stdfs::path root_;
  stdfs::path base_;
};

// ---- candidate order -------------------------------------------------------

TEST_F(GameFsTest, FindGameFileTriesGameMainBasedBaseThenName) {
  struct Case {
    const char* game;
    const char* based;
    const char* name;
    const char* content;  // nullptr: not found
    const char* path;     // expected path below the base folder, nullptr: not checked
  };
  const Case cases[] = {
      // The game folder's copy wins over Main's (and over Main's archives).
      {"Mod", "Third", "\\maps\\arena.bsp", "mod-arena", "Mod/maps/Arena.BSP"},
      // No game folder: Main first; its loose file wins over its archive.
      {"", "Third", "\\maps\\arena.bsp", "main-arena", "MAIN/maps/arena.bsp"},
      // Main before the based-on folder.
      {"Mod", "Third", "\\maps\\shared.bsp", "main-shared", "MAIN/maps/shared.bsp"},
      // The based-on folder before the base folder.
      {"Mod", "Third", "maps/third.bsp", "third", "Third/maps/third.bsp"},
      {"Mod", "", "maps/third.bsp", "base-third", "maps/third.bsp"},
      {"", "", "\\maps\\base_only.bsp", "base-only", "maps/base_only.bsp"},
      // Case-blind below the base folder, doubled separators harmless.
      {"mod", "THIRD", "\\MAPS\\\\ARENA.bsp", "mod-arena", "Mod/maps/Arena.BSP"},
      {"", "", "textures/wall.tga", "wall-tga", "MAIN/Textures/Wall.TGA"},
      // Archive entries resolve to archive folder + stored name.
      {"Mod", "Third", "\\video\\idlogo.roq", "pak1-roq", "MAIN/video/IDLOGO.roq"},
      {"", "", "scripts//B.SHADER", "pak1-b", "MAIN/scripts/b.shader"},
      {"", "", "scripts/a.shader", "loose-a", "MAIN/Scripts/a.SHADER"},
      // Entries naming files outside their folder are not files of any folder.
      {"", "", "evil.txt", nullptr, nullptr},
      {"", "", "abs_entry.txt", nullptr, nullptr},
      // Entries of broken archives are absent.
      {"", "", "truncated.txt", nullptr, nullptr},
      {"Mod", "Third", "\\maps\\missing.bsp", nullptr, nullptr},
      {"", "", "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " game=" + c.game + " based=" + c.based);
    vx::SetGameFolder(c.game);
    vx::SetBasedOnFolder(c.based);
    const std::string found = vx::FindGameFile(c.name);
    if (!c.content) {
      EXPECT_EQ(found, "");
      continue;
    }
    EXPECT_EQ(ReadText(found), c.content);
    if (c.path) {
      EXPECT_EQ(found, Base(c.path));
    }
  }
}

TEST_F(GameFsTest, NamesNeverLeaveTheGameFolders) {
  // A loose maps/ folder in the game folder once let ".." walk out of it.
  const std::string outside = (root_ / "elsewhere" / "abs.txt").string();
  vx::SetGameFolder("Mod");
  vx::SetBasedOnFolder("Third");
  for (const std::string& name :
       {outside, std::string("../elsewhere/abs.txt"),
        std::string("/maps/../../../elsewhere/abs.txt"), std::string("\\maps\\..\\arena.bsp"),
        std::string("..\\base\\maps\\base_only.bsp"), std::string("/etc/passwd"),
        std::string("../../../../etc/passwd")}) {
    EXPECT_EQ(vx::FindGameFile(name), "") << name;
  }
  // Nor does the working folder supply files.
  const stdfs::path saved = stdfs::current_path();
  stdfs::current_path(root_ / "elsewhere");
  EXPECT_EQ(vx::FindGameFile("abs.txt"), "");
  stdfs::current_path(saved);
}

TEST_F(GameFsTest, ArchivesOutsideTheGameFoldersAreNeverRead) {
  // Planted in a parent folder (as anyone could in /tmp), with entries named
  // by the path below it, and in a subfolder of a game folder.
  const std::string below = "base/MAIN/";
  WriteZip(root_ / "planted.pk3", {{below + "maps/planted.bsp", "planted"},
                                   {below + "scripts/planted.shader", "planted"},
                                   {"base/Mod/maps/planted.bsp", "planted"}});
  WriteZip(base_ / "MAIN" / "maps" / "nested.pk3",
           {{"nested.bsp", "nested"}, {"maps/nested.bsp", "nested"}});
  vx::fs::ResetCache();
  vx::SetGameFolder("Mod");
  for (const char* name :
       {"maps/planted.bsp", "scripts/planted.shader", "maps/nested.bsp", "nested.bsp"})
    EXPECT_EQ(vx::FindGameFile(name), "") << name;
  EXPECT_EQ(vx::fs::Resolve(Base("MAIN/maps/planted.bsp")), "");
  std::vector<uint8_t> bytes;
  EXPECT_FALSE(vx::ReadGameFile(Base("MAIN/maps/planted.bsp"), bytes));
  const std::vector<std::string> shaders = vx::fs::ListFiles(Base("Main"), "scripts", ".shader");
  EXPECT_EQ(std::find(shaders.begin(), shaders.end(), "scripts/planted.shader"), shaders.end());
  EXPECT_EQ(vx::fs::ListFiles(Base("Main"), "maps", ".bsp"),
            (std::vector<std::string>{"maps/arena.bsp", "maps/shared.bsp"}));
}

TEST_F(GameFsTest, BasedOnFolderIsAFolderBesideTheEngine) {
  const std::pair<std::string, std::string> cases[] = {
      {"Third", "Third"}, {"../outside", ""}, {"/tmp", ""}, {"..", ""}, {"a\\b", ""}, {"", ""}};
  for (const auto& [based, expected] : cases) {
    WriteText(base_ / "Mod" / "liblist.gam", "[Main]\nBased=" + based + "\n");
    vx::fs::ResetCache();
    vx::SetGameFolder("Mod");
    vx::ReadGameInfo();
    EXPECT_EQ(vx::BasedOnFolder(), expected) << based;
  }
}

TEST_F(GameFsTest, FindGameFileWithExtensionsTriesExtensionsInOrder) {
  struct Case {
    const char* name;
    std::vector<std::string> extensions;
    const char* content;
  };
  const Case cases[] = {
      {"textures\\wall.tga", {".jpg", ".tga"}, "wall-jpg"},
      {"textures\\wall.tga", {".png", ".tga"}, "wall-tga"},
      {"textures/wall", {".tga"}, "wall-tga"},
      {"textures\\wall.tga", {".png"}, nullptr},
      {"textures\\wall.tga", {}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string found = vx::FindGameFileWithExtensions(c.name, c.extensions);
    if (c.content) {
      EXPECT_EQ(ReadText(found), c.content);
    } else {
      EXPECT_EQ(found, "");
    }
  }
}

TEST_F(GameFsTest, GameFolderNameFallsBackToMain) {
  EXPECT_EQ(vx::GameFolderName(), "Main/");
  vx::SetGameFolder("Mod");
  EXPECT_EQ(vx::GameFolderName(), "Mod/");
}

TEST_F(GameFsTest, GameFolderExistsOnlyForPlainFolderNamesWithLiblist) {
  const std::pair<std::string, bool> cases[] = {
      {"Mod", true},
      {"mOD", true},
      {"Third", false},
      {"Missing", false},
      {"", false},
      {".", false},
      {"..", false},
      {"Mod/", false},
      {"../base/Mod", false},
      {"..\\base", false},
      {std::string("Mod\0x", 5), false},
  };
  for (const auto& [name, expected] : cases) {
    EXPECT_EQ(vx::GameFolderExists(name), expected) << '"' << name << '"';
  }
}

// ---- archives --------------------------------------------------------------

TEST_F(GameFsTest, BrokenArchivesAreLoggedOnceAndSkipped) {
  testing::internal::CaptureStdout();
  for (int i = 0; i < 3; ++i) {
    EXPECT_NE(vx::FindGameFile("video/idlogo.roq"), "");
    EXPECT_EQ(vx::FindGameFile("truncated.txt"), "");
  }
  std::cout.flush();
  std::fflush(stdout);
  const std::string log = testing::internal::GetCapturedStdout();
  for (const char* archive : {"pak3-garbage.pk3", "pak4-truncated.pk3"}) {
    const size_t first = log.find(archive);
    EXPECT_NE(first, std::string::npos) << archive << " not reported in: " << log;
    EXPECT_EQ(log.find(archive, first + 1), std::string::npos)
        << archive << " reported twice: " << log;
  }
}

TEST_F(GameFsTest, CorruptEntryExistsButDoesNotRead) {
  const std::string found = vx::FindGameFile("corrupt.txt");
  ASSERT_EQ(found, Base("MAIN/corrupt.txt"));
  std::vector<uint8_t> bytes{1, 2, 3};
  EXPECT_FALSE(vx::ReadGameFile(found, bytes));
  EXPECT_TRUE(bytes.empty());
}

TEST_F(GameFsTest, EntriesWhoseRecordedSizesLieAreRefusedWithTheReason) {
  // A stored entry whose sizes in both headers claim more than its data.
  const stdfs::path archive = base_ / "MAIN" / "pak5-liar.pk3";
  WriteZip(archive, {{"liar.txt", "0123456789"}}, true);
  std::string bytes = ReadWholeFile(archive);
  const auto patch = [&](const char* signature, const size_t sizeOffset) {
    const size_t at = bytes.find(signature);
    ASSERT_NE(at, std::string::npos);
    const uint32_t lie = 500u * 1024 * 1024;
    for (int i = 0; i < 4; ++i)
      bytes[at + sizeOffset + i] = static_cast<char>((lie >> (8 * i)) & 0xff);
  };
  patch("PK\x03\x04", 22);  // local header: uncompressed size
  patch("PK\x01\x02", 24);  // central directory: uncompressed size
  std::ofstream(archive, std::ios::binary | std::ios::trunc) << bytes;
  vx::fs::ResetCache();

  testing::internal::CaptureStdout();
  std::vector<uint8_t> data;
  const std::string found = vx::FindGameFile("liar.txt");
  EXPECT_FALSE(vx::ReadGameFile(found, data));
  std::fflush(stdout);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("liar.txt from archive"), std::string::npos) << log;
  EXPECT_NE(log.find("stored entry of 10 bytes"), std::string::npos) << log;
  EXPECT_EQ(log.find("No error"), std::string::npos) << log;
}

// A bzip2 entry packs megabytes into a few bytes (the trial's 520-byte pk3
// held a 511 MiB RoQ): game archives are stored or deflated, and any other
// method is refused before a byte is unpacked.
TEST_F(GameFsTest, EntriesPackedWithOtherMethodsThanStoredOrDeflateAreRefused) {
  if (!zip_compression_method_supported(ZIP_CM_BZIP2, 1)) GTEST_SKIP() << "libzip without bzip2";
  WriteZip(base_ / "MAIN" / "pak6-bomb.pk3", {{"video/bomb.roq", std::string(16 << 20, '\0')}},
           false, ZIP_CM_BZIP2);
  vx::fs::ResetCache();
  ASSERT_LT(stdfs::file_size(base_ / "MAIN" / "pak6-bomb.pk3"), 4096u);
  testing::internal::CaptureStdout();
  std::vector<uint8_t> data;
  const std::string found = vx::FindGameFile("video/bomb.roq");
  ASSERT_NE(found, "");
  EXPECT_FALSE(vx::ReadGameFile(found, data));
  EXPECT_TRUE(data.empty());
  std::fflush(stdout);
  const std::string log = testing::internal::GetCapturedStdout();
  EXPECT_NE(log.find("bomb.roq from archive"), std::string::npos) << log;
  EXPECT_NE(log.find("compression method 12 is neither stored nor deflate"), std::string::npos)
      << log;
  // Deflated entries still read.
  EXPECT_TRUE(vx::ReadGameFile(vx::FindGameFile("scripts/b.shader"), data));
}

TEST_F(GameFsTest, ResolveAcceptsItsOwnResults) {
  for (const char* name : {"video/idlogo.roq", "textures/wall.jpg", "scripts/b.shader"}) {
    const std::string found = vx::FindGameFile(name);
    ASSERT_NE(found, "") << name;
    EXPECT_EQ(vx::fs::Resolve(found), found);
  }
  // A directory is not a file, neither loose nor as an archive folder.
  EXPECT_EQ(vx::fs::Resolve(Base("MAIN/maps")), "");
  EXPECT_EQ(vx::fs::Resolve(Base("Main/video")), "");
}

// ---- listing ---------------------------------------------------------------

TEST_F(GameFsTest, ListFilesMergesLooseAndArchivedNamesOnce) {
  using Names = std::vector<std::string>;
  // Loose first in their real case, then entries; "scripts/a.shader" from
  // pak0 is hidden by the loose file, sub-folders are not searched.
  EXPECT_EQ(vx::fs::ListFiles(Base("Main"), "scripts", ".shader"),
            (Names{"Scripts/a.SHADER", "scripts/b.shader"}));
  EXPECT_EQ(vx::fs::ListFiles(Base("main"), "SCRIPTS", "SHADER"),
            (Names{"Scripts/a.SHADER", "scripts/b.shader"}));
  EXPECT_EQ(vx::fs::ListFiles(Base("Main"), "video", ".roq"), (Names{"video/IDLOGO.roq"}));
  EXPECT_EQ(vx::fs::ListFiles(Base("Main"), "", ".txt"), (Names{"corrupt.txt"}));
  EXPECT_EQ(vx::fs::ListFiles(Base("Missing"), "scripts", ".shader"), Names{});
  // Listed names resolve below their folder.
  for (const std::string& name : vx::fs::ListFiles(Base("Main"), "scripts", ".shader")) {
    EXPECT_NE(vx::fs::Resolve(Base("Main") + "/" + name), "") << name;
  }
}

// ---- real data -------------------------------------------------------------

TEST(GameFsOpenArena, FindsAndReadsFilesInTheRealArchives) {
  const stdfs::path data = "/usr/share/games/openarena/baseoa";
  if (!stdfs::exists(data / "pak0.pk3")) GTEST_SKIP() << "OpenArena data not installed";

  char pattern[] = "/tmp/vexlar_oa_XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const stdfs::path base = pattern;
  stdfs::create_directories(base / "Main");
  for (const auto& item : stdfs::directory_iterator(data)) {
    if (item.path().extension() == ".pk3")
      stdfs::create_symlink(item.path(), base / "Main" / item.path().filename());
  }
  vx::fs::ResetCache();
  vx::SetBaseFolder(base.string());
  vx::SetGameFolder("");

  // Shaders ask for video/idlogo.roq; the archive stores video/idlogo.RoQ.
  const std::string roq = vx::FindGameFile("\\video\\idlogo.roq");
  EXPECT_EQ(roq, (base / "Main" / "video" / "idlogo.RoQ").string());
  std::vector<uint8_t> bytes;
  ASSERT_TRUE(vx::ReadGameFile(roq, bytes));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes[0], 0x84);  // RoQ signature 0x1084, little-endian
  EXPECT_EQ(bytes[1], 0x10);

  EXPECT_NE(vx::FindGameFile("\\MAPS\\oa_dm1.bsp"), "");
  const std::vector<std::string> shaders = vx::fs::ListFiles(base / "Main", "scripts", ".shader");
  EXPECT_NE(std::find(shaders.begin(), shaders.end(), "scripts/common.shader"), shaders.end());

  vx::fs::ResetCache();
  vx::SetBaseFolder("");
  std::error_code ignored;
  stdfs::remove_all(base, ignored);
}

}  // namespace
