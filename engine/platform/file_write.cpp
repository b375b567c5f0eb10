// Safe whole-file writes (see file_write.h).
#include "engine/platform/file_write.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vx::platform {

namespace {

// Writes everything and closes `fd`; false with errno set on any failure.
bool WriteAndClose(const int fd, std::span<const uint8_t> bytes, const bool flush) {
  size_t done = 0;
  bool ok = true;
  while (ok && done < bytes.size()) {
    // A write may take fewer bytes than asked: if 4 of 10 go out, the next pass starts at offset 4
    // with 6 left. Empty input skips the loop and leaves an empty file.
    const ssize_t written = write(fd, bytes.data() + done, bytes.size() - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      // A write of 0 bytes sets no errno, so one is supplied for Reason to report.
      if (written == 0) errno = EIO;
      ok = false;
    } else {
      done += static_cast<size_t>(written);
    }
  }
  if (ok && flush && fsync(fd) != 0) ok = false;
  // close may overwrite errno, so the first failure's code is kept across it. A failing close
  // counts as the error only when all went well before.
  const int savedErrno = errno;
  if (close(fd) != 0 && ok) return false;
  errno = savedErrno;
  return ok;
}

std::string Reason(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

namespace {

bool ReplaceWith(const std::string& path, std::span<const uint8_t> bytes, const bool flush,
                 std::string& error) {
  // The temporary file sits in the same folder because rename cannot cross file systems. mkstemp
  // fills in the six X in place.
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) {
    error = Reason("cannot create a temporary file beside it");
    return false;
  }
  // mkstemp creates the file readable by its owner only; this opens it for reading by others.
  fchmod(fd, 0644);
  if (!WriteAndClose(fd, bytes, flush)) {
    // The message is built before unlink, which could change errno.
    error = Reason("cannot write");
    unlink(temporary.c_str());
    return false;
  }
  if (std::rename(temporary.c_str(), path.c_str()) != 0) {
    error = Reason("cannot replace it");
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error) {
  return ReplaceWith(path, bytes, true, error);
}

bool ReplaceTextFile(const std::string& path, std::string_view text, std::string& error) {
  return ReplaceWith(path, {reinterpret_cast<const uint8_t*>(text.data()), text.size()}, false,
                     error);
}

CreateResult CreateNewFile(const std::string& path, std::span<const uint8_t> bytes,
                           std::string& error) {
  // O_EXCL makes the check for an existing name and the creation a single step.
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) {
    if (errno == EEXIST) return CreateResult::Exists;
    error = Reason("cannot create");
    return CreateResult::Failed;
  }
  if (!WriteAndClose(fd, bytes, false)) {
    error = Reason("cannot write");
    // O_EXCL means this call created the file, so no earlier content is lost.
    unlink(path.c_str());
    return CreateResult::Failed;
  }
  return CreateResult::Created;
}

}  // namespace vx::platform
