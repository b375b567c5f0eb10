// Temporary launcher folders for the launcher's tests: game folders, level
// files, archives, pictures and a stand-in engine that records how it was
// started.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/file_fixtures.h"

namespace launchertest {

namespace stdfs = std::filesystem;
using filetest::ReadText;
using filetest::WriteArchive;
using filetest::WriteText;

// A stand-in for the engine: a script that writes its arguments, each ended
// by a NUL byte, to args.bin and its working folder to cwd.txt, both in
// `record`. Written with `chmod +x` into `folder`/vexlarapp.
inline void WriteRecordingEngine(const stdfs::path& folder, const stdfs::path& record) {
  const stdfs::path program = folder / "vexlarapp";
  WriteText(program,
            "#!/bin/sh\n"
            "pwd > '" +
                (record / "cwd.tmp").string() +
                "'\n"
                "printf '%s\\0' \"$@\" > '" +
                (record / "args.tmp").string() +
                "'\n"
                "mv '" +
                (record / "args.tmp").string() + "' '" + (record / "args.bin").string() +
                "'\n"
                "mv '" +
                (record / "cwd.tmp").string() + "' '" + (record / "cwd.txt").string() + "'\n");
  stdfs::permissions(program,
                     stdfs::perms::owner_all | stdfs::perms::group_read | stdfs::perms::group_exec);
}

// The arguments a recording engine received, once it has written them.
inline std::vector<std::string> RecordedArguments(const stdfs::path& record) {
  std::vector<std::string> arguments;
  const std::string bytes = ReadText(record / "args.bin");
  size_t start = 0;
  for (size_t end = bytes.find('\0'); end != std::string::npos; end = bytes.find('\0', start)) {
    arguments.push_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return arguments;
}

// A fresh folder below /tmp, removed with the fixture.
class TempFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlar_launcher_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base = pattern;
  }
  void TearDown() override {
    std::error_code ignored;
    stdfs::remove_all(base, ignored);
  }

  stdfs::path base;
};

}  // namespace launchertest
