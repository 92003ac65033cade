// The armour: a key becomes a pass value, text lines become a payload stream of
// 16-bit words, and the stream's bytes become a block of printable pairs between a
// header and a trailer line. And the way back.
//
// Layers, smallest first:
//   1. constants and sizes;
//   2. one byte <-> one pair (EncodePair, DecodePair);
//   3. whole-buffer calls (Encrypt, FindBlock, Decrypt);
//   4. streaming writers and readers that a caller chains through ByteSink and
//      LineSink, so a large text never has to sit in memory twice (armour_streams.h,
//      included at the end of this file).
//
// Bad input never throws: readers report a Status. Exceptions thrown by a caller's
// sink pass through unchanged.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vorn::armour {

// ---------------------------------------------------------------------------
// Constants and sizes

inline constexpr std::string_view kHeaderLine = "VORN start--";
inline constexpr std::string_view kTrailerLine = "--end.";
// The label that every block made by Vorn carries as its first decoded line.
inline constexpr std::string_view kPayloadLabel = "Provenmarks";
inline constexpr std::size_t kStampLength = 19;
// Longest line a payload line may hold for older readers; longer text lines are
// carried as several lines.
inline constexpr std::size_t kMaxLineBytes = 255;
// A text line longer than this is first cut into segments of at most this many bytes,
// each cut backed off to the start of a UTF-8 character (by at most 3 bytes), and each
// segment is carried as a line of its own would be. Only where the carried lines are
// cut changes, never the bytes, and no writer ever holds more of a line than this.
inline constexpr std::size_t kLineSegmentBytes = std::size_t{1} << 20;
inline constexpr std::size_t kPairsPerLine = 30;
inline constexpr unsigned kMarkerChoices = 15;

// Raw (not offset) words of the payload stream.
inline constexpr std::uint16_t kLineEndWord = 13;
inline constexpr std::uint16_t kEndWord = 3;

// The sum of the key's bytes, modulo 65536. Keys with the same sum are
// interchangeable.
[[nodiscard]] std::uint16_t PassValue(std::string_view key) noexcept;

// Bytes of the payload stream for a label of `label_bytes`, `lines` carried lines
// (after long lines were split) holding `text_bytes` bytes in all.
[[nodiscard]] constexpr std::size_t PayloadSize(std::size_t label_bytes, std::size_t lines,
                                                std::size_t text_bytes) noexcept {
    return 2 * (label_bytes + 4 + kStampLength + lines + text_bytes);
}

// How many lines of the payload stream carry the text line `line`: one when it fits in
// kMaxLineBytes, else as many as PayloadWriter::WriteLine cuts it into.
[[nodiscard]] std::size_t CarriedLineCount(std::string_view line) noexcept;

// Code lines of a block for `payload_bytes`, the last (possibly empty) one included.
[[nodiscard]] constexpr std::size_t CodeLineCount(std::size_t payload_bytes) noexcept {
    return payload_bytes / kPairsPerLine + 1;
}

// Characters of a whole block for `payload_bytes`, every line ended by `eol_bytes`.
[[nodiscard]] constexpr std::size_t BlockSize(std::size_t payload_bytes,
                                              std::size_t eol_bytes) noexcept {
    return kHeaderLine.size() + kTrailerLine.size() + 2 * payload_bytes +
           (CodeLineCount(payload_bytes) + 2) * eol_bytes;
}

// ---------------------------------------------------------------------------
// Pair code

struct Pair {
    char value;
    char marker;
};

// `choice` (0 to 14) picks the marker character within the byte's band.
[[nodiscard]] Pair EncodePair(std::uint8_t byte, unsigned choice) noexcept;
// Any two characters decode; a marker outside every band leaves the value as it is.
[[nodiscard]] std::uint8_t DecodePair(char value, char marker) noexcept;

// ---------------------------------------------------------------------------
// Outcomes

enum class Status {
    kOk,          // the block was read; its lines are complete
    kNoBlock,     // no line equals the header line, letter case ignored
    kIncomplete,  // a header line, but no exact trailer line below it
    kWrongKey,    // the key check word does not fit the key; nothing was decoded
    kRanOut,      // the key fitted, but the payload ended before its stamp field did
    kNoKeyCheck,  // the payload ended before its key check word could be read
    kDamaged,     // the key fitted, but the payload is out of shape and no reading repairs it
    kPartial,     // read with losses: each character lost or uncertain is U+FFFD in the lines
};

// What the reading of a damaged block undid, counted. All zero for a block read as it
// stands.
struct Repairs {
    std::size_t trailing_blanks = 0;      // code lines that ended in blanks or tabs
    std::size_t blank_lines = 0;          // lines holding only blanks or tabs
    std::size_t quoted_lines = 0;         // lines that carried the header line's quote or indent
    std::size_t entities = 0;             // "&lt;" "&gt;" "&amp;" "&quot;" read as the character
    std::size_t no_break_spaces = 0;      // no-break spaces read as blanks
    std::size_t stuffed_lines = 0;        // lines with a blank put before them
    std::size_t restarts = 0;             // header lines inside the block: a cut-off copy skipped
    std::size_t dropped = 0;              // characters added to the code, dropped
    std::size_t restored = 0;             // characters lost from the code, their byte restored
    std::size_t lost = 0;                 // characters that could not be recovered (U+FFFD)
    std::vector<std::size_t> lost_lines;  // which lines hold them, as indexes into the lines
    [[nodiscard]] bool any() const noexcept {
        return trailing_blanks + blank_lines + quoted_lines + entities + no_break_spaces +
                   stuffed_lines + restarts + dropped + restored + lost >
               0;
    }
};

