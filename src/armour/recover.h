// Reading a damaged block: shared by the line side (recover_lines.cpp) and the word
// side (recover.cpp). Not part of the public interface.
#pragma once

#include <cstddef>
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

// The lengths of the code lines, where the block keeps one length for all but its last
// line (as written, or wrapped at one width): an added character then makes its line
// one longer, a lost one one shorter, and the last line odd. A trial reading whose edit
// does not fit its line's length is a guess that would hide more damage (a run of whole
// words lost keeps the words in shape), so it is not taken.
class Layout {
public:
    // `ends`: where each code line ends in the code, as GatherCode gives them.
    explicit Layout(const std::vector<std::size_t>& ends);
    // True when an edit at code[at] (one character dropped, or one lost put in before it)
    // fits the length of the line it falls in.
    [[nodiscard]] bool Fits(std::size_t at, bool drop) const;

private:
    [[nodiscard]] bool FitsLine(std::size_t line, std::size_t want) const;
    const std::vector<std::size_t>& ends_;
    std::size_t length_ = 0;  // the one length, or 0 when the lines keep none
};

}  // namespace vorn::armour::detail
