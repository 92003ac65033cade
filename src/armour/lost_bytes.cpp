/*
 * Finds text bytes that a pass value turns into the raw line-end or end word. The free functions
 * test a pass, find the first such byte in a line and say what a reader takes it for.
 * LostByteFinder applies FirstLostByte to every piece of every line and keeps the first find with
 * its line number. The LineTaker specialisation feeds it pieces without holding text and stops at
 * that find.
 */
#include "lost_bytes.h"

#include <cstring>

#include "armour.h"
#include "line_scanner.h"

namespace vorn::armour {
namespace {

// The byte that `pass` carries as the raw word `word`, or -1 when no byte does.
int ByteBecoming(std::uint16_t word, std::uint16_t pass) noexcept {
    // Subtraction wraps mod 65536: with pass 10 the word 13 gives byte 3, while the word 3 gives
    // 65529, above 0xFF, so no byte becomes the end word.
    const auto byte = static_cast<std::uint16_t>(word - pass);
    return byte <= 0xFF ? byte : -1;
}

}  // namespace

bool PassCanLoseBytes(std::uint16_t pass) noexcept {
    return ByteBecoming(kLineEndWord, pass) >= 0 || ByteBecoming(kEndWord, pass) >= 0;
}

std::size_t FirstLostByte(std::uint16_t pass, std::string_view line) noexcept {
    std::size_t end = line.size();
    for (const std::uint16_t word : {kLineEndWord, kEndWord}) {
        const int byte = ByteBecoming(word, pass);
        if (byte < 0 || end == 0) continue;
        // Each search runs only up to the earliest find so far, so the smaller offset of the two
        // words wins.
        if (const void* at = std::memchr(line.data(), byte, end)) {
            end = static_cast<std::size_t>(static_cast<const char*>(at) - line.data());
        }
    }
    // end only shrinks on a find, so an unchanged end means the line is carried whole.
    return end == line.size() ? std::string_view::npos : end;
}

LostAs LostByteMeaning(std::uint16_t pass, std::uint8_t byte) noexcept {
    return ByteBecoming(kEndWord, pass) == byte ? LostAs::kTextEnd : LostAs::kLineEnd;
}

void LostByteFinder::Piece(std::string_view piece) noexcept {
    // Only the first find is kept; later pieces are skipped.
    if (found_) return;
    if (const std::size_t at = FirstLostByte(pass_, piece); at != std::string_view::npos) {
        found_ = LostByteAt{line_, static_cast<std::uint8_t>(piece[at])};
    }
}

// Every line, or each piece of one whose break has not come yet, straight to the finder.
template <>
class detail::LineTaker<LostByteFinder> : public detail::TakerDefaults<LostByteFinder> {
public:
    using TakerDefaults::TakerDefaults;
    static constexpr std::size_t kHoldLimit = 0;
    [[nodiscard]] bool Stopped() const { return target_.found().has_value(); }
    void Line(std::string_view line) {
        target_.Piece(line);
        target_.EndLine();
    }
    bool Spill(std::string& held, std::string_view rest) {
        target_.Piece(held);
        target_.Piece(rest);
        held.clear();
        return false;
    }
};

template class detail::LineScanner<LostByteFinder>;

}  // namespace vorn::armour
