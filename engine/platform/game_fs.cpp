// Case-blind file lookup over loose files and .pk3 archives (see game_fs.h).
//
// Index: [names] path splitting and case folding; [cache] directory listings
// and archive indexes; [walk] matching a path part by part; [reading];
// [public] the functions of the header.
#include "engine/platform/game_fs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/common/text.h"
#include "engine/common/log.h"

namespace vx::fs {
namespace {

// Largest file read into memory. Game files are at most tens of megabytes;
// a larger size in an archive directory is a broken header, not data.
constexpr uint64_t kMaxFileSize = 512ull * 1024 * 1024;

// ---- [names] ---------------------------------------------------------------



// Case-blind order; names equal but for case fall back to byte order so the
// result does not depend on the order the directory gave.
bool LessNoCase(const std::string& a, const std::string& b) {
  const std::string la = Lower(a);
  const std::string lb = Lower(b);
  return la != lb ? la < lb : a < b;
}

bool EndsWithLower(const std::string& text, const std::string& lowerSuffix) {
  if (text.size() < lowerSuffix.size()) return false;
  return Lower(text.substr(text.size() - lowerSuffix.size())) == lowerSuffix;
}

struct SplitPath {
  bool absolute = false;
  std::vector<std::string> parts;  // never empty strings or "."
};

// '\' and '/' both separate; empty and "." parts carry no meaning.
SplitPath Split(const std::string& path) {
  SplitPath out;
  out.absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::string part;
  for (const char c : path) {
    if (c == '/' || c == '\\') {
      if (!part.empty() && part != ".") out.parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  if (!part.empty() && part != ".") out.parts.push_back(part);
  return out;
}

std::string Join(const std::string& folder, const std::string& name) {
  if (folder.empty()) return name;
  if (folder.back() == '/') return folder + name;
  return folder + '/' + name;
}

std::string JoinParts(const std::vector<std::string>& parts, const size_t from, const size_t to) {
  std::string out;
  for (size_t i = from; i < to; ++i) out = Join(out, parts[i]);
  return out;
}

// The name of an archive entry with '/' separators, or "" for folder entries
// and for names that would leave the archive's folder ("../COPYING",
// "/etc/x", "C:\x").
std::string EntryName(const std::string& stored) {
  if (stored.empty() || stored.back() == '/' || stored.back() == '\\') return "";
  if (stored[0] == '/' || stored[0] == '\\') return "";
  if (stored.size() >= 2 && stored[1] == ':') return "";
  const SplitPath split = Split(stored);
  for (const std::string& part : split.parts) {
    if (part == "..") return "";
  }
  return JoinParts(split.parts, 0, split.parts.size());
}

// Path relative to an ancestor folder, both as returned by the walk.
std::string RelativeTo(const std::string& path, const std::string& ancestor) {
  std::string rest = path.substr(std::min(ancestor.size(), path.size()));
  while (!rest.empty() && rest[0] == '/') rest.erase(0, 1);
  return rest;
}

enum class Kind { None, File, Folder };

Kind StatKind(const std::string& path) {
  struct stat info {};
  if (stat(path.empty() ? "." : path.c_str(), &info) != 0) return Kind::None;
  if (S_ISREG(info.st_mode)) return Kind::File;
  if (S_ISDIR(info.st_mode)) return Kind::Folder;
  return Kind::None;
}

// ---- [cache] ---------------------------------------------------------------

struct Listing {
  std::vector<std::string> names;  // byte order
  std::unordered_map<std::string, std::vector<std::string>> byLower;
  std::vector<std::string> archives;  // *.pk3 files, case-blind order
};

struct Archive {
  std::string path;
  zip_t* zip = nullptr;
};

struct Entry {
  uint32_t archive = 0;
  zip_uint64_t index = 0;
  std::string name;  // stored case, '/' separated
};

// The archives of one folder, merged into one index.
struct FolderArchives {
  FolderArchives() = default;
  FolderArchives(const FolderArchives&) = delete;
  FolderArchives& operator=(const FolderArchives&) = delete;
  ~FolderArchives() {
    for (const Archive& archive : archives) zip_discard(archive.zip);
  }

  std::vector<Archive> archives;
  std::unordered_map<std::string, Entry> entries;  // by lower-case name
};

struct State {
  std::unordered_map<std::string, std::unique_ptr<Listing>> listings;
  // Folders already matched: parent's real path + '/' + part as asked ->
  // real path. Only hits are kept, so a folder created later is still found.
  std::unordered_map<std::string, std::string> folders;
  // nullptr: the folder holds no usable archive.
  std::unordered_map<std::string, std::unique_ptr<FolderArchives>> archives;
  // Lines to log once the lock is released.
  std::vector<std::string> log;
};

std::mutex gLock;
State gState;

const Listing& ListingOf(const std::string& folder) {
  const auto found = gState.listings.find(folder);
  if (found != gState.listings.end()) return *found->second;

  auto listing = std::make_unique<Listing>();
  if (DIR* dir = opendir(folder.empty() ? "." : folder.c_str())) {
    while (const dirent* item = readdir(dir)) {
      const std::string name = item->d_name;
      if (name != "." && name != "..") listing->names.push_back(name);
    }
    closedir(dir);
  }
  std::sort(listing->names.begin(), listing->names.end());
  for (const std::string& name : listing->names) {
    listing->byLower[Lower(name)].push_back(name);
    if (EndsWithLower(name, ".pk3") && StatKind(Join(folder, name)) == Kind::File) {
      listing->archives.push_back(name);
    }
  }
  std::sort(listing->archives.begin(), listing->archives.end(), LessNoCase);
  return *(gState.listings[folder] = std::move(listing));
}

void IndexArchive(FolderArchives& index, const std::string& path) {
  int code = 0;
  zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY, &code);
  if (!zip) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    gState.log.push_back("Couldn`t open archive " + path + ": " + zip_error_strerror(&error));
    zip_error_fini(&error);
    return;
  }
  const uint32_t archiveIndex = static_cast<uint32_t>(index.archives.size());
  index.archives.push_back({path, zip});
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!stored) continue;
    std::string name = EntryName(stored);
    if (name.empty()) continue;
    std::string key = Lower(name);
    index.entries.insert_or_assign(std::move(key),
                                   Entry{archiveIndex, static_cast<zip_uint64_t>(i), std::move(name)});
  }
}

