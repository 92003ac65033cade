// Text bytes a pass value cannot carry. A byte b of a text line travels as the word
// b + pass (mod 65536), but a reader takes the raw word 13 for the end of a line and the
// raw word 3 for the end of the text, whatever the pass value. So a byte whose word
// comes out as 13 or 3 is not read back as itself: it splits its line or ends the text
// there, and everything after it is lost. Only pass values 0 to 13 and 65284 to 65535
// turn any byte into such a word; a writer that must not lose text checks its lines
// with these before it writes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "armour.h"

namespace vorn::armour {

// True when some byte of a text line, under `pass`, becomes the word 13 or 3.
[[nodiscard]] bool PassCanLoseBytes(std::uint16_t pass) noexcept;

// The offset of the first byte of `line` that `pass` turns into the word 13 or 3, or
// std::string_view::npos when the line is carried whole.
[[nodiscard]] std::size_t FirstLostByte(std::uint16_t pass, std::string_view line) noexcept;

// What a reader takes the word of a lost byte for.
enum class LostAs { kLineEnd, kTextEnd };
[[nodiscard]] LostAs LostByteMeaning(std::uint16_t pass, std::uint8_t byte) noexcept;

// Where a text first holds a byte that the pass value cannot carry.
struct LostByteAt {
    std::uint64_t line;  // from 1, lines cut at CR LF, LF or a lone CR as the writers cut them
    std::uint8_t byte;
};

// Keeps the first lost byte of a text given line by line, each line whole or in pieces.
class LostByteFinder {
public:
    explicit LostByteFinder(std::uint16_t pass) noexcept : pass_(pass) {}
    // More of the current line.
    void Piece(std::string_view piece) noexcept;
    // The current line has ended.
    void EndLine() noexcept { ++line_; }
    [[nodiscard]] const std::optional<LostByteAt>& found() const noexcept { return found_; }

private:
    std::uint16_t pass_;
    std::uint64_t line_ = 1;
    std::optional<LostByteAt> found_;
};

// Text in chunks cut anywhere into a finder, split into lines as the writers split it.
// It holds nothing: every piece of a line is looked at as it comes, however long the
// line runs, and it stops reading at the first find.
using LostByteScanner = detail::LineScanner<LostByteFinder>;

}  // namespace vorn::armour
