// INI files (Settings.ini, Cvars.ini, liblist.gam) on SimpleIni.
//
// Reading tolerates a missing file (every read then gives its default) and
// reads a NUL byte as a line end (with one log line) instead of stopping
// there; writing keeps the sections and keys it does not change, writes
// "key=value" lines without blank lines, and replaces the file only once the
// new one is complete.
#pragma once

#include <memory>
#include <string>

#include "engine/common/text.h"
#include <vector>

namespace vx {

class IniFile {
 public:
  IniFile();
  ~IniFile();
  IniFile(const IniFile&) = delete;
  IniFile& operator=(const IniFile&) = delete;

  // Loads the file; false when it does not exist or cannot be read.
  bool Load(const std::string& path);
  bool LoadFromMemory(const std::string& text);
  // Writes a temporary file in the same folder and renames it over `path`;
  // on failure the old file stays as it was, and `error` says why.
  bool Save(const std::string& path, std::string* error = nullptr) const;

  // The raw text of a key, or `fallback` when the section or key is missing.
  std::string ReadString(const std::string& section, const std::string& key,
                         const std::string& fallback) const;
  // An integer key; `fallback` when missing or not an integer.
  int ReadInteger(const std::string& section, const std::string& key, int fallback) const;
  bool HasKey(const std::string& section, const std::string& key) const;
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  // Removes a key; writing it again then puts it after the section's other keys.
  void DeleteKey(const std::string& section, const std::string& key);
  std::vector<std::string> Sections() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace vx