// The archive index of a folder, or nullptr when it holds none that opens.
const FolderArchives* ArchivesOf(const std::string& folder) {
  const auto found = gState.archives.find(folder);
  if (found != gState.archives.end()) return found->second.get();

  std::unique_ptr<FolderArchives> index;
  const Listing& listing = ListingOf(folder);
  if (!listing.archives.empty()) {
    index = std::make_unique<FolderArchives>();
    // Later archives overwrite the entries of earlier ones.
    for (const std::string& name : listing.archives) IndexArchive(*index, Join(folder, name));
    if (index->archives.empty()) index.reset();
  }
  return (gState.archives[folder] = std::move(index)).get();
}

// ---- [walk] ----------------------------------------------------------------

struct Walk {
  SplitPath split;
  // Loose folders reached, outermost first: real path and how many parts of
  // `split` it covers.
  std::vector<std::pair<std::string, size_t>> folders;
  std::string file;  // real path when the whole path is a loose file
};

// The child of `folder` named `part` in any case that has the wanted kind,
// preferring the exact name; "" when there is none.
std::string FindChildUncached(const std::string& folder, const std::string& part, const Kind wanted) {
  const std::string exact = Join(folder, part);
  if (StatKind(exact) == wanted) return exact;
  if (part == "..") return "";
  const Listing& listing = ListingOf(folder);
  const auto found = listing.byLower.find(Lower(part));
  if (found == listing.byLower.end()) return "";
  for (const std::string& name : found->second) {
    const std::string candidate = Join(folder, name);
    if (name != part && StatKind(candidate) == wanted) return candidate;
  }
  return "";
}

std::string FindChild(const std::string& folder, const std::string& part, const Kind wanted) {
  if (wanted != Kind::Folder) return FindChildUncached(folder, part, wanted);
  std::string key = Join(folder, part);
  const auto known = gState.folders.find(key);
  if (known != gState.folders.end()) return known->second;
  std::string child = FindChildUncached(folder, part, wanted);
  if (!child.empty()) gState.folders.emplace(std::move(key), child);
  return child;
}

