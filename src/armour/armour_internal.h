// Shared by the codec's source files: the pair tables and the small helpers that
// more than one stage needs. Not part of the public interface.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "armour.h"

namespace vorn::armour::detail {

// Writers hand their buffer on once it holds this much.
inline constexpr std::size_t kChunk = 64 * 1024;

struct Range {
    int first;       // first byte of the range
    int shift;       // value character = byte + shift (mod 256)
    int band_start;  // first marker character of the range's band
};

inline constexpr std::array<Range, 6> kRanges = {{
    {0, 100, 33},
    {27, 50, 48},
    {32, 0, 63},
    {127, -50, 78},
    {132, -100, 93},
    {227, -150, 108},
}};

constexpr const Range& RangeOf(int byte) {
    std::size_t i = kRanges.size() - 1;
    while (kRanges[i].first > byte) --i;
    return kRanges[i];
}

// Per byte: the value character in the low half, the band's first marker in the high
// half, so a pair is one addition away: entry + (choice << 8).
constexpr std::array<std::uint16_t, 256> MakeEncodeTable() {
    std::array<std::uint16_t, 256> table{};
    for (int b = 0; b < 256; ++b) {
        const Range& r = RangeOf(b);
        const int value = (b + r.shift + 256) & 0xFF;
        table[b] = static_cast<std::uint16_t>(value | (r.band_start << 8));
    }
    return table;
}

// Per marker character: what to add to the value character.
constexpr std::array<std::uint8_t, 256> MakeDecodeTable() {
    std::array<std::uint8_t, 256> table{};
    for (const Range& r : kRanges) {
        for (unsigned c = 0; c < kMarkerChoices; ++c) {
            table[r.band_start + c] = static_cast<std::uint8_t>((256 - r.shift) & 0xFF);
        }
    }
    return table;
}

inline constexpr std::array<std::uint16_t, 256> kEncode = MakeEncodeTable();
inline constexpr std::array<std::uint8_t, 256> kDecode = MakeDecodeTable();

inline std::uint8_t Decode(unsigned char value, unsigned char marker) {
    return static_cast<std::uint8_t>(value + kDecode[marker]);
}

bool EqualsIgnoringCase(std::string_view line, std::string_view expected);

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character, when it
// is valid UTF-8; other bytes are cut at `limit`.
std::size_t CutLength(std::string_view text, std::size_t limit, bool utf8);

}  // namespace vorn::armour::detail
