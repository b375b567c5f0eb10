// INI files on SimpleIni.
#include "engine/platform/ini_file.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string_view>

#include "engine/platform/file_write.h"
#include "engine/common/log.h"

namespace vx {

// Wraps a SimpleIni document held in memory. A load replaces its contents, and the reads and
// writes touch only that copy. Nothing reaches the disk until Save formats the document, strips
// its blank lines and passes the bytes to platform::ReplaceFile.
struct IniFile::Impl {
  // Without multiKey a key repeated in a section keeps its last value: a=1 followed by a=2 reads
  // as 2.
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;

namespace {

// Blank lines carry no meaning in an INI file; SimpleIni writes two between
// sections.
std::string WithoutBlankLines(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    // A last line without a line end runs to the end of the text; start then passes text.size()
    // and the loop stops.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + start, end - start);
    if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
      out.append(line);
      out += '\n';
    }
    start = end + 1;
  }
  return out;
}

}  // namespace

bool IniFile::Load(const std::string& path) {
  // Reset comes before the file is opened, so a failed load leaves an empty document and not the
  // previous file's keys.
  impl_->ini.Reset();
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::string text(std::istreambuf_iterator<char>(in), {});
  if (in.bad()) return false;
  // SimpleIni stops at a NUL byte, which would silently drop the rest of
  // the file (and lose it at the next save).
  if (text.find('\0') != std::string::npos) {
    for (char& c : text)
      if (c == '\0') c = '\n';
    Log(LogLevel::kWarning, "settings", "NUL bytes in " + path + " read as line ends");
  }
  // SimpleIni reports errors as negative codes; zero and above mean success.
  return impl_->ini.LoadData(text) >= 0;
}

bool IniFile::LoadFromMemory(const std::string& text) {
  impl_->ini.Reset();
  return impl_->ini.LoadData(text) >= 0;
}

bool IniFile::Save(const std::string& path, std::string* error) const {
  std::string text;
  impl_->ini.SetSpaces(false);
  // Stands as the error only if formatting fails; after that ReplaceFile is given the same string
  // to fill.
  std::string reason = "cannot format";
  if (impl_->ini.Save(text, /*addSignature=*/false) >= 0) {
    text = WithoutBlankLines(text);
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    if (platform::ReplaceFile(path, {bytes, text.size()}, reason)) return true;
  }
  if (error) *error = reason;
  return false;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
  // The nullptr default tells a missing key from one with an empty value, which returns "" and not
  // the fallback.
  const char* value = impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr);
  return value ? std::string(value) : fallback;
}

int IniFile::ReadInteger(const std::string& section, const std::string& key, int fallback) const {
  int value = 0;
  return ParseInteger(ReadString(section, key, ""), value) ? value : fallback;
}

bool IniFile::HasKey(const std::string& section, const std::string& key) const {
  return impl_->ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

void IniFile::WriteString(const std::string& section, const std::string& key,
                          const std::string& value) {
  impl_->ini.SetValue(section.c_str(), key.c_str(), value.c_str());
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) {
  // Keeps the section even when its last key goes, so it still shows up in Sections.
  impl_->ini.Delete(section.c_str(), key.c_str(), /*removeEmpty=*/false);
}

std::vector<std::string> IniFile::Sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  // Puts the names in the order they were loaded; the entries only point into SimpleIni's storage,
  // hence the copies into strings below.
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> result;
  for (const auto& entry : names) result.emplace_back(entry.pItem);
  return result;
}

}  // namespace vx
