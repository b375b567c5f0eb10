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
#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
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
  uint64_t size = 0;  // bytes of the archive file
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
  // Real paths of the folders named as roots; only their archives count.
  std::unordered_set<std::string> roots;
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
  struct stat file {};
  const uint64_t size =
      stat(path.c_str(), &file) == 0 ? static_cast<uint64_t>(file.st_size) : UINT64_MAX;
  index.archives.push_back({path, zip, size});
  const zip_int64_t count = zip_get_num_entries(zip, 0);
  for (zip_int64_t i = 0; i < count; ++i) {
    const char* stored = zip_get_name(zip, static_cast<zip_uint64_t>(i), 0);
    if (!stored) continue;
    std::string name = EntryName(stored);
    if (name.empty()) continue;
    std::string key = Lower(name);
    index.entries.insert_or_assign(
        std::move(key), Entry{archiveIndex, static_cast<zip_uint64_t>(i), std::move(name)});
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
std::string FindChildUncached(const std::string& folder, const std::string& part,
                              const Kind wanted) {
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
  std::string path;                          // "" when nothing exists
  const FolderArchives* archives = nullptr;  // set for archive entries
  const Entry* entry = nullptr;
};

bool HasParentPart(const std::vector<std::string>& parts, const size_t from) {
  return std::find(parts.begin() + static_cast<std::ptrdiff_t>(from), parts.end(), "..") !=
         parts.end();
}

// The entry of `folder`'s own archives named by parts[from..], or nothing.
Located LocateInArchives(const std::string& folder, const std::vector<std::string>& parts,
                         const size_t from) {
  Located located;
  if (from >= parts.size() || HasParentPart(parts, from)) return located;
  const FolderArchives* archives = ArchivesOf(folder);
  if (!archives) return located;
  const auto found = archives->entries.find(Lower(JoinParts(parts, from, parts.size())));
  if (found == archives->entries.end()) return located;
  located.path = Join(folder, found->second.name);
  located.archives = archives;
  located.entry = &found->second;
  return located;
}

// A full path: a loose file, or an entry of a known root's archives (the
// nearest root first).
Located Locate(const std::string& path) {
  const Walk walk = WalkPath(path, true);
  if (walk.split.parts.empty()) return {};
  if (!walk.file.empty()) return Located{walk.file};
  for (auto folder = walk.folders.rbegin(); folder != walk.folders.rend(); ++folder) {
    const auto& [folderPath, covered] = *folder;
    if (!gState.roots.contains(folderPath)) continue;
    Located located = LocateInArchives(folderPath, walk.split.parts, covered);
    if (!located.path.empty()) return located;
  }
  return {};
}

// The real path of the folder behind `path`, or "".
std::string MatchFolder(const std::string& path) {
  const Walk walk = WalkPath(path, false);
  if (walk.split.parts.empty() && !walk.split.absolute) return "";
  const auto& [folder, covered] = walk.folders.back();
  return covered == walk.split.parts.size() ? folder : "";
}

// A game-relative name inside a root folder: loose below it, or in its own
// archives. Names with ".." parts are outside every root.
Located LocateBelow(const std::string& folder, const std::string& name) {
  const SplitPath relative = Split(name);
  if (relative.parts.empty() || HasParentPart(relative.parts, 0)) return {};
  const std::string root = MatchFolder(folder);
  if (root.empty()) return {};
  gState.roots.insert(root);
  const std::string joined = JoinParts(relative.parts, 0, relative.parts.size());
  const Walk walk = WalkPath(Join(root, joined), true);
  if (!walk.file.empty()) return Located{walk.file};
  return LocateInArchives(root, relative.parts, 0);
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

// Why the recorded sizes of an entry cannot be true, or "" when they can:
// its packed data must lie inside the archive, a stored entry is as long as
// its packed data, and deflate packs at most 1032 bytes into one. Game
// archives are stored or deflated; any other method (bzip2 packs a million
// bytes into a few) is refused, so no entry unpacks beyond that ratio.
std::string ImplausibleSizes(const zip_stat_t& info, const uint64_t archiveSize) {
  if (!(info.valid & ZIP_STAT_COMP_METHOD)) return "no compression method recorded";
  if (info.comp_method != ZIP_CM_STORE && info.comp_method != ZIP_CM_DEFLATE)
    return "compression method " + std::to_string(info.comp_method) +
           " is neither stored nor deflate";
  if (!(info.valid & ZIP_STAT_COMP_SIZE)) return "no packed size recorded";
  if (info.comp_size > archiveSize)
    return "packed size " + std::to_string(info.comp_size) + " larger than the archive";
  if (info.comp_method == ZIP_CM_STORE && info.size != info.comp_size)
    return "stored entry of " + std::to_string(info.comp_size) + " bytes recorded as " +
           std::to_string(info.size);
  if (info.comp_method == ZIP_CM_DEFLATE && info.size / 1032 > info.comp_size)
    return "size " + std::to_string(info.size) + " cannot unpack from " +
           std::to_string(info.comp_size) + " bytes";
  return "";
}

bool ReadEntry(const Located& located, std::vector<uint8_t>& out) {
  const Archive& archive = located.archives->archives[located.entry->archive];
  const std::string where = located.path + " from archive " + archive.path;
  zip_stat_t info;
  zip_stat_init(&info);
  if (zip_stat_index(archive.zip, located.entry->index, 0, &info) != 0 ||
      !(info.valid & ZIP_STAT_SIZE)) {
    gState.log.push_back("Couldn`t read " + where + ": " + zip_strerror(archive.zip));
    return false;
  }
  if (info.size > kMaxFileSize) {
    gState.log.push_back("File too large: " + where);
    return false;
  }
  const std::string implausible = ImplausibleSizes(info, archive.size);
  if (!implausible.empty()) {
    gState.log.push_back("Couldn`t read " + where + ": " + implausible);
    return false;
  }
  zip_file_t* file = zip_fopen_index(archive.zip, located.entry->index, 0);
  if (!file) {
    gState.log.push_back("Couldn`t read " + where + ": " + zip_strerror(archive.zip));
    return false;
  }
  // The buffer grows with the data that really arrives, so a recorded size
  // that lies costs no more memory than the entry's true contents.
  constexpr size_t kChunk = 1 << 20;
  const size_t size = static_cast<size_t>(info.size);
  std::string problem;
  while (problem.empty() && out.size() < size) {
    const size_t have = out.size();
    out.resize(have + std::min(kChunk, size - have));
    const zip_int64_t count = zip_fread(file, out.data() + have, out.size() - have);
    if (count < 0)
      problem = zip_file_strerror(file);
    else if (count == 0)
      problem =
          "entry ends after " + std::to_string(have) + " of its " + std::to_string(size) + " bytes";
    else
      out.resize(have + static_cast<size_t>(count));
  }
  // Reading past the end proves the entry is no longer than its recorded
  // size and lets the reader verify the checksum.
  uint8_t extra = 0;
  if (problem.empty()) {
    const zip_int64_t count = zip_fread(file, &extra, 1);
    if (count < 0)
      problem = zip_file_strerror(file);
    else if (count > 0)
      problem = "entry longer than its recorded " + std::to_string(size) + " bytes";
  }
  if (!problem.empty()) gState.log.push_back("Couldn`t read " + where + ": " + problem);
  zip_fclose(file);
  return problem.empty();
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
  for (const std::string& line : log) Log(LogLevel::kError, "files", line);
  return result;
}

}  // namespace

// ---- [public] --------------------------------------------------------------

std::string Resolve(const std::string& folder, const std::string& name) {
  return Locked([&] { return LocateBelow(folder, name).path; });
}

std::string Resolve(const std::string& path) {
  return Locked([&] { return Locate(path).path; });
}

bool Exists(const std::string& path) { return !Resolve(path).empty(); }

std::string ResolveFolder(const std::string& path) {
  return Locked([&] { return MatchFolder(path); });
}

bool ReadFile(const std::string& path, std::vector<uint8_t>& out) {
  out.clear();
  const bool ok = Locked([&] {
    const Located located = Locate(path);
    if (located.path.empty()) return false;
    // Memory running out for a file's contents is that file's failure.
    try {
      return located.entry ? ReadEntry(located, out) : ReadLoose(located.path, out);
    } catch (const std::bad_alloc&) {
      out = {};
      gState.log.push_back("Couldn`t read " + located.path +
                           ": not enough memory for its contents");
      return false;
    }
  });
  if (!ok) out.clear();
  return ok;
}

int32_t ArchiveRank(const std::string& path) {
  return Locked([&]() -> int32_t {
    const Located located = Locate(path);
    if (located.path.empty()) return -2;
    return located.entry ? static_cast<int32_t>(located.entry->archive) : -1;
  });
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
      return static_cast<int64_t>(std::min<uint64_t>(
          info.size, static_cast<uint64_t>(std::numeric_limits<int64_t>::max())));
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
  const SplitPath sub = Split(subFolder);
  if (HasParentPart(sub.parts, 0)) return {};

  return Locked([&] {
    std::vector<std::string> loose;
    std::vector<std::string> packed;
    std::unordered_set<std::string> seen;
    const std::string root = MatchFolder(folder);
    if (root.empty()) return loose;
    gState.roots.insert(root);
    const std::string subPath = JoinParts(sub.parts, 0, sub.parts.size());

    // Loose files of the folder itself.
    const std::string deepest = sub.parts.empty() ? root : MatchFolder(Join(root, subPath));
    if (!deepest.empty()) {
      const std::string prefix = RelativeTo(deepest, root);
      for (const std::string& name : ListingOf(deepest).names) {
        if (!EndsWithLower(name, suffix) || StatKind(Join(deepest, name)) != Kind::File) continue;
        std::string relative = Join(prefix, name);
        if (seen.insert(Lower(relative)).second) loose.push_back(std::move(relative));
      }
    }

    // Entries of the root's own archives.
    if (const FolderArchives* archives = ArchivesOf(root)) {
      std::string keyPrefix = Lower(subPath);
      if (!keyPrefix.empty()) keyPrefix += '/';
      for (const auto& [key, entry] : archives->entries) {
        if (key.compare(0, keyPrefix.size(), keyPrefix) != 0) continue;
        if (key.find('/', keyPrefix.size()) != std::string::npos) continue;
        if (!EndsWithLower(key, suffix)) continue;
        if (seen.insert(key).second) packed.push_back(entry.name);
      }
    }

    std::sort(loose.begin(), loose.end(), LessNoCase);
    std::sort(packed.begin(), packed.end(), LessNoCase);
    loose.insert(loose.end(), packed.begin(), packed.end());
    return loose;
  });
}

std::vector<std::string> ListFolders(const std::string& folder, const std::string& subFolder) {
  const SplitPath sub = Split(subFolder);
  if (HasParentPart(sub.parts, 0)) return {};
  return Locked([&] {
    std::vector<std::string> names;
    std::unordered_set<std::string> seen;
    const auto add = [&](const std::string& name) {
      if (name != "." && name != ".." && seen.insert(Lower(name)).second) names.push_back(name);
    };
    const std::string root = MatchFolder(folder);
    if (root.empty()) return names;
    gState.roots.insert(root);
    const std::string subPath = JoinParts(sub.parts, 0, sub.parts.size());

    // Loose folders of the folder itself.
    const std::string deepest = sub.parts.empty() ? root : MatchFolder(Join(root, subPath));
    if (!deepest.empty()) {
      for (const std::string& name : ListingOf(deepest).names)
        if (StatKind(Join(deepest, name)) == Kind::Folder) add(name);
    }
    // Folders that entries of the root's own archives imply.
    if (const FolderArchives* archives = ArchivesOf(root)) {
      std::string keyPrefix = Lower(subPath);
      if (!keyPrefix.empty()) keyPrefix += '/';
      for (const auto& [key, entry] : archives->entries) {
        if (key.compare(0, keyPrefix.size(), keyPrefix) != 0) continue;
        const size_t slash = key.find('/', keyPrefix.size());
        // The stored case of the folder's name: the entry name has the same
        // length and separators as its lower-case key.
        if (slash != std::string::npos)
          add(entry.name.substr(keyPrefix.size(), slash - keyPrefix.size()));
      }
    }
    std::sort(names.begin(), names.end(), LessNoCase);
    return names;
  });
}

void ResetCache() {
  const std::lock_guard<std::mutex> guard(gLock);
  gState.archives.clear();
  gState.listings.clear();
  gState.folders.clear();
}

}  // namespace vx::fs
