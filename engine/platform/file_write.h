// Writing whole files safely: replacing a settings file without ever
// leaving it half-written, and creating a new file without following a link
// or overwriting what is there.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vx::platform {

// Writes `bytes` to a temporary file in the folder of `path`, flushes it to
// disk and renames it over `path`. On failure the old file is untouched,
// the temporary file is removed and `error` says why.
bool ReplaceFile(const std::string& path, std::span<const uint8_t> bytes, std::string& error);
// The same for a diagnostic file the engine rewrites often (the log, the
// level's entity and texture lists): temporary file and rename, so a link
// in its place is replaced, never followed, but not flushed to disk.
bool ReplaceTextFile(const std::string& path, std::string_view text, std::string& error);

enum class CreateResult { Created, Exists, Failed };

// Creates `path` exclusively and writes `bytes` into it. `Exists` when the
// name is taken (by a file, a folder or a link, dangling or not: none is
// followed); `Failed` with `error` otherwise, leaving no partial file.
CreateResult CreateNewFile(const std::string& path, std::span<const uint8_t> bytes,
                           std::string& error);

}  // namespace vx::platform
