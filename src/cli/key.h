// Where the key comes from: a key file, or the terminal with echo off.
#pragma once

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorn::cli {

// The longest key taken, in bytes. Longer ones are refused, so a key file that never
// ends (a device, a pipe) is read no further than this and one byte more.
inline constexpr std::size_t kMaxKeyBytes = 1024;

// A key that cannot be used: none was entered, or it is too long.
class KeyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file's bytes up to its first CR or LF, or all of them. Throws IoError, or
// KeyError when they are more than kMaxKeyBytes.
[[nodiscard]] std::string ReadKeyFile(const std::string& path);

// Asks for the key on the controlling terminal ("Key: ", echo off) and returns the
// line typed; Enter on an empty line is the empty key. nullopt when the process has no
// terminal. Stopped at the prompt (Ctrl+Z), it gives the terminal back as it was and,
// once continued, turns echo off again and asks anew; ended there (Ctrl+C), it gives the
// terminal back first. Throws KeyError at the end of input on an empty prompt or for a
// key over kMaxKeyBytes, IoError when the terminal fails.
[[nodiscard]] std::optional<std::string> AskKeyOnTerminal();

}  // namespace vorn::cli
