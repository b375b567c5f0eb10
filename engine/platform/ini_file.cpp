// INI files on SimpleIni.
#include "engine/platform/ini_file.h"

#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <cerrno>
#include <climits>
#include <cstdlib>

namespace vx {

struct IniFile::Impl {
  CSimpleIniA ini{/*isUtf8=*/false, /*multiKey=*/false, /*multiLine=*/false};
};

IniFile::IniFile() : impl_(std::make_unique<Impl>()) {}
IniFile::~IniFile() = default;

bool IniFile::Load(const std::string& path) {
  impl_->ini.Reset();
  return impl_->ini.LoadFile(path.c_str()) >= 0;
}

bool IniFile::LoadFromMemory(const std::string& text) {
  impl_->ini.Reset();
  return impl_->ini.LoadData(text) >= 0;
}

bool IniFile::Save(const std::string& path) const {
  return impl_->ini.SaveFile(path.c_str(), /*addSignature=*/false) >= 0;
}

std::string IniFile::ReadString(const std::string& section, const std::string& key,
                                const std::string& fallback) const {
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
  impl_->ini.Delete(section.c_str(), key.c_str(), /*removeEmpty=*/false);
}

std::vector<std::string> IniFile::Sections() const {
  CSimpleIniA::TNamesDepend names;
  impl_->ini.GetAllSections(names);
  names.sort(CSimpleIniA::Entry::LoadOrder());
  std::vector<std::string> result;
  for (const auto& entry : names) result.emplace_back(entry.pItem);
  return result;
}

bool ParseInteger(const std::string& text, int& value) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return false;
  const size_t end = text.find_last_not_of(" \t");
  const std::string trimmed = text.substr(begin, end - begin + 1);
  if (trimmed.find_first_of(" \t") != std::string::npos) return false;
  char* stop = nullptr;
  errno = 0;
  const long long parsed = std::strtoll(trimmed.c_str(), &stop, 10);
  if (stop == trimmed.c_str() || *stop != '\0' || errno == ERANGE) return false;
  if (parsed < INT_MIN || parsed > INT_MAX) return false;
  value = static_cast<int>(parsed);
  return true;
}

}  // namespace vx