// Matches the loose part of `path`: every part but the last must be a
// folder; the last must be a file when `wantFile`, else a folder too.
Walk WalkPath(const std::string& path, const bool wantFile) {
  Walk walk;
  walk.split = Split(path);
  const std::vector<std::string>& parts = walk.split.parts;
  std::string current = walk.split.absolute ? "/" : "";
  walk.folders.emplace_back(current, 0);
  for (size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (last && wantFile) {
      walk.file = FindChild(current, parts[i], Kind::File);
      break;
    }
    current = FindChild(current, parts[i], Kind::Folder);
    if (current.empty()) break;
    walk.folders.emplace_back(current, i + 1);
  }
  return walk;
}

struct Located {
  std::string path;  // "" when nothing exists
  const FolderArchives* archives = nullptr;  // set for archive entries
  const Entry* entry = nullptr;
};

Located Locate(const std::string& path) {
  Located located;
  const Walk walk = WalkPath(path, true);
  if (walk.split.parts.empty()) return located;
  if (!walk.file.empty()) {
    located.path = walk.file;
    return located;
  }
  const std::vector<std::string>& parts = walk.split.parts;
  for (auto folder = walk.folders.rbegin(); folder != walk.folders.rend(); ++folder) {
    const auto& [folderPath, covered] = *folder;
    if (covered >= parts.size()) continue;
    const FolderArchives* archives = ArchivesOf(folderPath);
    if (!archives) continue;
    if (std::find(parts.begin() + covered, parts.end(), "..") != parts.end()) continue;
    const auto found = archives->entries.find(Lower(JoinParts(parts, covered, parts.size())));
    if (found == archives->entries.end()) continue;
    located.path = Join(folderPath, found->second.name);
    located.archives = archives;
    located.entry = &found->second;
    return located;
  }
  return located;
}

// ---- [reading] -------------------------------------------------------------

bool ReadLoose(const std::string& path, std::vector<uint8_t>& out) {
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    gState.log.push_back("Couldn`t read file " + path);
    return false;
  }
  struct stat info {};
  bool ok = fstat(fileno(file), &info) == 0 && info.st_size >= 0;
  if (ok && static_cast<uint64_t>(info.st_size) > kMaxFileSize) {
    gState.log.push_back("File too large: " + path);
    ok = false;
  }
  if (ok) {
    out.resize(static_cast<size_t>(info.st_size));
    ok = std::fread(out.data(), 1, out.size(), file) == out.size();
    if (!ok) gState.log.push_back("Couldn`t read file " + path);
  }
  std::fclose(file);
  return ok;
}

bool ReadEntry(const Located& located, std::vector<uint8_t>& out) {
  const Archive& archive = located.archives->archives[located.entry->archive];
  const std::string where = located.path + " from archive " + archive.path;
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive.zip, located.entry->index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) {
    gState.log.push_back("Couldn`t read " + where + ": " + zip_strerror(archive.zip));
    return false;
  }
  if (info.size > kMaxFileSize) {
    gState.log.push_back("File too large: " + where);
    return false;
  }
  zip_file_t* file = zip_fopen_index(archive.zip, located.entry->index, 0);
  if (!file) {
    gState.log.push_back("Couldn`t read " + where + ": " + zip_strerror(archive.zip));
    return false;
  }
  out.resize(static_cast<size_t>(info.size));
  size_t total = 0;
  bool ok = true;
  while (ok && total < out.size()) {
    const zip_int64_t count = zip_fread(file, out.data() + total, out.size() - total);
    if (count <= 0) ok = false;
    else total += static_cast<size_t>(count);
  }
  // Reading past the end proves the entry is no longer than its recorded
  // size and lets the reader verify the checksum.
  uint8_t extra = 0;
  if (ok && zip_fread(file, &extra, 1) != 0) ok = false;
  if (!ok) gState.log.push_back("Couldn`t read " + where + ": " + zip_file_strerror(file));
  zip_fclose(file);
  return ok;
}

// Runs `body` under the lock, then writes the log lines it produced; the
// log is written outside the lock so that it may do anything.
template <typename Body>
auto Locked(const Body& body) {
  std::vector<std::string> log;
  auto result = [&] {
    const std::lock_guard<std::mutex> guard(gLock);
    auto value = body();
    log.swap(gState.log);
    return value;
  }();
  for (const std::string& line : log) EngineLog(line);
  return result;
}

}  // namespace

// ---- [public] --------------------------------------------------------------

std::string Resolve(const std::string& path) {
  return Locked([&] { return Locate(path).path; });
}

bool Exists(const std::string& path) { return !Resolve(path).empty(); }

