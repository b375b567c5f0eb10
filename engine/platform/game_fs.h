// The file system under the game folders: case-blind names and .pk3 archives.
//
// Game data made on Windows names its files in any letter case and uses '\'
// as separator, and most of it ships inside .pk3 (zip) archives. Every file
// of the game is therefore reached through this module, the only place that
// lists directories or opens archives.
//
// Paths. A path is a folder the caller knows plus a game-relative name, e.g.
// "/opt/vexlar/Main" + "/" + "\textures\base\Wall.TGA". '\' and '/' both
// separate, doubled separators are harmless, "." parts are dropped. Below
// the part of the path that exists exactly, every part is matched ignoring
// ASCII letter case (an exact match is preferred when two names differ only
// in case).
//
// Archives. Only the archives directly inside a root folder count: a folder
// that a lookup names as its root (`Resolve(folder, name)`, `ListFiles`).
// Their entries count as files of that folder; archives in its subfolders
// or in the folders above it are never opened, so a .pk3 dropped into /tmp
// cannot supply files to a game below /tmp. Loose files win over archive
// entries; among a folder's archives the later one in case-blind name order
// wins (pak0 < pak1-maps < pak6-patch088). Entries whose names leave the
// archive (absolute names, ".." parts) are ignored. An archive that cannot
// be opened is reported once with one log line naming it; its entries are
// simply absent.
//
// Names below a root are confined to it: a name with a ".." part is not
// found.
//
// Caching. Directory listings, matched folders and archive indexes are built
// once and kept until `ResetCache`. A file created later in exactly the case
// asked for is still found; one created later in another case, a new
// archive, or a folder renamed since it was matched is seen after
// `ResetCache` (called on a game change). Archives stay open while
// their index is cached, so a read costs one seek and no directory parse.
//
// All functions may be called from any thread; one lock serialises them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vx::fs {

// The existing file for the game-relative `name` inside the root `folder`
// (a loose file below it, or an entry of one of its own archives), or ""
// when there is none. `name` may start with a separator; a ".." part finds
// nothing. A loose file gives its real on-disk path ('/' separators, real
// letter case); an archive entry gives the virtual path folder + "/" + entry
// name, which `ReadFile`, `Resolve` and `Exists` accept again. Directories
// never resolve.
std::string Resolve(const std::string& folder, const std::string& name);

// The existing file behind a full path: a loose file, or an entry of an
// archive directly inside a folder that was named as a root before (the
// paths `Resolve(folder, name)` returns). "" when there is none.
std::string Resolve(const std::string& path);

bool Exists(const std::string& path);

// The existing directory behind `path` with its real letter case, or "".
// Only loose directories count: folders inside archives are not listed here.
std::string ResolveFolder(const std::string& path);

// Reads the whole file (loose or archive entry) behind `path`, as `Resolve`
// finds it, into `out`.
// False, with `out` empty, when it does not exist or cannot be read; a read
// error (broken entry, file larger than the engine accepts) is logged with
// the file's name, a missing file is not (callers print their own message).
bool ReadFile(const std::string& path, std::vector<uint8_t>& out);

// Where the file behind `path` comes from among its root's sources: -1 for
// a loose file, 0, 1, ... for an entry of the root's first, second, ...
// archive in case-blind name order (a later one wins), -2 when there is
// no such file.
int32_t ArchiveRank(const std::string& path);

// The size in bytes of the file behind `path` (an archive entry's
// uncompressed size), without reading it; -1 when there is none.
int64_t FileSize(const std::string& path);

// Game-relative names ('/' separated, relative to the root `folder`) of the
// files directly inside folder/subFolder whose extension is `extension` (with or
// without the leading '.', any case), loose ones and archive entries, each
// name once. Loose files come first, then archive entries; each group is in
// case-blind name order. Like a "*.shader" pattern, subfolders are not
// searched. Loose names carry their real case, entry names their stored case.
std::vector<std::string> ListFiles(const std::string& folder, const std::string& subFolder,
                                   const std::string& extension);

// Names of the folders directly inside folder/subFolder, loose ones and the
// folders that archive entries imply ("maps/dm/x.bsp" in an archive of
// `folder` makes "dm" a folder of "maps"), each once in case-blind order.
std::vector<std::string> ListFolders(const std::string& folder, const std::string& subFolder);

// Forgets every directory listing and archive index and closes the archives
// (the folders named as roots stay known).
void ResetCache();

}  // namespace vx::fs
