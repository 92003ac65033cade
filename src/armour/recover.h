// Reading a damaged block: shared by the line side (recover_lines.cpp) and the word
// side (recover.cpp). Not part of the public interface.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "armour.h"

namespace vorn::armour::detail {

// One way of reading the lines of a damaged block.
struct Reading {
    bool strip_trailing;  // blanks and tabs at the end of a code line are not code
    bool unstuff;         // a blank before a code line was put there by the mail program
};

// The code characters of the first block among `lines`, read as `reading` says, one
// after another in `code`, and where each code line ends in it (when `ends` is given);
// what was undone is counted in `repairs`. kOk when a trailer line ends the block, else
// kNoBlock or kIncomplete.
Status GatherCode(const std::vector<std::string_view>& lines, const Reading& reading,
                  std::string& code, Repairs& repairs, std::vector<std::size_t>* ends = nullptr);

}  // namespace vorn::armour::detail