std::string ResolveFolder(const std::string& path) {
  return Locked([&] {
    const Walk walk = WalkPath(path, false);
    if (walk.split.parts.empty() && !walk.split.absolute) return std::string();
    const auto& [folder, covered] = walk.folders.back();
    return covered == walk.split.parts.size() ? folder : std::string();
  });
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  const bool ok = Locked([&] {
    const Located located = Locate(path);
    if (located.path.empty()) return false;
    return located.entry ? ReadEntry(located, out) : ReadLoose(located.path, out);
  });
  if (!ok) out.clear();
  return ok;
}

int64_t FileSize(const std::string& path) {
  return Locked([&]() -> int64_t {
    const Located located = Locate(path);
    if (located.path.empty()) return -1;
    if (located.entry) {
      const Archive& archive = located.archives->archives[located.entry->archive];
      zip_stat_t info;
      zip_stat_init(&info);
      if (zip_stat_index(archive.zip, located.entry->index, 0, &info) != 0 ||
          !(info.valid & ZIP_STAT_SIZE))
        return -1;
      return static_cast<int64_t>(std::min<uint64_t>(info.size, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
    }
    struct stat info {};
    if (stat(located.path.c_str(), &info) != 0 || info.st_size < 0) return -1;
    return static_cast<int64_t>(info.st_size);
  });
}

std::vector<std::string> ListFiles(const std::string& folder, const std::string& subFolder,
                                   const std::string& extension) {
  std::string suffix = Lower(extension);
  if (!suffix.empty() && suffix[0] != '.') suffix.insert(suffix.begin(), '.');
  const std::string full = folder.empty() ? subFolder : subFolder.empty() ? folder : folder + '/' + subFolder;
  const size_t folderParts = folder.empty() ? 0 : Split(folder).parts.size();

  return Locked([&] {
    std::vector<std::string> loose;
    std::vector<std::string> packed;
    std::unordered_set<std::string> seen;
    const Walk walk = WalkPath(full, false);
    const std::vector<std::string>& parts = walk.split.parts;

    std::string realFolder;
    bool folderExists = false;
    for (const auto& [path, covered] : walk.folders) {
      if (covered == folderParts) {
        realFolder = path;
        folderExists = true;
      }
    }

    // Loose files of the folder itself.
    const auto& [deepest, deepestCovered] = walk.folders.back();
    if (deepestCovered == parts.size() && folderExists) {
      const std::string prefix = RelativeTo(deepest, realFolder);
      for (const std::string& name : ListingOf(deepest).names) {
        if (!EndsWithLower(name, suffix) || StatKind(Join(deepest, name)) != Kind::File) continue;
        std::string relative = Join(prefix, name);
        if (seen.insert(Lower(relative)).second) loose.push_back(std::move(relative));
      }
    }

    // Archive entries, nearest folder first.
    for (auto at = walk.folders.rbegin(); at != walk.folders.rend(); ++at) {
      const auto& [path, covered] = *at;
      const FolderArchives* archives = ArchivesOf(path);
      if (!archives) continue;
      if (std::find(parts.begin() + covered, parts.end(), "..") != parts.end()) continue;
      std::string keyPrefix = Lower(JoinParts(parts, covered, parts.size()));
      if (!keyPrefix.empty()) keyPrefix += '/';
      for (const auto& [key, entry] : archives->entries) {
        if (key.compare(0, keyPrefix.size(), keyPrefix) != 0) continue;
        if (key.find('/', keyPrefix.size()) != std::string::npos) continue;
        if (!EndsWithLower(key, suffix)) continue;
        std::string relative;
        if (covered <= folderParts) {
          // The entry names the folder's own parts first: drop them.
          const SplitPath entryParts = Split(entry.name);
          relative = JoinParts(entryParts.parts, folderParts - covered, entryParts.parts.size());
        } else {
          relative = Join(RelativeTo(path, realFolder), entry.name);
        }
        if (seen.insert(Lower(relative)).second) packed.push_back(std::move(relative));
      }
    }

    std::sort(loose.begin(), loose.end(), LessNoCase);
    std::sort(packed.begin(), packed.end(), LessNoCase);
    loose.insert(loose.end(), packed.begin(), packed.end());
    return loose;
  });
}

void ResetCache() {
  const std::lock_guard<std::mutex> guard(gLock);
  gState.archives.clear();
  gState.listings.clear();
  gState.folders.clear();
}

}  // namespace vx::fs
