// Shared by the codec's source files: the pair tables and the small helpers that
// more than one stage needs. Not part of the public interface.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "armour.h"

namespace vorn::armour::detail {

// Writers hand their buffer on once it holds this much.
inline constexpr std::size_t kChunk = 64 * 1024;

// The words of the payload's head, each this much above the pass value: the lead word,
// the key check word and the word that ends the label.
inline constexpr std::uint16_t kLeadOffset = 3;
inline constexpr std::uint16_t kKeyCheckOffset = 16;
inline constexpr std::uint16_t kLabelEndOffset = 255;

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

// One pair by table; the hot loops use the same arithmetic in vector form. Choices
// above 14 count as 14, so a careless marker source still gives a readable block.
inline char* EncodeOne(unsigned char byte, std::uint8_t choice, char* out) {
    const std::uint16_t entry = kEncode[byte];
    out[0] = static_cast<char>(entry & 0xFF);
    out[1] = static_cast<char>((entry >> 8) + (choice < kMarkerChoices ? choice : 14));
    return out + 2;
}

// Offsets of the set bits of `mask`, each plus `base`, appended at `at`. The first four
// are written whether there are that many or not, which spares a hard-to-predict branch
// per block; `at` must have room for four entries past the offsets.
inline std::size_t PutBits(std::uint64_t mask, std::size_t base, std::uint32_t* at) {
    const auto count = static_cast<std::size_t>(__builtin_popcountll(mask));
    const auto next = [&]() {
        const auto bit = static_cast<std::size_t>(mask != 0 ? __builtin_ctzll(mask) : 0);
        mask &= mask - 1;
        return static_cast<std::uint32_t>(base + bit);
    };
    at[0] = next();
    at[1] = next();
    at[2] = next();
    at[3] = next();
    for (std::size_t k = 4; k < count; ++k) at[k] = next();
    return count;
}

inline char* EncodeScalar(const unsigned char* in, const std::uint8_t* choices, std::size_t n,
                          char* out) {
    for (std::size_t i = 0; i < n; ++i) out = EncodeOne(in[i], choices[i], out);
    return out;
}

inline constexpr std::size_t kMarkerLanes = 16;
inline constexpr std::size_t kBreakCapacity = 1024;
// The kernels fill at most this many of kBreakCapacity entries.
inline constexpr std::size_t kBreakFill = kBreakCapacity - 64 - 4;
inline constexpr std::size_t kMarkersPerStep = 2 * kMarkerLanes;

// The hot loops, in the best form the processor runs. Each one gives the same bytes in
// every form.
struct Kernels {
    Isa isa;
    // Encodes `lines` whole code lines of kPairsPerLine bytes, each followed by `eol`.
    // May write up to 4 bytes past the end of what it returns.
    char* (*encode_lines)(const unsigned char* in, const std::uint8_t* choices, std::size_t lines,
                          std::string_view eol, char* out);
    // Decodes `pairs` pairs (2 * pairs characters) into as many bytes.
    void (*decode_pairs)(const unsigned char* in, std::size_t pairs, char* out);
    // Decodes `count` whole code lines of 2 * kPairsPerLine characters, line k ending
    // just before base[ends[k]], into kPairsPerLine bytes each.
    void (*decode_lines)(const char* base, const std::uint32_t* ends, std::size_t count, char* out);
    // Advances the marker generator (kMarkerLanes lanes of xoshiro128++, the state as
    // 4 rows of kMarkerLanes words) by `steps` steps, writing kMarkersPerStep choices
    // per step: lane by lane, the low 16 bits of a lane's word before the high 16.
    void (*marker_steps)(std::uint32_t* state, std::size_t steps, std::uint8_t* out);
    // Payload words of `n` characters: character + pass, little-endian.
    void (*offset_chars)(const unsigned char* in, std::size_t n, std::uint16_t pass, char* out);
    // Characters of up to `words` payload words, stopping before the first raw line
    // end or end word; returns how many were taken. May write 16 bytes past them.
    std::size_t (*take_text)(const unsigned char* in, std::size_t words, std::uint8_t pass,
                             char* out);
    // Offsets of the CRs and LFs in p[0, n) in order, into `at` (kBreakCapacity
    // entries): whole blocks of 64 bytes are scanned (the last may be shorter) while
    // `at` holds at most kBreakFill offsets. Returns how many were found; *scanned is how far
    // it got. n stays below 2^32.
    std::size_t (*find_breaks)(const char* p, std::size_t n, std::uint32_t* at,
                               std::size_t* scanned);
    bool (*valid_utf8)(const unsigned char* p, std::size_t n);
    // True when every one of `words` payload words is a byte above `pass` (the high
    // byte of word - pass is 0) or a raw line end or end word: text words in shape.
    bool (*text_fits)(const unsigned char* in, std::size_t words, std::uint16_t pass);
};

// The active forms, chosen on first use.
extern std::atomic<const Kernels*> g_active_kernels;
const Kernels& ChooseKernels() noexcept;
inline const Kernels& ActiveKernels() noexcept {
    const Kernels* k = g_active_kernels.load(std::memory_order_relaxed);
    return k != nullptr ? *k : ChooseKernels();
}

extern const Kernels kPortableKernels;
#if defined(__x86_64__)
extern const Kernels kSse2Kernels;
extern const Kernels kAvx2Kernels;
const Kernels& Avx512Kernels() noexcept;
bool HasAvx512() noexcept;
#endif

// The header line, letter case ignored; the trailer line, exactly.
bool IsHeaderLine(std::string_view line);
bool IsTrailerLine(std::string_view line);

// Length of the UTF-8 sequence at p[0] with n bytes left, or 0 when none starts there.
std::size_t Utf8SequenceLength(const unsigned char* p, std::size_t n);

// Cuts `text` to at most `limit` bytes without splitting a UTF-8 character, when it
// is valid UTF-8; other bytes are cut at `limit`.
std::size_t CutLength(std::string_view text, std::size_t limit, bool utf8);

// Bytes of the first segment of a line longer than kLineSegmentBytes: kLineSegmentBytes,
// backed off by up to 3 bytes so that the next segment starts a UTF-8 character.
std::size_t SegmentLength(std::string_view line);

// Hands `piece` each line of the payload stream that carries the text line `line`, in
// order: the line whole when it fits in kMaxLineBytes; else, past kLineSegmentBytes, its
// segments one after another, and each cut into pieces as FirstPieceLength cuts.
template <typename Piece>
void ForEachCarriedPiece(std::string_view line, Piece&& piece) {
    if (line.size() <= kMaxLineBytes) {
        piece(line);
        return;
    }
    while (line.size() > kLineSegmentBytes) {
        const std::size_t n = SegmentLength(line);
        ForEachCarriedPiece(line.substr(0, n), piece);
        line.remove_prefix(n);
    }
    const bool utf8 = IsValidUtf8(line);
    do {
        const std::size_t n = FirstPieceLength(line, utf8);
        piece(line.substr(0, n));
        line.remove_prefix(n);
    } while (!line.empty());
}

}  // namespace vorn::armour::detail
