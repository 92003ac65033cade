// The two commands of vorn-armour. Each returns the process's exit status; failed
// reads and writes throw IoError, command lines that cannot run throw UsageError.
#pragma once

#include "options.h"

namespace vorn::cli {

inline constexpr int kExitDone = 0;
inline constexpr int kExitNotDecrypted = 1;
inline constexpr int kExitNotCarried = 1;  // encrypt: the key cannot carry the text
inline constexpr int kExitFailed = 2;
// decrypt --salvage: a damaged block's text written with its lost characters marked.
inline constexpr int kExitSalvaged = 3;

// Standard input's text to a block on standard output.
int RunEncrypt(const Options& options);

// The text lines of the block on standard input to standard output.
int RunDecrypt(const Options& options);

}  // namespace vorn::cli
