// Walks the entries of a .pk3 archive with a given extension and hands
// each one's bytes to a callback: the real-data tests and benchmarks use it
// to reach every model of OpenArena's archives, folders and all.
#pragma once

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vxtest {

inline const std::filesystem::path kOpenArenaFolder = "/usr/share/games/openarena/baseoa";

// Returns how many entries were handed over; 0 when the archive cannot be opened.
inline int ForEachArchiveEntry(
    const std::filesystem::path& archive, const std::string& extension,
    const std::function<void(const std::string&, const std::vector<uint8_t>&)>& visit) {
  int error = 0;
  zip_t* zip = zip_open(archive.c_str(), ZIP_RDONLY, &error);
  if (zip == nullptr) return 0;
  int visited = 0;
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t stat;
    if (zip_stat_index(zip, i, 0, &stat) != 0 || stat.name == nullptr) continue;
    const std::string name = stat.name;
    if (name.size() < extension.size()) continue;
    std::string ending = name.substr(name.size() - extension.size());
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (ending != extension) continue;
    std::vector<uint8_t> bytes(stat.size);
    zip_file_t* file = zip_fopen_index(zip, i, 0);
    if (file == nullptr) continue;
    const zip_int64_t got = zip_fread(file, bytes.data(), bytes.size());
    zip_fclose(file);
    if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) continue;
    visit(name, bytes);
    ++visited;
  }
  zip_close(zip);
  return visited;
}

// Every OpenArena archive, in name order; empty when the data is missing.
inline std::vector<std::filesystem::path> OpenArenaArchives() {
  std::vector<std::filesystem::path> archives;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(kOpenArenaFolder, ignored))
    if (entry.path().extension() == ".pk3") archives.push_back(entry.path());
  std::sort(archives.begin(), archives.end());
  return archives;
}

}  // namespace vxtest
