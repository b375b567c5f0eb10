// posix_spawn of the engine, its error texts and reaping.
#include "launcher/engine_start.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

// Builds the engine's arguments, starts it as a child process and collects it once it has ended.
// LaunchEngine passes the vector from EngineArguments straight to posix_spawn, and a failure comes
// back as StartErrorText's message. A successful start adds the pid to gChildren, which
// ReapChildren must poll regularly, since nothing here waits for a child.
extern char** environ;

namespace vx::launcher {

namespace {

// Engines started and not yet collected.
std::vector<pid_t> gChildren;

}  // namespace

// Game "main" with level "arena" gives -game main -map arena; an empty level leaves out the -map
// pair.
std::vector<std::string> EngineArguments(const std::string& game, const std::string& level) {
  std::vector<std::string> arguments = {"-game", game};
  if (!level.empty()) {
    arguments.push_back("-map");
    arguments.push_back(level);
  }
  return arguments;
}

// ENOENT, 2 on Linux, for "vexlarapp" gives: Launch error #2: File "vexlarapp" not found.
std::string StartErrorText(const int errorNumber, const std::string& program) {
  std::string reason;
  switch (errorNumber) {
    case ENOMEM:
    case EAGAIN:
      reason = "Out of memory/resources";
      break;
    case ENOENT:
      reason = "File \"" + program + "\" not found";
      break;
    case ENOTDIR:
      reason = "Path not found";
      break;
    case EACCES:
    case EPERM:
      reason = "Access denied";
      break;
    case ENOEXEC:
    case ELIBBAD:
      reason = "Damaged or invalid exe";
      break;
    case ETXTBSY:
      reason = "Sharing violation";
      break;
    default:
      reason = "no text";
      break;
  }
  return "Launch error #" + std::to_string(errorNumber) + ": " + reason;
}

StartResult LaunchEngine(const std::string& program, const std::vector<std::string>& arguments,
                         const std::string& folder, const std::string& workingFolder) {
  StartResult result;
  const std::string path = folder + "/" + program;
  // argv only borrows the strings' buffers, so program and arguments must stay unchanged until
  // posix_spawn returns. The closing null pointer marks its end.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  const std::string& cwd = workingFolder.empty() ? folder : workingFolder;
  // File actions run in the child before the exec, so the launcher's own folder doesn't change and
  // a relative path is looked up from cwd.
  posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t pid = -1;
  // glibc reports a failed exec (missing file, no right, not a program) as
  // the result of posix_spawn itself.
  const int code = posix_spawn(&pid, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (code != 0) {
    result.error = StartErrorText(code, program);
    return result;
  }
  gChildren.push_back(pid);
  result.ok = true;
  result.pid = pid;
  return result;
}

int ReapChildren() {
  int reaped = 0;
  std::erase_if(gChildren, [&](const pid_t pid) {
    int status = 0;
    const pid_t done = waitpid(pid, &status, WNOHANG);
    // With WNOHANG a running child gives 0 and stays listed. ECHILD means there is nothing left to
    // wait for, so that pid is dropped too, or it would be polled forever.
    if (done == pid || (done < 0 && errno == ECHILD)) {
      ++reaped;
      return true;
    }
    return false;
  });
  return reaped;
}

}  // namespace vx::launcher