// ---------------------------------------------------------------------------
// Sinks and sources a caller plugs the streaming types into

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
};

class LineSink {
public:
    virtual ~LineSink() = default;
    virtual void Line(std::string_view line) = 0;
};

class StringSink final : public ByteSink {
public:
    explicit StringSink(std::string& out) : out_(out) {}
    void Write(std::string_view bytes) override { out_.append(bytes); }

private:
    std::string& out_;
};

class LinesSink final : public LineSink {
public:
    explicit LinesSink(std::vector<std::string>& out) : out_(out) {}
    void Line(std::string_view line) override { out_.emplace_back(line); }

private:
    std::vector<std::string>& out_;
};

// Numbers from 0 to 14 that choose the marker characters.
class MarkerSource {
public:
    virtual ~MarkerSource() = default;
    virtual void Fill(std::uint8_t* out, std::size_t count) = 0;
};

// A fast pseudo-random marker source: sixteen xoshiro128++ generators side by side,
// each step giving 32 choices, each from 16 random bits, so no choice is favoured by
// more than 1 in 65536. The same seed gives the same choices however the calls to Fill are
// cut.
class RandomMarkers final : public MarkerSource {
public:
    explicit RandomMarkers(std::uint64_t seed) noexcept;
    // Seeded from the high-resolution clock, once per block.
    [[nodiscard]] static RandomMarkers FromClock() noexcept;
    void Fill(std::uint8_t* out, std::size_t count) override;

private:
    static constexpr std::size_t kLanes = 16;
    static constexpr std::size_t kPerStep = 2 * kLanes;
    alignas(64) std::uint32_t state_[4 * kLanes];
    std::uint8_t spare_[kPerStep] = {};
    std::size_t spare_count_ = 0;  // choices left at the end of spare_
};

// ---------------------------------------------------------------------------
// Text helpers

[[nodiscard]] bool IsValidUtf8(std::string_view bytes) noexcept;

// Bytes of the first piece a text line is carried as: all of it when it fits in
// kMaxLineBytes, else up to the last character boundary that fits (for valid UTF-8)
// or exactly kMaxLineBytes.
[[nodiscard]] std::size_t FirstPieceLength(std::string_view line, bool utf8) noexcept;

// The stamp field: the stamp text cut to at most 19 bytes and padded with blanks to
// exactly 19. Where the text is UTF-8 up to the cut, a character that does not fit
// whole is left out; bytes that are not UTF-8 are kept as they are.
[[nodiscard]] std::string StampField(std::string_view stamp_text);

// ---------------------------------------------------------------------------
// Instruction sets of the hot loops. The fastest one the processor has is used; every
// one gives the same bytes, markers included, so a seed gives the same block on any
// machine. Tests and benchmarks may switch between them.

// kAvx512 stands for AVX-512 F, BW, VL and VBMI together.
enum class Isa { kPortable, kSse2, kAvx2, kAvx512 };

[[nodiscard]] Isa ActiveIsa() noexcept;
// Returns false, and changes nothing, when the processor lacks `isa`.
bool SelectIsa(Isa isa) noexcept;

// ---------------------------------------------------------------------------
// Whole-buffer calls

struct Decrypted {
    Status status = Status::kNoBlock;
    // On kOk and kPartial the label line, the stamp line, the text lines and the final
    // line; on kRanOut the lines completed before the payload ended; else empty.
    std::vector<std::string> lines;
    // What was repaired to read a damaged block (kOk, kPartial).
    Repairs repairs;
};

// The block for `lines`, every line ended by `eol`.
[[nodiscard]] std::string Encrypt(const std::vector<std::string>& lines, std::string_view key,
                                  std::string_view stamp_text, MarkerSource& markers,
                                  std::string_view eol = "\r\n",
                                  std::string_view label = kPayloadLabel);

// What BlockReader::Finish would report for `lines`, found without decoding them: kOk
// when a header line (letter case ignored) has an exact trailer line below it, else
// kNoBlock or kIncomplete.
[[nodiscard]] Status FindBlock(const std::vector<std::string>& lines);

// Finds the first block among `lines` and decodes it with `key`. A block whose plain
// reading fails (no block, incomplete, or a payload out of shape) is read again by
// Recover.
[[nodiscard]] Decrypted Decrypt(const std::vector<std::string>& lines, std::string_view key);

// Reads a damaged block among `lines`: trailing blanks, blank lines, a quote prefix or
// indent, HTML entities, no-break spaces and space-stuffing are undone, a header line
// inside the block starts it over, and where the payload leaves its shape, one
// character added or lost there is searched for and the reading realigned. A reading
// is taken only when its whole payload is in shape. kOk when every character came
// back, kPartial with U+FFFD for those that did not, else kDamaged, kWrongKey (the lead
// and key check words fit each other but none of `passes`), kNoBlock or kIncomplete.
// Bounded: a few dozen trial readings of a few words each per damaged spot. `plain` is
// what the plain reading of the same lines said; when no reading does better, it
// stands, except that a block found only now is kDamaged (or kWrongKey), and a payload
// out of shape stays kDamaged.
[[nodiscard]] Decrypted Recover(const std::vector<std::string_view>& lines,
                                const std::vector<std::uint16_t>& passes,
                                Status plain = Status::kDamaged);

}  // namespace vorn::armour

// Layer 4, the streaming writers and readers.
#include "armour_streams.h"  // IWYU pragma: export
