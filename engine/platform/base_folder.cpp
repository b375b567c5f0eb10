// Choosing the base folder and laying out the per-user one.
#include "engine/platform/base_folder.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "engine/platform/file_write.h"
#include "engine/platform/platform.h"

namespace vx::platform {

namespace {

namespace stdfs = std::filesystem;

#ifdef VEXLAR_INSTALLED_BINDIR
constexpr const char* kInstalledFolder = VEXLAR_INSTALLED_BINDIR;
#else
constexpr const char* kInstalledFolder = "";
#endif

// The same description scripts/prepare-run.sh writes: the team-arena menus
// name their main and in-game menus "main" and "ingame".
constexpr const char* kMainLiblist =
    "[Main]\r\nGame=OpenArena\r\nType=1\r\nMainMenu=main\r\nInGameMenu=ingame\r\n";

// equivalent compares what is on disk, so two paths that reach one folder through a symlink match.
// It fails when neither path exists, and the comparison of normalised text then decides:
// "/opt/x/./bin" still matches "/opt/x/bin". An empty path matches nothing, so an empty
// installedFolder means that no program counts as installed.
bool SameFolder(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec;
  if (stdfs::equivalent(a, b, ec)) return true;
  return stdfs::path(a).lexically_normal() == stdfs::path(b).lexically_normal();
}

// Creating an entry in a folder takes both write and search permission, hence the two bits. A
// folder that does not exist also answers false.
bool Writable(const std::string& folder) { return access(folder.c_str(), W_OK | X_OK) == 0; }

// The archives of OpenArena's installed data, base game first.
std::vector<stdfs::path> OpenArenaArchives(const std::string& root) {
  std::vector<stdfs::path> archives;
  for (const char* sub : {"baseoa", "missionpack"}) {
    std::error_code ec;
    std::vector<stdfs::path> found;
    // The error_code overloads keep a missing folder from throwing: ec is set, the loop body does
    // not run and found stays empty. A missing missionpack therefore just adds nothing.
    for (stdfs::directory_iterator it(stdfs::path(root) / sub, ec), end; !ec && it != end;
         it.increment(ec)) {
      if (it->path().extension() == ".pk3" && it->is_regular_file(ec)) found.push_back(it->path());
    }
    if (std::string(sub) == "baseoa" && found.empty()) return {};  // no base game, no Main
    // Directory order is unspecified, so each folder's archives are sorted on their own before
    // they are appended. That gives a stable list in which every baseoa archive stands before the
    // missionpack ones.
    std::sort(found.begin(), found.end());
    archives.insert(archives.end(), found.begin(), found.end());
  }
  return archives;
}

// Main with a liblist.gam and a link per archive; false with the reason.
bool MakeMain(const stdfs::path& main, const std::vector<stdfs::path>& archives,
              std::string& error) {
  std::error_code ec;
  // A folder that is already there is not an error here. The loop tests ec before each link, so
  // the first failure ends it, and the test after the loop also catches a failure on the last
  // link.
  stdfs::create_directory(main, ec);
  for (const stdfs::path& archive : archives) {
    if (ec) break;
    stdfs::create_symlink(archive, main / archive.filename(), ec);
  }
  if (ec) {
    error = ec.message();
    return false;
  }
  const std::string liblist = kMainLiblist;
  const CreateResult made =
      CreateNewFile((main / "liblist.gam").string(),
                    {reinterpret_cast<const uint8_t*>(liblist.data()), liblist.size()}, error);
  // Only Failed counts as an error, in which case CreateNewFile has been handed error for the
  // reason.
  return made != CreateResult::Failed;
}

// One line for the links of Main that lead nowhere; empty when there are none.
std::string BrokenLinksLine(const stdfs::path& main) {
  std::error_code ec;
  // symlink_status looks at the link itself while exists follows it, so the two together pick out
  // a Main that is a link with no target.
  if (stdfs::is_symlink(stdfs::symlink_status(main, ec)) && !stdfs::exists(main, ec)) {
    return main.string() + " links to " + stdfs::read_symlink(main, ec).string() +
           ", which is gone: link it to a game folder again, or delete it and start again to "
           "have it made from OpenArena's data.";
  }
  std::vector<stdfs::path> broken;
  for (stdfs::directory_iterator it(main, ec), end; !ec && it != end; it.increment(ec)) {
    // Each entry has its own error code, so one that cannot be examined does not end the walk,
    // which stops on ec.
    std::error_code status;
    if (it->is_symlink(status) && !stdfs::exists(it->path(), status)) broken.push_back(it->path());
  }
  if (broken.empty()) return {};
  // Sorting makes the named example the same on each start. With a.pk3 and b.pk3 broken, the line
  // says "2 links lead nowhere (a.pk3 -> its target, ...)".
  std::sort(broken.begin(), broken.end());
  std::string line = main.string() + ": " + std::to_string(broken.size()) +
                     (broken.size() == 1 ? " link leads" : " links lead") + " nowhere (" +
                     broken.front().filename().string() + " -> " +
                     stdfs::read_symlink(broken.front(), ec).string() +
                     (broken.size() > 1 ? ", ..." : "") +
                     "): reinstall openarena-data, or delete the broken links.";
  return line;
}

// The per-user folder, made if missing, with its Main.
void PreparePerUserFolder(const BaseFolderPlaces& places, BaseFolderChoice& choice) {
  // The folder is already chosen at this point. Whatever goes wrong below only adds lines to
  // choice; folder and perUser stay as they are.
  const stdfs::path base = choice.folder;
  std::error_code ec;
  stdfs::create_directories(base, ec);
  // create_directories reports no error for a folder that already exists, so one without write
  // permission is caught only by the Writable test.
  if (ec || !Writable(base.string())) {
    const std::string reason = ec ? ec.message() : "no permission to write";
    choice.lines.push_back("Cannot write the base folder " + base.string() + " (" + reason +
                           "): make it a folder you can write, or set XDG_DATA_HOME to one.");
    return;
  }
  const stdfs::path main = base / "Main";
  // symlink_status makes a dangling Main link count as present, so it is reported and not built
  // over. A Main that exists is never changed here, only checked for broken links.
  if (stdfs::exists(stdfs::symlink_status(main, ec))) {
    const std::string broken = BrokenLinksLine(main);
    if (!broken.empty()) choice.lines.push_back(broken);
    return;
  }
  const std::vector<stdfs::path> archives = OpenArenaArchives(places.openArena);
  if (archives.empty()) {
    choice.lines.push_back("OpenArena's data is not installed (no archives in " + places.openArena +
                           "/baseoa): install it (apt install openarena-data), "
                           "or put a game folder with a liblist.gam into " +
                           base.string() + ".");
    return;
  }
  std::string error;
  if (!MakeMain(main, archives, error)) {
    choice.lines.push_back("Cannot make " + main.string() + " (" + error +
                           "): make the base folder writable, or set XDG_DATA_HOME to a folder "
                           "you can write.");
    return;
  }
  choice.lines.push_back("Made the game folder " + main.string() + " from OpenArena's data in " +
                         places.openArena + ".");
}

}  // namespace

BaseFolderPlaces CurrentBaseFolderPlaces() {
  BaseFolderPlaces places;
  places.programFolder = ProgramFolder();
  places.installedFolder = kInstalledFolder;
  if (const char* data = std::getenv("XDG_DATA_HOME")) places.dataHome = data;
  if (const char* home = std::getenv("HOME")) places.home = home;
  // An unset or empty HOME falls back to the user's entry in the password database. Without such
  // an entry home stays empty, which ChooseBaseFolder handles.
  if (places.home.empty()) {
    if (const passwd* user = getpwuid(getuid()); user && user->pw_dir) places.home = user->pw_dir;
  }
  return places;
}

BaseFolderChoice ChooseBaseFolder(const BaseFolderPlaces& places) {
  BaseFolderChoice choice;
  const bool installed = SameFolder(places.programFolder, places.installedFolder);
  // The installed test comes first, so a program in the install folder goes on to the per-user
  // choice even when that folder is writable.
  if (!installed && Writable(places.programFolder)) {
    choice.folder = places.programFolder;
    choice.lines.push_back("Base folder: " + choice.folder);
    return choice;
  }
  // An XDG_DATA_HOME that is not absolute is to be ignored.
  if (!places.dataHome.empty() && places.dataHome.front() == '/') {
    // A dataHome of "/data" gives "/data/vexlar", while a relative "data" is passed over and home
    // is tried next.
    choice.folder = (stdfs::path(places.dataHome) / "vexlar").string();
  } else if (!places.home.empty()) {
    choice.folder = (stdfs::path(places.home) / ".local/share/vexlar").string();
  } else {
    // With no place for a per-user folder, the program folder is used even though it is installed
    // or not writable. perUser stays false and no Main is made.
    choice.folder = places.programFolder;
    choice.lines.push_back("Base folder: " + choice.folder);
    choice.lines.push_back(
        "No home folder (HOME is not set): set HOME or XDG_DATA_HOME to a "
        "folder you can write.");
    return choice;
  }
  choice.perUser = true;
  choice.lines.push_back("Base folder: " + choice.folder + " (per user)");
  // This runs after the "Base folder" line is added, so that line stays first and the problems
  // follow it.
  PreparePerUserFolder(places, choice);
  return choice;
}

}  // namespace vx::platform
