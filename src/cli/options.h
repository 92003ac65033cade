// The command line of vorn-armour: what to do and with which settings.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::cli {

// A command line that cannot be run; main() shows the text and a hint, exit status 2.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class Command { kHelp, kVersion, kEncrypt, kDecrypt };

struct Options {
    Command command = Command::kHelp;
    std::optional<std::string> key_file;
    std::optional<std::string> stamp;   // encrypt
    std::optional<std::uint64_t> seed;  // encrypt
    bool crlf = false;                  // encrypt
    bool full = false;                  // decrypt
    bool salvage = false;               // decrypt
};

// Throws UsageError.
[[nodiscard]] Options ParseOptions(int argc, const char* const* argv);

[[nodiscard]] std::string_view UsageText() noexcept;

}  // namespace vorn::cli
