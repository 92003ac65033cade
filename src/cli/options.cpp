/*
 * Parses the command line into Options and holds the usage text. Arguments are read left to right.
 * --help, -h or --version ends parsing at once wherever it stands. The first other argument must
 * be encrypt or decrypt, and each later one is an option whose value is either the next argument
 * or the text after '='. An option meant for the other command is reported as unknown for the
 * command given, and a repeated option keeps its last value.
 */
#include "options.h"

#include <limits>

namespace vorn::cli {
namespace {

constexpr std::string_view kUsage =
    R"(Usage: vorn-armour encrypt [--key-file FILE] [--stamp TEXT] [--seed N] [--crlf]
       vorn-armour decrypt [--key-file FILE] [--full] [--salvage]
       vorn-armour --help | --version

Turns text into an armoured block of printable characters for mail and text
files, and a block found anywhere in a text back into the text it carries.

  encrypt   reads text on standard input, writes the block on standard output
  decrypt   reads text holding a block on standard input, writes the text lines
            it carries on standard output, each followed by a line feed

Options:
  --key-file FILE  the key is FILE's content up to its first line break;
                   without this option the key is asked for on the terminal
  --stamp TEXT     the block's date stamp (default: the local date and time)
  --seed N         choose the marker characters from the number N, so the same
                   text, key, stamp and seed give the same block
  --crlf           end the block's lines with CR LF instead of LF
  --full           also write the label line, the stamp line and the final
                   empty line, as the window shows them
  --salvage        when a damaged block can be read only in part, write what
                   was recovered, each lost character marked U+FFFD
  --help           show this text
  --version        show the version

A block damaged in the ways mail damages blocks (blanks added, quoted,
HTML-escaped, a character added or lost) is repaired; what was repaired is
said on standard error.

Exit status: 0 done; 1 no block, an incomplete block, a wrong key, a payload
that runs out, a damaged block, or text that the key cannot carry; 2 a usage
error, no key or a key over 1024 bytes, or a failed read or write; 3 --salvage
wrote a damaged block's text with marks.
)";

std::uint64_t ParseSeed(std::string_view text) {
    if (text.empty()) throw UsageError("--seed needs a number");
    std::uint64_t value = 0;
    // Signs, spaces and '+' fail this digit test, so only plain decimal digits are taken.
    for (const char c : text) {
        if (c < '0' || c > '9') {
            throw UsageError("--seed needs a number from 0 to 18446744073709551615, not '" +
                             std::string(text) + "'");
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks, before multiplying, that value*10+digit fits in 64 bits. For
        // "18446744073709551616" the value 1844674407370955161 with digit 6 exceeds (max-6)/10 =
        // 1844674407370955160 and throws. With digit 5 the limit is 1844674407370955161, so
        // 18446744073709551615 is accepted.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            throw UsageError("--seed " + std::string(text) + " is too large");
        }
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::string_view UsageText() noexcept {
    return kUsage;
}

Options ParseOptions(int argc, const char* const* argv) {
    Options options;
    bool have_command = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Checked before the command, so "vorn-armour encrypt --help" shows the help. An earlier
        // argument that throws, such as an unknown option, is still reported first.
        if (arg == "--help" || arg == "-h") {
            options.command = Command::kHelp;
            return options;
        }
        if (arg == "--version") {
            options.command = Command::kVersion;
            return options;
        }
        if (!have_command) {
            if (arg == "encrypt") {
                options.command = Command::kEncrypt;
            } else if (arg == "decrypt") {
                options.command = Command::kDecrypt;
            } else if (arg.substr(0, 1) == "-") {
                throw UsageError("the command (encrypt or decrypt) comes before '" +
                                 std::string(arg) + "'");
            } else {
                throw UsageError("unknown command '" + std::string(arg) + "'");
            }
            have_command = true;
            continue;
        }

        // "--name value" or "--name=value".
        std::string_view name = arg;
        std::optional<std::string_view> inline_value;
        // Only arguments starting with "--" are split, and only at the first '='. So "--stamp=a=b"
        // gives the value "a=b", and "--stamp=" gives an empty value.
        if (const auto eq = arg.find('='); arg.substr(0, 2) == "--" && eq != arg.npos) {
            name = arg.substr(0, eq);
            inline_value = arg.substr(eq + 1);
        }
        const bool encrypt = options.command == Command::kEncrypt;
        const auto value = [&]() -> std::string {
            if (inline_value) return std::string(*inline_value);
            if (i + 1 >= argc) throw UsageError(std::string(name) + " needs a value");
            // The next argument is taken even when it starts with '-', so "--stamp --crlf" sets
            // the stamp to "--crlf".
            return argv[++i];
        };
        const auto flag = [&] {
            // Any '=' makes an inline value, so even "--crlf=" is refused.
            if (inline_value) throw UsageError(std::string(name) + " takes no value");
        };

        // --key-file is the only option that both commands accept.
        if (name == "--key-file") {
            options.key_file = value();
        } else if (name == "--stamp" && encrypt) {
            options.stamp = value();
        } else if (name == "--seed" && encrypt) {
            options.seed = ParseSeed(value());
        } else if (name == "--crlf" && encrypt) {
            flag();
            options.crlf = true;
        } else if (name == "--full" && !encrypt) {
            flag();
            options.full = true;
        } else if (name == "--salvage" && !encrypt) {
            flag();
            options.salvage = true;
        } else if (name.substr(0, 1) == "-") {
            throw UsageError("unknown option '" + std::string(name) + "' for " +
                             (encrypt ? "encrypt" : "decrypt"));
        } else {
            // A second command word, such as "decrypt" after "encrypt", also lands here.
            throw UsageError("unexpected argument '" + std::string(arg) + "'");
        }
    }
    // Only an empty argument list gets here without a command, since any first argument either
    // sets the command or throws.
    if (!have_command) throw UsageError("missing command: encrypt or decrypt");
    return options;
}

}  // namespace vorn::cli
