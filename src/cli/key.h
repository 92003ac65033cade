// Where the key comes from: a key file, or the terminal with echo off.
#pragma once

#include <optional>
#include <string>

namespace vorn::cli {

// The file's bytes up to its first CR or LF, or all of them. Throws IoError.
[[nodiscard]] std::string ReadKeyFile(const std::string& path);

// Asks for the key on the controlling terminal ("Key: ", echo off) and returns the
// line typed; nullopt when the process has no terminal. Throws IoError.
[[nodiscard]] std::optional<std::string> AskKeyOnTerminal();

}  // namespace vorn::cli
